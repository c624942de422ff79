/*
 * Checks two platform rules with fixed cases: how JoinWin32Path puts a name onto a current
 * directory, and how MapLockPosition places a large lock position.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace orx::platform {
namespace {

TEST(Win32PathRules, JoinToCurrentDirectory) {
    struct Case {
        const char *cwd;
        const char *name;
        const char *joined;
    };
    // C:\data with \root.dat gives C:\root.dat; an expected empty string means the join gave back
    // nothing.
    const Case cases[] = {
        {"C:\\data", "file.dat", "C:\\data\\file.dat"},
        {"C:\\", "file.dat", "C:\\file.dat"},
        {"C:\\data", "sub\\file.dat", "C:\\data\\sub\\file.dat"},
        {"C:\\data", "\\root.dat", "C:\\root.dat"},
        {"\\\\server\\share\\dir", "\\root.dat", "\\\\server\\share\\root.dat"},
        {"\\\\server\\share", "\\root.dat", "\\\\server\\share\\\\root.dat"},
        {"\\\\server\\share\\dir", "rel.dat", "\\\\server\\share\\dir\\rel.dat"},
        // Names with a drive or UNC names, and too short a directory, stay as given.
        {"C:\\data", "D:\\x.dat", ""},
        {"C:\\data", "d:x.dat", ""},
        {"C:\\data", "\\\\srv\\share\\x.dat", ""},
        {"C:", "x.dat", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.joined, JoinWin32Path(c.cwd, c.name)) << c.cwd << " + " << c.name;
}

TEST(LockPositions, LargeFilePositionsMapBelowTwoToThe63) {
    const uint64_t large = 0x8000000000000000ULL + 0x1234;
#ifdef _WIN32
    EXPECT_EQ(large, MapLockPosition(large));
#else
    // Off Windows this position loses its top bit and gains bit 62: 0x8000000000001234 becomes
    // 0x4000000000001234, while 0x80000100, below 2^63, is left as it is.
    EXPECT_EQ(0x4000000000001234ULL, MapLockPosition(large));
#endif
    EXPECT_EQ(0x80000100ULL, MapLockPosition(0x80000100ULL));
}

} // namespace
} // namespace orx::platform
