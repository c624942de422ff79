#include "view_object.h"

#include <algorithm>
#include <fstream>

namespace views {
namespace {

constexpr uint8_t kRecordSeparator = 0x8A; // between the view's columns
constexpr size_t kMostRecordsInBlock = 65535;

void PutBigEndian(std::string &out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string InFolder(const std::string &folder, const std::string &name) {
    const bool rooted = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (rooted || folder.empty())
        return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

bool Listed(const std::vector<std::string> &allowed, const std::string &who) {
    if (allowed.empty())
        return true;
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string &a) { return SameName(a, who); });
}

// Field n of a source record as restricted reads find it: 0 the primary key
// area, 1 what follows it up to the first separator, and so on; empty when
// the record has no such field.
std::string Field(const std::string &record, int32_t keyArea, uint8_t separator, int n) {
    const size_t area = std::min(record.size(), static_cast<size_t>(keyArea));
    if (n == 0) {
        size_t end = area;
        while (end > 0 && record[end - 1] == '\0')
            --end;
        return record.substr(0, end);
    }
    size_t start = area;
    for (int k = 1; k < n; ++k) {
        const size_t next = record.find(static_cast<char>(separator), start);
        if (next == std::string::npos)
            return std::string();
        start = next + 1;
    }
    const size_t end = record.find(static_cast<char>(separator), start);
    return record.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// One item of a dictionary record: its length in one byte, or in two when
// it is longer than 127 bytes.
void PutItem(std::string &out, const std::string &item) {
    const size_t length = std::min<size_t>(item.size(), 0x7FFF);
    if (length > 127) {
        out += static_cast<char>(0x80 | length >> 8);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(length);
    }
    out.append(item, 0, length);
}

// The runtime's environments, one for each read setting, made on first use
// and kept: an object is dropped from inside library calls (a caller's
// close, or the library closing what a caller left open at exit), where
// giving an environment back could wait on the library's own lock.
ORK_ENV SourceEnvironment(bool fastRead) {
    static ORK_ENV environments[2] = {0, 0};
    ORK_ENV &env = environments[fastRead ? 1 : 0];
    if (!env) {
        env = ORK_AllocEnv();
        if (env && fastRead)
            ORSetEnvMode(env, ORK_ENV_FAST_READ, 1);
    }
    return env;
}

} // namespace

ViewObject::~ViewObject() {
    if (source_ > 0)
        ORK_close(source_);
}

bool ViewObject::Open(const std::string &name, std::string &reason) {
    // The first folder that holds a definition file is the one that counts.
    std::vector<ViewDefinition> definitions;
    bool found = false;
    for (const std::string &folder : session_.folders) {
        const std::string path = InFolder(folder, kDefinitionFile);
        if (!std::ifstream(path))
            continue;
        if (!ReadDefinitions(path, folder, definitions, reason))
            return false;
        found = true;
        break;
    }
    if (!found) {
        reason = "no view definition file in the prefix folders";
        return false;
    }
    auto view = std::find_if(definitions.begin(), definitions.end(),
                             [&](const ViewDefinition &d) { return SameName(d.name, name); });
    if (view == definitions.end()) {
        reason = "no view " + name;
        return false;
    }
    if (!Listed(view->companies, session_.company) || !Listed(view->users, session_.user)) {
        reason = "view " + name + " is not open to this company or user";
        return false;
    }
    definition_ = *view;
    const ORK_ENV env = SourceEnvironment(session_.fastRead);
    if (!env) {
        reason = "no environment";
        return false;
    }
    int32_t error = 0;
    const std::string path = InFolder(definition_.folder, definition_.source);
    source_ = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
    if (source_ <= 0) {
        reason = "cannot open " + path + ": error " + std::to_string(error);
        return false;
    }
    keyArea_ = static_cast<int32_t>(ORGetEnvMode(source_, ORK_QUERY_KEY_AREA_LENGTH));
    separator_ = static_cast<uint8_t>(ORGetEnvMode(source_, ORK_QUERY_SEPARATOR));
    ReadFirst(std::string());
    return true;
}

bool ViewObject::ReadSource(int32_t mode, std::string &source) {
    source.resize(std::max<size_t>(source.size(), 256));
    int32_t got = ORK_read(source_, &source[0], static_cast<int32_t>(source.size()), mode);
    if (got == -2) {
        const int32_t length = ORK_read(source_, nullptr, 0, ORK_READ_SAME);
        if (length < 0)
            return false;
        source.resize(static_cast<size_t>(length));
        got = ORK_read(source_, &source[0], length, ORK_READ_SAME);
    }
    if (got < 0)
        return false;
    source.resize(static_cast<size_t>(got));
    return true;
}

bool ViewObject::MakeRecord(const std::string &source, std::string &record) const {
    for (const Condition &c : definition_.filters)
        if (!Holds(Field(source, keyArea_, separator_, c.field), c.op, c.value))
            return false;
    std::vector<std::string> columns;
    for (const Column &column : definition_.columns) {
        std::string text = Field(source, keyArea_, separator_, column.field);
        if (session_.trimColumns)
            text.erase(text.find_last_not_of(' ') + 1);
        columns.push_back(text);
    }
    for (const Condition &c : restrictions_)
        if (c.field >= 1 && static_cast<size_t>(c.field) <= columns.size() &&
            !Holds(columns[static_cast<size_t>(c.field) - 1], c.op, c.value))
            return false;
    record.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            record += static_cast<char>(kRecordSeparator);
        record += columns[i];
    }
    return !record.empty(); // an empty record would read as the end mark
}

bool ViewObject::ReadBlock(int32_t size, std::string &block) {
    std::string records, source, record;
    size_t count = 0;
    while (!ended_ && count < kMostRecordsInBlock - 1) {
        if (count > 0 && (!session_.fillBlocks || records.size() >= static_cast<size_t>(size)))
            break;
        if (!ReadSource(ORK_READ_NEXT, source)) {
            if (ORK_geterrno(source_) != ORK_ERR_END_OF_FILE)
                return false;
            ended_ = true;
            break;
        }
        if (!MakeRecord(source, record))
            continue;
        PutBigEndian(records, static_cast<uint32_t>(record.size()), 4);
        records += record;
        ++count;
    }
    if (ended_) {
        PutBigEndian(records, 0, 4);
        ++count;
    }
    block.clear();
    PutBigEndian(block, static_cast<uint32_t>(count), 2);
    block += records;
    return true;
}

std::string ViewObject::ReadFirst(const std::string &key) {
    ended_ = false;
    std::string source, record;
    const bool equal = ORK_seek(source_, key.data(), static_cast<int32_t>(key.size()), definition_.key) == 0;
    if (!equal || key.empty() || !ReadSource(ORK_READ_SAME, source) || !MakeRecord(source, record))
        return std::string();
    return record;
}

std::string ViewObject::CurrentKey() {
    char key[256] = {};
    const int32_t length = ORK_GetKey(source_, key, sizeof key, definition_.key - 1); // keys from 0 here
    return length > 0 ? std::string(key, std::min<size_t>(static_cast<size_t>(length), sizeof key)) : std::string();
}

std::string ViewObject::DictionaryEntry(int32_t number) const {
    if (number < 1 || static_cast<size_t>(number) > definition_.columns.size())
        return std::string();
    const Column &column = definition_.columns[static_cast<size_t>(number) - 1];
    // A column record: the mark, then the name, a spare item, the type
    // letter, the length, an eleven-character text and the format letter
    // (D: a field of its own between separators).
    std::string entry;
    PutItem(entry, std::string("\x00\x00\xB9", 3));
    PutItem(entry, column.name);
    PutItem(entry, "");
    PutItem(entry, "S");
    PutItem(entry, "64");
    PutItem(entry, "");
    PutItem(entry, "D");
    return entry;
}

bool ViewObject::Restrict(int32_t column, int32_t op, const std::string &value) {
    if (op < 0 || op > kGreater)
        return false;
    if (op == 0 || value.empty()) // always true, like a condition without a value
        return true;
    restrictions_.push_back(Condition{column, op, value});
    return true;
}

} // namespace views
