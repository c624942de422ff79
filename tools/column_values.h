// A record split into the columns a catalog describes: key columns from the
// primary key area, data columns from their fields (fixed-position ones by
// offset and length, separated ones to the end of their field), numbers with
// their decimals applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orxutil {

struct ColumnPlace {
    std::string name;
    int32_t field = 0; // 0: the primary key area
    int32_t offset = 0;
    int32_t length = 0;
    int32_t decimals = 0;
    int32_t type = 'S';
    int32_t format = 'D';
};

struct ColumnValue {
    std::string text;
    bool number = false; // a number in decimal notation, ready for JSON
};

// The values of a record as a read returns it: keyArea bytes of primary key
// area, then the data. separator: the field separator (below 0: none).
std::vector<ColumnValue> ColumnValues(const uint8_t *record, size_t length, size_t keyArea, int32_t separator,
                                      const std::vector<ColumnPlace> &columns);

// A numeric column's text with its decimals: sign and digits only (spaces
// around them dropped), leading zeros dropped, the point put in. False when
// the text is not such a number.
bool NumberText(const std::string &text, int32_t decimals, std::string &out);

// One CSV field: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string &text);

} // namespace orxutil
