// A file whose records each take three parts (2 808 bytes, at most 1 000
// data bytes a part),
// and the records the tests put in it: for the exit writer, the tests that
// check what it left, and the tests of threads reading at once.
#pragma once

#include "format1/face.h"

#include <cstdio>
#include <string>

namespace orx::test {

constexpr int kLongRecordLength = 2808; // key area and data, as a read returns them

inline f1::FilePlan LongRecordFile() {
    f1::FilePlan fileLayout;
    fileLayout.blockModel = true;
    fileLayout.blockSizeCode = 1;
    fileLayout.maxDataLength = 1000;
    fileLayout.primaryKeyLength = 8;
    fileLayout.segments.push_back({0, 0xFF, 0, 8});
    return fileLayout;
}

inline std::string LongRecordKey(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "L%07d", n);
    return text;
}

inline std::string LongRecordData(int n) {
    std::string data(kLongRecordLength - 8, static_cast<char>('a' + n % 26));
    data.replace(0, 8, LongRecordKey(n));
    return data;
}

} // namespace orx::test
