// The table and column entries a dictionary source yields: fixed-width
// texts, cut to their fields when longer, as the catalog hands them on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace orx::catalog {

// Copies text into a field of N characters, cut to N - 1 and NUL-terminated.
template <size_t N> void CopyCut(char (&field)[N], const std::string &text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

struct TableEntry {
    char name[64] = {};
    char fileSpec[121] = {};
    char text4[81] = {};  // dictionary file field 4
    char text7[81] = {};  // dictionary file field 7
    char text8[16] = {};  // dictionary file field 8
    char text12[81] = {}; // dictionary file field 12
    int32_t separator = 0;
    // The file's name as it is opened, whole (fileSpec may be cut).
    std::string path;
    // An INI dictionary: the INI file that holds the table's column section.
    std::string columnIni;
};

// Column flags.
constexpr int32_t kColumnHide = 0x01;
constexpr int32_t kColumnStarRectype = 0x02;
constexpr int32_t kColumnRectype = 0x04;
constexpr int32_t kColumnNoShow = 0x08;
constexpr int32_t kColumnRight = 0x10;

// Format letters of columns with fields of their own (separated by the
// field separator) and of fixed-position columns.
constexpr const char *kSeparatedFormats = "DLZ";
constexpr const char *kFixedFormats = "FSPBCGI";

inline bool IsSeparatedFormat(int32_t letter) { return letter != 0 && std::strchr(kSeparatedFormats, letter); }
inline bool IsFixedFormat(int32_t letter) { return letter != 0 && std::strchr(kFixedFormats, letter); }

struct ColumnEntry {
    char name[64] = {};
    char formatMask[64] = {};
    char className[64] = {};
    char text81[81] = {};
    char text11[11] = {};
    char text81b[81] = {};
    char text81c[81] = {};
    char text251[251] = {};
    char text41[41] = {};
    char mustBe[64] = {};
    char recType[64] = {};
    char sameAs[64] = {};
    int32_t flags = 0;
    char compare = 0; // the MUSTBE comparison character
    int32_t field = 0;
    int32_t offset = 0;
    int32_t type = 'S';
    int32_t format = 'D';
    int32_t length = 0;
    int32_t decimals = 0;
    int32_t further = 0;
    int32_t pad = 0;
    int32_t separator = 0;
    // The definition named the column's field or offset.
    bool namesField = false;
    bool namesOffset = false;
};

// A number written as digits with an optional point and decimals: the
// length and decimals of a column. Stops at the first other character.
void ReadLength(const std::string &text, int32_t &length, int32_t &decimals);

// The decimal number at the start of text (0 when there is none); digits
// beyond what 32 bits hold are ignored.
int32_t ReadNumber(const std::string &text);

} // namespace orx::catalog
