// Damaged format-2 files: a changed byte of the header, the header tables,
// a map, a key node or a data block gives error numbers, never a crash or a
// read outside a buffer (the sanitizer build watches), and never a loop;
// the check walks it the same way, and writes into such a file are refused
// with a number or done.
#include "helpers/temp_dir.h"

#include "format2/face.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>
#include <random>

namespace orx::test {
namespace {

// Opens the image and walks every key both ways and by address, then writes
// and removes records; false when some call failed without an error number.
bool WalkDamaged(const std::string &path, int keys, int records) {
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
    bool sound = h > 0 || error > 0;
    if (h > 0) {
        std::vector<char> buffer(8192);
        for (int key = 1; key <= keys; ++key) {
            if (ORK_seek(h, "", 0, key) < 0)
                sound &= ORK_geterrno(h) > 0;
            for (int mode : {ORK_READ_SAME, ORK_READ_NEXT, ORK_READ_PREVIOUS}) {
                // A few more reads than records: a looping tree shows.
                for (int i = 0; i < records + 3; ++i)
                    if (ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), mode) < 0) {
                        sound &= ORK_geterrno(h) > 0;
                        break;
                    }
            }
            char value[300];
            if (ORK_GetKey(h, value, sizeof value, key - 1) < 0)
                sound &= ORK_geterrno(h) > 0;
        }
        ORK_RawReadMode(h, 1);
        for (int i = 0; i < records + 3; ++i)
            if (ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), ORK_READ_NEXT) < 0)
                break;
        char dictionary[64];
        ORK_dict(h, 0, dictionary, sizeof dictionary);
        std::vector<std::string> problems; // the check walks the damage too
        if (const int32_t failure = f2::CheckFormat2File(h, problems))
            sound &= failure > 0;
    }
    ORK_DeAllocEnv(env);
    // Writing into the damaged file: refused with a number or done.
    env = ORK_AllocEnv();
    h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
    if (h > 0) {
        const std::string data(300, 'd');
        for (const char *key : {"A0", "E0010", "N50000", "zz"}) {
            if (ORK_write(h, data.data(), static_cast<int32_t>(data.size()), key, 2) < 0)
                sound &= ORK_geterrno(h) > 0;
            if (ORK_remove(h, key, 2) < 0)
                sound &= ORK_geterrno(h) > 0;
        }
    }
    ORK_DeAllocEnv(env);
    return sound;
}

TEST(Format2DamagedFile, ChangedBytesGiveErrorNumbers) {
    struct Case {
        const char *fixture;
        int keys, records;
    };
    for (const Case &c : {Case{"multilevel", 2, 120}, Case{"altkeys", 4, 37}, Case{"dictionary", 1, 12}}) {
        const std::string original = FileContents(TestDataDir() + "/fixtures/format2/" + c.fixture + ".dat");
        ASSERT_FALSE(original.empty());
        std::vector<size_t> offsets;
        for (size_t at = 0; at < 58; ++at)
            offsets.push_back(at); // the fixed header
        for (size_t at = 2048 - 4 * c.keys; at < 2090; ++at)
            offsets.push_back(at); // roots, extension, directory
        std::mt19937 random(7);
        const size_t blocks = original.size() / 4096;
        for (int i = 0; i < 150; ++i) { // block headers, slot tables and entries
            const size_t block = 1 + random() % (blocks - 1);
            offsets.push_back(block * 4096 + random() % (i % 2 ? 64 : 4096));
        }
        TempDir dir;
        for (size_t at : offsets)
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(original[at] ^ 0x80)}) {
                std::string damaged = original;
                damaged[at] = static_cast<char>(value);
                const std::string path = dir.Write("damaged.dat", damaged);
                ASSERT_TRUE(WalkDamaged(path, c.keys, c.records)) << c.fixture << " byte " << at << " = " << int(value);
            }
    }
}

} // namespace
} // namespace orx::test
