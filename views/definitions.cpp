/*
 * Reads view definition files and checks filter conditions. ReadDefinitions walks the file line by
 * line. It opens a view at each [name] section and fills that view from the name = value lines
 * that follow, using small helpers that trim text, split comma lists, and read bounded numbers,
 * columns and filters. Any bad line stops the reading with a reason of the form path:line: text.
 */
#include "definitions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace views {
namespace {

std::string Trim(const std::string &text) {
    size_t start = 0, end = text.size();
    // Characters go through unsigned char so that bytes above 127 never reach isspace as negative
    // values.
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

// Splits on commas, trims each item and drops empty ones: " a, ,b," gives {"a", "b"}.
std::vector<std::string> List(const std::string &text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        item = Trim(item);
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

bool Number(const std::string &text, int low, int high, int &out) {
    // Allowing at most six digits keeps the value below 1000000, so it cannot overflow an int.
    // Signs and spaces are refused, and "007" reads as 7. The bounds are inclusive.
    if (text.empty() || text.size() > 6)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

// Each item is name:field, split at its first colon, so a name never contains a colon and "A:1:2"
// fails on its field. Items are appended to out. One bad item fails the whole list, and so do an
// empty list or more than kMostColumns items.
bool ParseColumns(const std::string &text, std::vector<Column> &out) {
    for (const std::string &item : List(text)) {
        const size_t colon = item.find(':');
        Column column;
        if (colon == std::string::npos)
            return false;
        column.name = Trim(item.substr(0, colon));
        if (column.name.empty() || column.name.size() > kLongestName ||
            !Number(Trim(item.substr(colon + 1)), 0, 9999, column.field))
            return false;
        out.push_back(column);
    }
    return !out.empty() && out.size() <= kMostColumns;
}

bool ParseFilter(const std::string &text, Condition &out) {
    static const struct {
        const char *text;
        int op;
    } operators[] = {{"<>", kNotEqual}, {"<=", kLessOrEqual}, {">=", kGreaterOrEqual},
                     {"=", kEqual},     {"<", kLess},         {">", kGreater}};
    const size_t at = text.find_first_of("<>=");
    if (at == std::string::npos || !Number(Trim(text.substr(0, at)), 0, 9999, out.field))
        return false;
    // Two-character operators are tried first so that "<=" is not read as "<" with the value
    // "=...". For example, "4 <> CLOSED" gives field 4, kNotEqual and the value "CLOSED".
    for (const auto &o : operators) {
        if (text.compare(at, std::string(o.text).size(), o.text) == 0) {
            out.op = o.op;
            out.value = Trim(text.substr(at + std::string(o.text).size()));
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string &text, double &out) {
    if (text.empty())
        return false;
    // errno is reset so that a range error from strtod is seen. The whole text must be consumed,
    // so "12x" fails.
    errno = 0;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size();
}

} // namespace

bool SameName(const std::string &a, const std::string &b) {
    auto fold = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

bool Holds(const std::string &field, int op, const std::string &value) {
    int order = 0;
    double a = 0, b = 0;
    // Both sides are trimmed and compared as numbers when both parse, so "10" is greater than "9"
    // and "1.0" equals "1". Otherwise the untrimmed texts compare byte by byte, and there "10"
    // sorts before "9".
    if (ParseNumber(Trim(field), a) && ParseNumber(Trim(value), b))
        order = a < b ? -1 : a > b ? 1 : 0;
    else
        order = field.compare(value) < 0 ? -1 : field.compare(value) > 0 ? 1 : 0;
    switch (op) {
    case kEqual:
        return order == 0;
    case kNotEqual:
        return order != 0;
    case kLessOrEqual:
        return order <= 0;
    case kLess:
        return order < 0;
    case kGreaterOrEqual:
        return order >= 0;
    case kGreater:
        return order > 0;
    default:
        return true; // 0: always
    }
}

bool ReadDefinitions(const std::string &path, const std::string &folder, std::vector<ViewDefinition> &out,
                     std::string &reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot read " + path;
        return false;
    }
    // out is cleared only once the file has opened, so an unreadable file leaves it unchanged.
    out.clear();
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // A semicolon anywhere ends the line's content, so no value can contain one. Binary
        // reading keeps a CRLF line's carriage return until Trim removes it.
        const size_t comment = line.find(';');
        line = Trim(comment == std::string::npos ? line : line.substr(0, comment));
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // The closing bracket is dropped only when present: "[x" still fails the check below,
            // and "[]" gives an empty name.
            const std::string name = Trim(line.substr(1, line.size() - 1 - (line.back() == ']' ? 1 : 0)));
            if (line.back() != ']' || name.empty() || name.size() > kLongestName ||
                name.find_first_of("@/\\") != std::string::npos) {
                reason = where + "bad section name";
                return false;
            }
            // Duplicates are matched without regard to case, so [Orders] after [orders] fails.
            for (const ViewDefinition &seen : out)
                if (SameName(seen.name, name)) {
                    reason = where + "view defined twice";
                    return false;
                }
            out.emplace_back();
            out.back().name = name;
            out.back().folder = folder;
            continue;
        }
        const size_t equals = line.find('=');
        // A setting before any section has no view to belong to, so it fails.
        if (equals == std::string::npos || out.empty()) {
            reason = where + "expected name = value inside a [view] section";
            return false;
        }
        ViewDefinition &view = out.back();
        const std::string name = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        bool good = true;
        if (SameName(name, "source")) {
            view.source = value;
            good = !value.empty();
        } else if (SameName(name, "key")) {
            good = Number(value, 1, 255, view.key);
        } else if (SameName(name, "columns")) {
            // A later columns line replaces the earlier list, companies and users are also
            // replaced, and each filter line adds one more condition.
            view.columns.clear();
            good = ParseColumns(value, view.columns);
        } else if (SameName(name, "filter")) {
            view.filters.emplace_back();
            good = ParseFilter(value, view.filters.back());
        } else if (SameName(name, "companies")) {
            view.companies = List(value);
        } else if (SameName(name, "users")) {
            view.users = List(value);
        } else {
            reason = where + "unknown setting " + name;
            return false;
        }
        if (!good) {
            reason = where + "bad value for " + name;
            return false;
        }
    }
    // key keeps its default of 1 when it is never set, but source and columns have no default.
    for (const ViewDefinition &view : out)
        if (view.source.empty() || view.columns.empty()) {
            reason = path + ": view " + view.name + " needs a source and columns";
            return false;
        }
    return true;
}

} // namespace views
