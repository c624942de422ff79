// The number parser of numeric field conditions: money-style texts such as
// "$1,234.50-" or "1.5E+2" as a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orx {

// The number that length bytes of text spell, or nothing when they are not a
// number. Length 0 and text of spaces only give 0.
std::optional<double> ParseNumber(const char *text, size_t length);

// A field number read with implied decimals: divided by 10 to the power of
// decimals, except 0 and decimals 0, which stay as they are.
double ScaleByDecimals(double number, int32_t decimals);

} // namespace orx
