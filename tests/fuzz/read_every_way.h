// Reading an open keyed file every way a caller can, for the fuzz targets
// over damaged files: every key forwards and backwards from both ends, the
// keys of the records, dictionary records and raw order. Each walk stops at
// its first error or after a bounded number of reads, so that a looping
// file shows as a hang of the target rather than of this loop.
#pragma once

#include <orxio/orxio.h>

namespace orx::fuzz {

constexpr int kMostReads = 2000;

inline void ReadAll(ORK_HANDLE h, int32_t mode) {
    char buffer[1024];
    for (int i = 0; i < kMostReads; ++i)
        if (ORK_read(h, buffer, sizeof buffer, mode) == -1)
            break;
}

inline void ReadEveryWay(ORK_HANDLE h) {
    char key[300];
    for (int number = 1; number <= 16; ++number) {
        ORK_seek(h, "", 0, number);
        ReadAll(h, ORK_READ_NEXT);
        ORK_GetKey(h, key, sizeof key, number - 1);
        ReadAll(h, ORK_READ_PREVIOUS);
        ORK_seek(h, "\x7F\x7F\x7F", 3, number);
        ReadAll(h, ORK_READ_PREVIOUS);
        ORK_seek(h, "\x7F\x7F\x7F", 3, number);
        ReadAll(h, ORK_READ_NEXT);
    }
    for (int index = -3; index <= 3; ++index)
        ORK_dict(h, index, key, sizeof key);
    if (ORK_seek(h, "", 0, ORK_SEEK_RAW) == 0) {
        ReadAll(h, ORK_READ_NEXT);
        ReadAll(h, ORK_READ_PREVIOUS);
    }
    ORK_setpos(h, ORK_getpos(h));
}

} // namespace orx::fuzz
