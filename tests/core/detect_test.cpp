// File-type detection: magics, short and missing files, name forms, open
// flags and the read-only fallback.
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include "core/detect.h"

#include <orxio/orxio.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Each test gets its environment number from the member initializer, which runs before SetUp.
// SetUp looks up the matching Environment object so that DetectFileType can be called directly,
// and TearDown releases the number.
class DetectTest : public ::testing::Test {
  protected:
    void SetUp() override { env = FindEnvironment(envNumber); }
    void TearDown() override { ORK_DeAllocEnv(envNumber); }

    // The open error of detection, or 0 with the detected type in *type.
    int32_t Detect(const std::string &name, int32_t flags = 0, int32_t *type = nullptr, bool *writable = nullptr) {
        // Detection either returns a Detection or throws RaisedError, and the thrown number
        // becomes the return value. A descriptor that detection opened is closed at once, so
        // repeated calls on one file leave nothing open.
        try {
            Detection d = DetectFileType(*env, name.c_str(), flags);
            // Only a non-negative descriptor is closed. For a view name detection opens nothing.
            if (d.fd >= 0)
                platform::CloseDataFile(d.fd);
            if (type)
                *type = d.type;
            if (writable)
                *writable = d.openedForWriting;
            return 0;
        } catch (const RaisedError &raised) {
            return raised.number;
        }
    }

    TempDir dir;
    ORK_ENV envNumber = ORK_AllocEnv();
    Environment *env = nullptr;
};

// Each case rewrites m.dat with the magic as its eight-byte header. A known magic must give its
// type number, and two magics share type 3 and two share type 2. Anything else must fail with 5,
// and that includes a changed letter case, a wrong closing bracket or a foreign signature.
TEST_F(DetectTest, MagicsInTableOrder) {
    const std::pair<const char *, int32_t> cases[] = {
        {"[Orxind]", 3}, {"[Orxkey]", 2}, {"[Orxky2]", 21}, {"[Lemind]", 3}, {"[Divudi]", 2},
        {"[orxkey]", 0}, {"[Orxkey)", 0}, {"PK\x03\x04....", 0},
    };
    for (auto [magic, expected] : cases) {
        int32_t type = -1;
        int32_t error = Detect(dir.Write("m.dat", FileWithMagic(magic, 8)), 0, &type);
        if (expected) {
            EXPECT_EQ(expected, type) << magic;
        } else {
            EXPECT_EQ(5, error) << magic;
        }
    }
}

// Every prefix of a valid magic shorter than eight bytes fails with 5, the empty file included, so
// detection needs all eight bytes. A missing file gives 33, and so does a missing parent
// directory, while a directory that exists gives 1.
TEST_F(DetectTest, ShortAndMissingFiles) {
    for (size_t length = 0; length < 8; ++length)
        EXPECT_EQ(5, Detect(dir.Write("short.dat", std::string("[Orxkey]", length)))) << length << " bytes";
    EXPECT_EQ(33, Detect(dir.File("missing.dat")));
    EXPECT_EQ(33, Detect(dir.File("no-such-dir/missing.dat")));
    EXPECT_EQ(1, Detect(dir.path())) << "a directory is no data file";
}

#ifdef _WIN32
// CanonicalName returns a drive-letter name or a UNC name exactly as given, even with its "."
// component.
TEST_F(DetectTest, DriveAndUncNamesAreUsedAsGiven) {
    EXPECT_EQ("C:\\Some\\.\\Where.dat", CanonicalName("C:\\Some\\.\\Where.dat"));
    EXPECT_EQ("\\\\srv\\share\\x.dat", CanonicalName("\\\\srv\\share\\x.dat"));
}
#endif

// Only the exact prefix "[rmt:" at position 0 takes the remote path, which fails with 43. With
// upper case or a leading character, the whole string is treated as a local name and is simply
// missing (33).
TEST_F(DetectTest, NameForms) {
    // Only "[rmt:" in lower case at the very start names a server.
    EXPECT_EQ(43, Detect("[rmt:localhost;20222]c:\\data\\f.dat"));
    EXPECT_EQ(33, Detect("[RMT:localhost;20222]f.dat"));
    EXPECT_EQ(33, Detect("x[rmt:localhost;20222]f.dat"));
    // "@" makes a view even when a file of that name exists: nothing is opened.
    std::string viewFile = dir.Write("sales@2024", FileWithMagic("[Orxkey]"));
    int32_t type = 0;
    EXPECT_EQ(0, Detect(viewFile, 0, &type));
    EXPECT_EQ(kTypeView, type);
    EXPECT_EQ(0, Detect(dir.File("no-such@view"), 0, &type));
    EXPECT_EQ(kTypeView, type);
}

// Each failed ORK_OpenExt returns -1 and puts its number in the last argument. Detection errors
// pass through unchanged. A format-2 magic and a view name pass detection but still fail later in
// the open.
TEST_F(DetectTest, OpenExtReportsEveryFailureInTheErrorSlot) {
    const std::pair<std::string, int32_t> cases[] = {
        {dir.File("missing.dat"), 33},
        {dir.Write("short.dat", "[Orx"), 5},
        {dir.Write("k2.dat", FileWithMagic("[Orxky2]")), 5}, // no driver serves format 2 yet
        {"[rmt:host;20222]f.dat", 43},
        {"sales@2024", 1}, // the views runtime is not there
    };
    for (const auto &[name, expected] : cases) {
        int32_t error = 0;
        EXPECT_EQ(-1, ORK_OpenExt(envNumber, name.c_str(), nullptr, 0, 0, &error)) << name;
        EXPECT_EQ(expected, error) << name;
    }
}

TEST_F(DetectTest, RelativeAndAbsoluteNamesResolveAlike) {
    std::string path = dir.Write("same.dat", FileWithMagic("[Orxkey]"));
#ifdef _WIN32
    // Names with a drive letter are used as given; the rooted form without
    // the drive is the absolute name that gets joined and resolved.
    ASSERT_EQ(':', path[1]);
    path = path.substr(2);
#endif
    // Inside the file's directory, so that the rooted form keeps its drive.
    auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is put back before the first ASSERT
    // below, so a failure cannot carry it into later tests.
    std::filesystem::current_path(dir.path());
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string relative = CanonicalName("same.dat");
    // The relative name, the rooted absolute name and the "./" form must all canonicalize to one
    // string. Both opens below must then end on one file control block.
    EXPECT_EQ(CanonicalName(path), relative);
    EXPECT_EQ(relative, CanonicalName(std::string(".") + separator + "same.dat"));

    FakeFormat1Driver fake;
    ORK_HANDLE byRelative = ORK_OpenExt(envNumber, "same.dat", nullptr, 0, 0, nullptr);
    ORK_HANDLE byAbsolute = ORK_OpenExt(envNumber, path.c_str(), nullptr, 0, 0, nullptr);
    std::filesystem::current_path(previous);
    ASSERT_GT(byRelative, 0);
    ASSERT_GT(byAbsolute, 0);
    EXPECT_EQ(FindHandle(byRelative)->fcb, FindHandle(byAbsolute)->fcb);
}

// An exclusive open shuts out opens from another environment, read-only opens too, with error 1.
// Once it is closed, a shared open succeeds. After that an exclusive open is refused while the
// shared handle stays open.
TEST_F(DetectTest, ExclusiveOpenKeepsOthersOut) {
    FakeFormat1Driver fake;
    std::string path = dir.Write("excl.dat", FileWithMagic("[Orxkey]"));
    ORK_ENV other = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE exclusive = ORK_OpenExt(envNumber, path.c_str(), nullptr, 0, ORK_OPEN_EXCLUSIVE, &error);
    ASSERT_GT(exclusive, 0);
    EXPECT_EQ(-1, ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, &error));
    EXPECT_EQ(1, error);
    EXPECT_EQ(-1, ORK_OpenExt(other, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error));
    EXPECT_EQ(1, error);
    ASSERT_EQ(0, ORK_close(exclusive));
    ORK_HANDLE shared = ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, &error);
    EXPECT_GT(shared, 0);
    EXPECT_EQ(-1, ORK_OpenExt(envNumber, path.c_str(), nullptr, 0, ORK_OPEN_EXCLUSIVE, &error))
        << "an exclusive open fails while others have the file open";
    EXPECT_EQ(1, error);
    ORK_DeAllocEnv(other);
}

// With no flags, detection opens for writing; with ORK_OPEN_READONLY it does not. Once the file is
// made read-only, a plain detection fails with 1. Setting environment mode 4 to 1 makes it fall
// back to a read-only open instead.
TEST_F(DetectTest, ReadOnlyFlagAndFallback) {
    std::string path = dir.Write("ro.dat", FileWithMagic("[Orxkey]"));
    bool writable = true;
    EXPECT_EQ(0, Detect(path, ORK_OPEN_READONLY, nullptr, &writable));
    EXPECT_FALSE(writable);
    EXPECT_EQ(0, Detect(path, 0, nullptr, &writable));
    EXPECT_TRUE(writable);

    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // If the process can still open the file for writing, as root can, the refusal never happens,
    // so the rest of the test is skipped.
    if (Detect(path, 0, nullptr, &writable) == 0 && writable)
        GTEST_SKIP() << "this user may write files without write permission (root): the refusal cannot be shown";
    EXPECT_EQ(1, Detect(path));
    ASSERT_EQ(0, ORSetEnvMode(envNumber, 4, 1));
    EXPECT_EQ(0, Detect(path, 0, nullptr, &writable));
    EXPECT_FALSE(writable);
    EXPECT_EQ(0, Detect(path, ORK_OPEN_READONLY, nullptr, &writable));
}

} // namespace
} // namespace orx::test
