#include "number_parser.h"

#include <cmath>

namespace orx {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSign(unsigned char c) { return c == '+' || c == '-'; }

// Exponent digits beyond this change nothing: 10 to that power is already
// outside the range of a double.
constexpr int kExponentCap = 100000;

} // namespace

std::optional<double> ParseNumber(const char *text, size_t length) {
    if (length == 0)
        return 0.0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;

    // Leading part: spaces, at most one "$" and at most one sign.
    bool dollar = false;
    bool signSeen = false;
    bool negative = false;
    // One sign, before the digits or after them.
    auto takeSign = [&](unsigned char c) {
        if (signSeen)
            return false;
        signSeen = true;
        negative = c == '-';
        return true;
    };
    for (; i < length; ++i) {
        unsigned char c = bytes[i];
        if (c == ' ')
            continue;
        if (c == '$') {
            if (dollar)
                return std::nullopt;
            dollar = true;
            continue;
        }
        if (IsSign(c)) {
            if (!takeSign(c))
                return std::nullopt;
            continue;
        }
        break;
    }

    // Digits, one decimal point, thousands commas.
    double number = 0;
    double divisor = 1;
    bool point = false;
    bool digits = false;
    for (; i < length; ++i) {
        unsigned char c = bytes[i];
        if (IsDigit(c)) {
            number = number * 10 + (c - '0');
            if (point)
                divisor *= 10;
            digits = true;
        } else if (c == '.') {
            if (point)
                return std::nullopt;
            point = true;
        } else if (c != ',') {
            break;
        }
    }

    // Trailing part: spaces, a sign when none came before, an exponent.
    int exponent = 0;
    for (; i < length; ++i) {
        unsigned char c = bytes[i];
        if (c < ' ' || c > 'e')
            return std::nullopt;
        if (c == ' ')
            continue;
        if (IsSign(c)) {
            if (!takeSign(c))
                return std::nullopt;
            continue;
        }
        if (c != 'E' && c != 'e')
            return std::nullopt;
        if (++i >= length || !IsSign(bytes[i]))
            return std::nullopt;
        bool negativeExponent = bytes[i] == '-';
        for (++i; i < length; ++i) {
            if (!IsDigit(bytes[i]))
                return std::nullopt;
            exponent = exponent * 10 + (bytes[i] - '0');
            if (exponent > kExponentCap)
                exponent = kExponentCap;
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    if ((dollar || signSeen) && !digits)
        return std::nullopt;

    double value = negative ? -number : number;
    if (divisor > 1)
        value /= divisor;
    if (exponent != 0 && value != 0)
        value *= std::pow(10.0, exponent);
    // Only texts of hundreds of digits get here (infinity over infinity, or
    // infinity times a vanishing power): no number.
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

double ScaleByDecimals(double number, int32_t decimals) {
    if (decimals == 0 || number == 0)
        return number;
    return number / std::pow(10.0, decimals);
}

} // namespace orx
