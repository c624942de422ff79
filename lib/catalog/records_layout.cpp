// The catalog's records keep the layout that the original 32-bit Windows
// callers were compiled against: checked here on the Win32 build.
#include <orxio/orxio.h>

#include <cstddef>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows, compilation fails if any member of the table record moves. The gaps give each
// text's size: text7, from 64 to 145, holds 81 bytes, and the record ends 4 bytes after separator,
// at 468.
static_assert(offsetof(OR_TABLE_INFO, text7) == 64 && offsetof(OR_TABLE_INFO, fileSpec) == 145 &&
                  offsetof(OR_TABLE_INFO, text4) == 266 && offsetof(OR_TABLE_INFO, text8) == 347 &&
                  offsetof(OR_TABLE_INFO, text12) == 363 && offsetof(OR_TABLE_INFO, extraA) == 444 &&
                  offsetof(OR_TABLE_INFO, extraB) == 448 && offsetof(OR_TABLE_INFO, extraALength) == 452 &&
                  offsetof(OR_TABLE_INFO, extraBLength) == 456 && offsetof(OR_TABLE_INFO, extraBSize) == 460 &&
                  offsetof(OR_TABLE_INFO, separator) == 464 && sizeof(OR_TABLE_INFO) == 468,
              "table record layout");
// The column record's odd-sized texts sit back to back with no padding between them: text41 at 697
// plus 41 bytes ends at 738, where mustBe starts.
static_assert(offsetof(OR_COLUMN_INFO, formatMask) == 64 && offsetof(OR_COLUMN_INFO, className) == 128 &&
                  offsetof(OR_COLUMN_INFO, text81) == 192 && offsetof(OR_COLUMN_INFO, text11) == 273 &&
                  offsetof(OR_COLUMN_INFO, text81b) == 284 && offsetof(OR_COLUMN_INFO, text81c) == 365 &&
                  offsetof(OR_COLUMN_INFO, text251) == 446 && offsetof(OR_COLUMN_INFO, text41) == 697 &&
                  offsetof(OR_COLUMN_INFO, mustBe) == 738 && offsetof(OR_COLUMN_INFO, recType) == 802 &&
                  offsetof(OR_COLUMN_INFO, sameAs) == 866 && offsetof(OR_COLUMN_INFO, extraA) == 932 &&
                  offsetof(OR_COLUMN_INFO, extraB) == 936 && offsetof(OR_COLUMN_INFO, extraALength) == 940 &&
                  offsetof(OR_COLUMN_INFO, extraBLength) == 944 && offsetof(OR_COLUMN_INFO, flags) == 948 &&
                  offsetof(OR_COLUMN_INFO, compare) == 952 && offsetof(OR_COLUMN_INFO, field) == 956 &&
                  offsetof(OR_COLUMN_INFO, offset) == 960 && offsetof(OR_COLUMN_INFO, type) == 964 &&
                  offsetof(OR_COLUMN_INFO, format) == 968 && offsetof(OR_COLUMN_INFO, length) == 972 &&
                  offsetof(OR_COLUMN_INFO, decimals) == 976 && offsetof(OR_COLUMN_INFO, further) == 980 &&
                  offsetof(OR_COLUMN_INFO, pad) == 984 && offsetof(OR_COLUMN_INFO, separator) == 988 &&
                  sizeof(OR_COLUMN_INFO) == 992,
              "column record layout");
// Only four offsets of the file description are checked, and not its size. separator follows the
// one-byte options3 directly.
static_assert(offsetof(OR_FILE_INFO, flags) == 28 && offsetof(OR_FILE_INFO, segments) == 48 &&
                  offsetof(OR_FILE_INFO, options3) == 52 && offsetof(OR_FILE_INFO, separator) == 53,
              "file description layout");
// name follows the single byte of reserved at 13 and, with any members after it, fills the rest of
// the 40-byte key description.
static_assert(offsetof(OR_KEY_INFO, reserved) == 12 && offsetof(OR_KEY_INFO, name) == 13 && sizeof(OR_KEY_INFO) == 40,
              "key description layout");
// pad, offset, field and flags start at 1, 4, 8 and 12 within 16 bytes, so a change of packing
// that moved any of them stops the build.
static_assert(offsetof(OR_SEGMENT_INFO, pad) == 1 && offsetof(OR_SEGMENT_INFO, offset) == 4 &&
                  offsetof(OR_SEGMENT_INFO, field) == 8 && offsetof(OR_SEGMENT_INFO, flags) == 12 &&
                  sizeof(OR_SEGMENT_INFO) == 16,
              "segment description layout");
#endif
