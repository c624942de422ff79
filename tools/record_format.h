// How orxutil shows records and reads them back: escaped text, hexadecimal
// and JSON lines.
#pragma once

#include <cstdint>
#include <string>

namespace orxutil {

enum class RecordFormat { Text, Json, Hex };

// "text", "json", "hex" (load knows text and hex only).
bool ParseRecordFormat(const std::string &name, RecordFormat &out);

// The record's bytes without the zero bytes that pad it to the record length.
size_t TrimmedLength(const uint8_t *data, size_t length);

// Text form of a record (its trimmed bytes): the field separator (when the
// file has one, 0..255) as a TAB; printable ASCII as it is, except "\" as
// "\\"; every other byte as "\xNN".
std::string EscapeText(const uint8_t *data, size_t length, int32_t separator);

// The inverse of EscapeText for one input line: a TAB becomes the separator
// (a TAB byte when the file has none); "\\" and "\xNN" are decoded; any
// other backslash stands for itself.
std::string UnescapeText(const std::string &line, int32_t separator);

std::string ToHex(const uint8_t *data, size_t length);

// A JSON string of Windows-1252 bytes, quotes included.
std::string JsonText(const std::string &bytes);

// Hex digits (either case, an even number) to bytes; false when the line
// holds anything else.
bool FromHex(const std::string &line, std::string &out);

// One JSON object: record number, key digits, the trimmed data as text
// (Windows-1252 decoded), its fields when the file has a separator, and the
// whole record in hex.
std::string JsonLine(int64_t number, const std::string &key, const uint8_t *data, size_t length,
                     int32_t separator);

} // namespace orxutil
