// View definitions: the views.ini file found in the folders of the "prefix"
// command. Each section defines one view:
//
//     [orders_by_city]
//     source    = orders.dat          ; relative to this file's folder
//     key       = 3                   ; the source key the view reads by (1 by default)
//     columns   = CITY:3, ID:0, NAME:1   ; name:source field, in the order returned
//     filter    = 4 <> CLOSED         ; fixed conditions, one a line, all must hold
//     companies = ACME                ; who may open it (empty or absent: everyone)
//     users     = jo, al
//
// Source fields count as restricted reads count them: 0 is the primary key
// area, 1 the first data field, and so on.
#pragma once

#include <string>
#include <vector>

namespace views {

// Comparison of a field with a value: = <> < <= > >= (1..6 as the library's
// restriction operators number them).
enum Operator { kEqual = 1, kNotEqual, kLessOrEqual, kLess, kGreaterOrEqual, kGreater };

struct Condition {
    int field = 0;
    int op = kEqual;
    std::string value;
};

struct Column {
    std::string name;
    int field = 0;
};

struct ViewDefinition {
    std::string name;
    std::string source; // as written
    std::string folder; // of the file that defines it
    int key = 1;
    std::vector<Column> columns;
    std::vector<Condition> filters;
    std::vector<std::string> companies;
    std::vector<std::string> users;
};

constexpr const char *kDefinitionFile = "views.ini";
constexpr size_t kLongestName = 64;
constexpr size_t kMostColumns = 250;

// Reads the definitions of a file. False, with the reason, for a file that
// cannot be read or holds anything this format does not know: a view is
// never served from half a definition.
bool ReadDefinitions(const std::string &path, const std::string &folder, std::vector<ViewDefinition> &out,
                     std::string &reason);

// Compares a field with a value: as numbers when both read as numbers,
// otherwise byte by byte.
bool Holds(const std::string &field, int op, const std::string &value);

// Case-insensitive equality (names of views, users and companies).
bool SameName(const std::string &a, const std::string &b);

} // namespace views
