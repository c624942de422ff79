// Reads and writes at an offset: what they return at and past the end of the
// file, that another descriptor of the file sees them at once, and that a
// seek and sequential read afterwards start where the seek says.
#include "helpers/temp_dir.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace orx::platform {
namespace {

struct OpenFile {
    explicit OpenFile(const std::string &path) {
        OpenFailure why;
        fd = OpenDataFile(path, true, false, &why);
    }
    ~OpenFile() { CloseDataFile(fd); }
    int fd;
};

std::string ReadBack(int fd, int64_t offset, size_t room, int64_t *got) {
    std::string bytes(room, '\0');
    *got = ReadAt(fd, offset, bytes.data(), room);
    bytes.resize(*got > 0 ? static_cast<size_t>(*got) : 0);
    return bytes;
}

TEST(FileIo, ReadsAndWritesAtOffsets) {
    test::TempDir dir;
    const std::string path = dir.Write("data.bin", "0123456789");
    OpenFile writer(path), reader(path);
    ASSERT_GE(writer.fd, 0);
    ASSERT_GE(reader.fd, 0);
    ASSERT_EQ(3, WriteAt(writer.fd, 4, "abc", 3));
    ASSERT_EQ(2, WriteAt(writer.fd, 12, "yz", 2)); // past the end: bytes 10 and 11 read as zeros
    struct Case {
        int64_t offset;
        size_t room;
        int64_t got;
        std::string bytes;
    };
    const Case cases[] = {
        {0, 14, 14, std::string("0123abc789\0\0yz", 14)},
        {5, 3, 3, "bc7"},
        {12, 8, 2, "yz"}, // straddles the end: the bytes there are
        {14, 4, 0, ""},   // at the end
        {100, 4, 0, ""},  // beyond it
    };
    for (const Case &c : cases) {
        int64_t got;
        const std::string bytes = ReadBack(reader.fd, c.offset, c.room, &got);
        EXPECT_EQ(c.got, got) << c.offset;
        EXPECT_EQ(c.bytes, bytes) << c.offset;
    }
    // The reads at offsets leave the sequential reads to their own seek.
    ASSERT_TRUE(SeekTo(reader.fd, 2));
    char two[2];
    ASSERT_EQ(2, ReadNext(reader.fd, two, 2));
    EXPECT_EQ("23", std::string(two, 2));
    EXPECT_EQ(14, FileSize(writer.fd));
}

} // namespace
} // namespace orx::platform
