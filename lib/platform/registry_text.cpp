/*
 * Converts the settings store between REGEDIT4 text and an in-memory list of keys, each holding
 * its values. Parse walks the text line by line, opening a key at each section line and decoding
 * value lines through ReadQuoted and ReadData. Serialize writes the same form back through Quoted
 * and DataText. Keys and values keep their order of first appearance, and every name lookup goes
 * through SameRegistryName, so names that differ only in case land on one entry.
 */
#include "registry_text.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace orx::platform {

namespace {

constexpr const char *kHeader = "REGEDIT4";

bool StartsWithIgnoringCase(const std::string &text, const std::string &prefix) {
    return text.size() >= prefix.size() && SameRegistryName(text.substr(0, prefix.size()), prefix);
}

// A quoted text from `at` (the opening quote), with \\ and \" undone.
// Returns the position after the closing quote, or npos when it has none.
size_t ReadQuoted(const std::string &line, size_t at, std::string *out) {
    out->clear();
    for (size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '"')
            return i + 1;
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        out->push_back(line[i]);
    }
    return std::string::npos;
}

// Escapes only quotes and backslashes, the two characters ReadQuoted undoes, so ReadQuoted of
// Quoted(s) gives s back.
std::string Quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "01,ab,ff" into bytes; false on anything else.
bool ReadHexList(const std::string &list, std::vector<uint8_t> *out) {
    out->clear();
    size_t i = 0;
    while (i < list.size()) {
        // Each byte takes exactly two hex digits, so "1,ab" fails, while "01,ab" gives the bytes
        // 0x01 and 0xab.
        if (i + 1 >= list.size() || HexDigit(list[i]) < 0 || HexDigit(list[i + 1]) < 0)
            return false;
        out->push_back(static_cast<uint8_t>(HexDigit(list[i]) << 4 | HexDigit(list[i + 1])));
        i += 2;
        if (i < list.size() && list[i++] != ',')
            return false;
    }
    return true;
}

std::string HexList(const std::vector<uint8_t> &data) {
    std::string out;
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", data[i]);
        out += byte;
    }
    return out;
}

// The data after "=": a text, dword:, hex: or hex(N):.
bool ReadData(const std::string &data, RegistryValue *value) {
    if (!data.empty() && data[0] == '"') {
        std::string text;
        if (ReadQuoted(data, 0, &text) != data.size())
            return false;
        value->type = kRegistryText;
        value->data.assign(text.begin(), text.end());
        value->data.push_back(0);
        return true;
    }
    if (StartsWithIgnoringCase(data, "dword:")) {
        // At most eight digits fit in 32 bits, so the shifts cannot overflow; "dword:0000000a"
        // gives 10, stored low byte first as 0a 00 00 00.
        const std::string digits = data.substr(6);
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t number = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0)
                return false;
            number = number << 4 | uint32_t(HexDigit(c));
        }
        value->type = kRegistryNumber;
        value->data = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
        return true;
    }
    if (StartsWithIgnoringCase(data, "hex:")) {
        value->type = kRegistryBinary;
        return ReadHexList(data.substr(4), &value->data);
    }
    if (StartsWithIgnoringCase(data, "hex(")) {
        const size_t close = data.find("):");
        // The type needs one to eight hex digits between "hex(" and "):". close is 4 when there
        // are none and above 12 past eight; "hex(7):00" gives type 7 and one zero byte.
        if (close == std::string::npos || close == 4 || close > 12)
            return false;
        uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            if (HexDigit(data[i]) < 0)
                return false;
            type = type << 4 | uint32_t(HexDigit(data[i]));
        }
        value->type = type;
        return ReadHexList(data.substr(close + 2), &value->data);
    }
    return false;
}

// A text value that reads back as it stands: one NUL at the end, no other
// NUL and no line breaks.
bool PrintableText(const RegistryValue &value) {
    // ReadData gives a quoted text back with exactly one NUL added, so only data of that shape is
    // written quoted. Other type-1 data falls through to the hex(1): form, which keeps its bytes.
    if (value.type != kRegistryText || value.data.empty() || value.data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < value.data.size(); ++i)
        if (value.data[i] == 0 || value.data[i] == '\n' || value.data[i] == '\r')
            return false;
    return true;
}

std::string DataText(const RegistryValue &value) {
    if (PrintableText(value))
        return Quoted(std::string(value.data.begin(), value.data.end() - 1));
    // Only four-byte numbers take the dword: form; other lengths fall through to hex(4):, which
    // keeps every byte.
    if (value.type == kRegistryNumber && value.data.size() == 4) {
        char number[20];
        std::snprintf(number, sizeof number, "dword:%08x",
                      unsigned(value.data[0] | value.data[1] << 8 | value.data[2] << 16 | value.data[3] << 24));
        return number;
    }
    if (value.type == kRegistryBinary)
        return "hex:" + HexList(value.data);
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", unsigned(value.type));
    return type + HexList(value.data);
}

void TrimLineEnd(std::string &line) {
    // Drops the CR of CRLF files and any trailing blanks, so a section line still ends in ']' and
    // the data after '=' carries nothing extra.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
}

} // namespace

bool SameRegistryName(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> RegistryPathComponents(const char *path) {
    // Starts with one empty component so that each '\' opens the next: "A\B\" gives A, B and an
    // empty name, and an empty path gives one empty component.
    std::vector<std::string> components(1);
    for (const char *c = path; *c; ++c) {
        if (*c == '\\')
            components.emplace_back();
        else
            components.back().push_back(*c);
    }
    return components;
}

bool StorableRegistryName(const std::string &name) { return name.find_first_of("\r\n") == std::string::npos; }

RegistryValue *RegistryKey::Value(const std::string &name) {
    for (RegistryValue &value : values)
        if (SameRegistryName(value.name, name))
            return &value;
    return nullptr;
}

void RegistryKey::Set(const RegistryValue &value) {
    // A value with the same name in any case is overwritten in its place, so the list keeps its
    // order and holds each name once; the new spelling is kept.
    if (RegistryValue *old = Value(value.name))
        *old = value;
    else
        values.push_back(value);
}

bool RegistryKey::Remove(const std::string &name) {
    for (auto value = values.begin(); value != values.end(); ++value)
        if (SameRegistryName(value->name, name)) {
            values.erase(value);
            return true;
        }
    return false;
}

RegistryText RegistryText::Parse(const std::string &text) {
    RegistryText registry;
    RegistryKey *key = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        TrimLineEnd(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section repeated later, in any case, adds its values to the first one's key. key
            // points into keys_, which Create may reallocate, so it is taken afresh at each
            // section and never kept across a Create.
            key = &registry.Create(line.substr(1, line.size() - 2));
            continue;
        }
        if (!key || line.empty())
            continue; // the header, comments and anything outside a section
        RegistryValue value;
        size_t equals;
        // @ stands for the unnamed value, whose name stays empty. For a quoted name, equals is the
        // position after its closing quote, and that position must hold the '='.
        if (line[0] == '@') {
            equals = 1;
        } else if (line[0] == '"') {
            equals = ReadQuoted(line, 0, &value.name);
        } else {
            continue;
        }
        if (equals == std::string::npos || equals >= line.size() || line[equals] != '=')
            continue;
        // A line whose data does not decode is skipped, and a later line with the same name
        // replaces an earlier one.
        if (ReadData(line.substr(equals + 1), &value))
            key->Set(value);
    }
    return registry;
}

std::string RegistryText::Serialize() const {
    std::string out = std::string(kHeader) + "\n";
    for (const RegistryKey &key : keys_) {
        out += "\n[" + key.path + "]\n";
        for (const RegistryValue &value : key.values)
            out += (value.name.empty() ? std::string("@") : Quoted(value.name)) + "=" + DataText(value) + "\n";
    }
    return out;
}

RegistryKey *RegistryText::Find(const std::string &path) {
    for (RegistryKey &key : keys_)
        if (SameRegistryName(key.path, path))
            return &key;
    return nullptr;
}

bool RegistryText::Exists(const std::string &path) const {
    // A key counts when its own path matches, or when a longer path continues it after a '\'.
    // "HKLM\A" exists given a section "HKLM\A\B", but not given only "HKLM\AB".
    for (const RegistryKey &key : keys_)
        if (SameRegistryName(key.path, path) ||
            (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
             SameRegistryName(key.path.substr(0, path.size()), path)))
            return true;
    return false;
}

RegistryKey &RegistryText::Create(const std::string &path) {
    if (RegistryKey *key = Find(path))
        return *key;
    keys_.push_back(RegistryKey{path, {}});
    return keys_.back();
}

} // namespace orx::platform
