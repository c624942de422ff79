/*
 * Converts record bytes to the forms orxutil prints and reads back: escaped text, hexadecimal and
 * JSON. For JSON strings the bytes are read as Windows-1252. AppendJsonString escapes quotes,
 * backslashes and controls, maps 0x80..0x9F through the table, and encodes the rest as UTF-8 with
 * AppendUtf8. JsonLine is built on it together with TrimmedLength and ToHex. EscapeText with
 * UnescapeText, and ToHex with FromHex, are the paired encodings.
 */
#include "record_format.h"

#include <cstdio>

namespace orxutil {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// Windows-1252 bytes 0x80..0x9F as Unicode; the five unassigned bytes map to
// the C1 controls of the same value.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points here come from bytes or a uint16_t table, so at most three bytes are written: 0xE9
// gives C3 A9, and 0x20AC gives E2 82 AC.
void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A JSON string of Windows-1252 bytes.
void AppendJsonString(std::string &out, const uint8_t *data, size_t length) {
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = data[i];
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else if (b >= 0x80 && b < 0xA0) {
            uint16_t cp = kCp1252High[b - 0x80];
            // A table entry below 0xA0 is escaped like a control, and the others are written as
            // UTF-8.
            if (cp < 0xA0) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", cp);
                out += escape;
            } else {
                AppendUtf8(out, cp);
            }
        } else {
            // Bytes 0xA0..0xFF equal their code points, so they go straight to UTF-8.
            AppendUtf8(out, b);
        }
    }
    out += '"';
}

} // namespace

std::string JsonText(const std::string &bytes) {
    std::string out;
    AppendJsonString(out, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return out;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool ParseRecordFormat(const std::string &name, RecordFormat &out) {
    if (name == "text")
        out = RecordFormat::Text;
    else if (name == "json")
        out = RecordFormat::Json;
    else if (name == "hex")
        out = RecordFormat::Hex;
    else
        return false;
    return true;
}

size_t TrimmedLength(const uint8_t *data, size_t length) {
    // Only trailing zeros are dropped; zeros inside the record stay.
    while (length > 0 && data[length - 1] == 0)
        --length;
    return length;
}

std::string EscapeText(const uint8_t *data, size_t length, int32_t separator) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = data[i];
        // The separator is tested first, so a separator that is also a printable byte still
        // becomes a TAB.
        if (separator >= 0 && b == separator) {
            out += '\t';
        } else if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            // Written in upper-case hex, for example 0x0A as \x0A. UnescapeText reads the digits
            // back in either case.
            out += "\\x";
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789ABCDEF"[b & 15];
        }
    }
    return out;
}

std::string UnescapeText(const std::string &line, int32_t separator) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A negative separator means none, and then a TAB is copied as it is.
        if (c == '\t' && separator >= 0) {
            out += static_cast<char>(separator);
        } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (c == '\\' && i + 3 < line.size() && line[i + 1] == 'x' && HexValue(line[i + 2]) >= 0 &&
                   HexValue(line[i + 3]) >= 0) {
            out += static_cast<char>(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

std::string ToHex(const uint8_t *data, size_t length) {
    // Each byte fills two preset characters, high nibble first, in lower case: 0xA5 gives "a5".
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kHexDigits[data[i] >> 4];
        out[2 * i + 1] = kHexDigits[data[i] & 15];
    }
    return out;
}

bool FromHex(const std::string &line, std::string &out) {
    // An odd length is refused before out is touched. On a bad digit, out holds the bytes decoded
    // so far.
    if (line.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(line.size() / 2);
    for (size_t i = 0; i < line.size(); i += 2) {
        int high = HexValue(line[i]);
        int low = HexValue(line[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string JsonLine(int64_t number, const std::string &key, const uint8_t *data, size_t length,
                     int32_t separator) {
    // The text and the fields use the trimmed data, while the hex value keeps all length bytes,
    // padding included.
    const size_t trimmed = TrimmedLength(data, length);
    std::string out = "{\"record\":" + std::to_string(number) + ",\"key\":";
    AppendJsonString(out, reinterpret_cast<const uint8_t *>(key.data()), key.size());
    out += ",\"data\":";
    AppendJsonString(out, data, trimmed);
    if (separator >= 0) {
        out += ",\"fields\":[";
        size_t start = 0;
        // Running i up to trimmed closes the last field at the end of the data, so n separators
        // give n+1 fields: "a|b|" gives ["a","b",""].
        for (size_t i = 0; i <= trimmed; ++i) {
            if (i == trimmed || data[i] == separator) {
                if (start != 0)
                    out += ',';
                AppendJsonString(out, data + start, i - start);
                start = i + 1;
            }
        }
        out += ']';
    }
    out += ",\"hex\":\"" + ToHex(data, length) + "\"}";
    return out;
}

} // namespace orxutil
