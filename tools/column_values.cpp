/*
 * Splits a record as a read returns it into one text per catalog column, in the order the columns
 * are given. Key columns (field 0) are sliced from the first keyArea bytes. The rest of the record
 * is split at the separator, and field k is sliced from the k-th piece. Every text loses its
 * trailing NUL bytes, and type 'N' columns are rewritten by NumberText when they parse. CsvField
 * separately quotes a text for CSV output.
 */
#include "column_values.h"

#include <algorithm>
#include <cstring>

namespace orxutil {
namespace {

// Formats D, L and Z mark a field of its own, so their slice runs from the offset to the end of
// the field and ignores the length.
bool IsSeparated(int32_t format) { return format == 'D' || format == 'L' || format == 'Z'; }

// The bytes [offset, offset + length) of text, as far as text reaches;
// without length, from offset to the end.
std::string Slice(const std::string &text, int32_t offset, int32_t length, bool toEnd) {
    // A negative offset, or one at or past the end, gives an empty text; substr cuts a length that
    // runs past the end. For "ABC", offset 3 gives "" and offset 1 with length 5 gives "BC".
    if (offset < 0 || static_cast<size_t>(offset) >= text.size())
        return {};
    return toEnd || length <= 0 ? text.substr(static_cast<size_t>(offset))
                                : text.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

// Drops only trailing NULs, such as zero-fill after the data; NULs inside the text stay.
std::string WithoutTrailingNuls(std::string text) {
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Starts with one empty field, so empty data gives one field and n separators give n + 1. "a|b|"
// with '|' gives "a", "b" and "". A separator below 0 never splits.
std::vector<std::string> Fields(const std::string &data, int32_t separator) {
    std::vector<std::string> fields(1);
    for (char c : data) {
        if (separator >= 0 && static_cast<uint8_t>(c) == static_cast<uint8_t>(separator))
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

} // namespace

bool NumberText(const std::string &text, int32_t decimals, std::string &out) {
    // Text that is empty or all spaces is not a number; out is written only after all checks pass.
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return false;
    const size_t end = text.find_last_not_of(' ') + 1;
    std::string digits = text.substr(begin, end - begin);
    std::string sign;
    // At most one sign is taken; '+' is dropped and '-' kept, so "--5" fails the digit check.
    if (digits[0] == '-' || digits[0] == '+') {
        if (digits[0] == '-')
            sign = "-";
        digits.erase(0, 1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const size_t places = decimals > 0 ? static_cast<size_t>(decimals) : 0;
    // Pads with zeros so at least one whole digit remains: "5" with 2 decimals becomes "005",
    // giving "0.05".
    if (digits.size() <= places)
        digits.insert(0, places + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - places);
    // Leading zeros go, but the last digit always stays; the min also covers npos when every digit
    // is zero. "007" gives "7" and "000" gives "0".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    out = sign + whole;
    if (places)
        out += "." + digits.substr(digits.size() - places);
    // "-000" with 1 decimal gives "-0.0"; it holds only '-', '0' and '.', so the sign is removed,
    // giving "0.0".
    if (out == "-0" || (sign == "-" && out.find_first_not_of("-0.") == std::string::npos))
        out.erase(0, 1); // no negative zero
    return true;
}

std::vector<ColumnValue> ColumnValues(const uint8_t *record, size_t length, size_t keyArea, int32_t separator,
                                      const std::vector<ColumnPlace> &columns) {
    const std::string bytes(reinterpret_cast<const char *>(record), length);
    // The key area is cut to the record's length. Data is whatever follows keyArea, empty when the
    // record ends within it.
    const std::string key = bytes.substr(0, std::min(keyArea, length));
    const std::vector<std::string> fields = Fields(length > keyArea ? bytes.substr(keyArea) : std::string(), separator);
    std::vector<ColumnValue> values;
    for (const ColumnPlace &column : columns) {
        std::string text;
        if (column.field == 0)
            text = Slice(key, column.offset, column.length, false);
        else if (static_cast<size_t>(column.field) <= fields.size())
            text = Slice(fields[static_cast<size_t>(column.field) - 1], column.offset, column.length,
                         IsSeparated(column.format));
        ColumnValue value;
        value.text = WithoutTrailingNuls(text);
        // On failure NumberText leaves the text as it was and number stays false, so a non-numeric
        // 'N' value is kept as plain text.
        if (column.type == 'N' && NumberText(value.text, column.decimals, value.text))
            value.number = true;
        values.push_back(std::move(value));
    }
    return values;
}

std::string CsvField(const std::string &text) {
    // Text without a comma, quote, CR or LF is returned as it is. Otherwise quotes are doubled
    // inside the field: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace orxutil
