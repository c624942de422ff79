// The project's own profile reader. It follows what GetPrivateProfileStringA
// does with the same bytes: lines split at line ends and trimmed, sections
// begin with "[" and end at the last "]", keys end at the first "=", values
// are trimmed and lose one pair of matching quotes, the first section of a
// name (and the first key of a name in it) wins, text stops at a NUL byte,
// a list cut by the buffer ends in a cut name.
#include "profile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace orx::platform {
namespace {

struct Entry {
    std::string name;
    std::string value;
    bool hasValue = false;
};

struct Section {
    std::string name;
    bool named = false; // lines before the first section belong to none
    std::vector<Entry> entries;
};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

std::string Trimmed(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Names and values are C texts to the callers: they end at a NUL byte.
std::string UpToNul(std::string text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

bool SameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && !(x < 128 && y < 128 && std::tolower(x) == std::tolower(y)))
            return false;
    }
    return true;
}

std::vector<Section> Parse(const std::string &text) {
    std::vector<Section> sections(1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string::npos) {
                Section section;
                section.name = UpToNul(Trimmed(line.substr(1, close - 1)));
                section.named = true;
                sections.push_back(std::move(section));
                continue;
            }
        }
        Entry entry;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            entry.name = UpToNul(line);
        } else {
            entry.name = UpToNul(Trimmed(line.substr(0, equals)));
            entry.value = UpToNul(Trimmed(line.substr(equals + 1)));
            entry.hasValue = true;
        }
        sections.back().entries.push_back(std::move(entry));
    }
    return sections;
}

const Section *FindSection(const std::vector<Section> &sections, const std::string &name) {
    for (const Section &section : sections)
        if (section.named && SameName(section.name, name))
            return &section;
    return nullptr;
}

// A text as a value: cut to size - 1 characters and NUL-terminated.
uint32_t CopyValue(const std::string &value, char *out, uint32_t size) {
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
    std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return length;
}

// Names as a list, then the closing NUL. A list that does not fit keeps as
// much of the name that does not fit as the buffer holds before its two
// closing NULs, and answers size - 2.
uint32_t CopyList(const std::vector<std::string> &names, char *out, uint32_t size) {
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    uint32_t used = 0;
    for (const std::string &name : names) {
        if (used + name.size() + 1 > size - 1) {
            if (used < size - 2)
                std::memcpy(out + used, name.data(), std::min<size_t>(name.size(), size - 2 - used));
            out[size - 2] = '\0';
            out[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(out + used, name.c_str(), name.size() + 1);
        used += static_cast<uint32_t>(name.size()) + 1;
    }
    out[used] = '\0';
    return used;
}

std::string DefaultText(const char *defaultValue) {
    std::string text = defaultValue ? defaultValue : "";
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string WithoutQuotes(const std::string &value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

uint32_t ReadProfileText(const char *section, const char *key, const char *defaultValue, char *out,
                         uint32_t size, const std::string &text) {
    if (!out || size == 0)
        return 0;
    const std::vector<Section> sections = Parse(text);
    if (!section) {
        std::vector<std::string> names;
        for (const Section &s : sections)
            if (s.named && !s.name.empty())
                names.push_back(s.name);
        return CopyList(names, out, size);
    }
    const Section *found = FindSection(sections, Trimmed(section));
    if (!key) {
        std::vector<std::string> names;
        if (found)
            for (const Entry &entry : found->entries)
                if (entry.hasValue && (entry.name.empty() || entry.name[0] != ';'))
                    names.push_back(entry.name);
        if (names.empty())
            return CopyValue(DefaultText(defaultValue), out, size);
        return CopyList(names, out, size);
    }
    if (found) {
        const std::string wanted = Trimmed(key);
        for (const Entry &entry : found->entries)
            if (SameName(entry.name, wanted))
                return CopyValue(entry.hasValue ? WithoutQuotes(entry.value) : DefaultText(defaultValue), out, size);
    }
    return CopyValue(DefaultText(defaultValue), out, size);
}

} // namespace orx::platform
