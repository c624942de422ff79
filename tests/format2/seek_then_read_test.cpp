// Where a seek leaves the position, read through the public functions on a
// file of each format. An exact match stands on its record. A key between
// two keys fails with error 3; reading the same record then gives the
// higher one and reading the previous the lower one. The formats differ in
// reading the next: format 2 stands on the higher record, so the next is
// the one after it; format 1 keeps the sought value as its position, so the
// next is the higher record itself. Past the last key reading the next
// gives error 4 and reading the previous the last record.
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orx::test {
namespace {

struct FormatFile {
    const char *fixture;
    size_t keyArea;    // bytes of the primary key area
    long nextAfterMiss; // reading the next after a failed seek: the higher record + this
};

class SeekThenRead : public ::testing::TestWithParam<FormatFile> {
  protected:
    void SetUp() override {
        const std::string path = dir.Write("file.dat", FileContents(TestDataDir() + GetParam().fixture));
        env = ORK_AllocEnv();
        int32_t error = 0;
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << error;
        ORK_seek(h, "", 0, 1);
        for (std::string record = Read(ORK_READ_SAME); record.rfind("error", 0) != 0; record = Read(ORK_READ_NEXT))
            records.push_back(record);
        ASSERT_GE(records.size(), 4u);
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    std::string Read(int32_t mode) {
        std::vector<char> buffer(70000);
        const int32_t n = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), mode);
        return n < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer.data(), static_cast<size_t>(n));
    }
    // Record i's key as a caller gives it: the key area without its padding.
    std::string KeyOf(size_t i) const {
        std::string key = records[i].substr(0, GetParam().keyArea);
        return key.erase(key.find_last_not_of('\0') + 1);
    }
    std::string RecordOr4(long i) const {
        return i < 0 || i >= static_cast<long>(records.size()) ? "error 4" : records[static_cast<size_t>(i)];
    }

    TempDir dir;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
    std::vector<std::string> records; // in key order
};

TEST_P(SeekThenRead, ExactAndBetweenKeysStandOnTheHigherRecord) {
    const long last = static_cast<long>(records.size()) - 1;
    struct Case {
        std::string name, key;
        int32_t errorNumber; // of the seek: 0 when it finds the key
        long higher;         // the record the position stands on (last + 1: past the end)
    };
    std::vector<Case> cases = {
        {"before the first", std::string(1, '\x01'), 3, 0},
        {"past the last", std::string(3, '\xFF'), 3, last + 1},
    };
    for (long i : {0L, last / 2, last}) {
        cases.push_back({"exact " + std::to_string(i), KeyOf(static_cast<size_t>(i)), 0, i});
        if (i < last) // a key just above record i's and below the next one's
            cases.push_back({"between " + std::to_string(i), KeyOf(static_cast<size_t>(i)) + '\x01', 3, i + 1});
    }
    for (const Case &c : cases) {
        struct Step {
            int32_t mode;
            long expected;
        };
        const bool pastEnd = c.higher > last;
        const long next = c.errorNumber ? c.higher + GetParam().nextAfterMiss : c.higher + 1;
        for (Step step : {Step{ORK_READ_SAME, c.higher}, Step{ORK_READ_NEXT, next},
                          Step{ORK_READ_PREVIOUS, c.higher - 1}}) {
            if (pastEnd && step.mode == ORK_READ_SAME)
                continue; // no record stands there
            const int32_t sought = ORK_seek(h, c.key.data(), static_cast<int32_t>(c.key.size()), 1);
            ASSERT_EQ(c.errorNumber == 0 ? 0 : -1, sought) << c.name;
            if (c.errorNumber) {
                EXPECT_EQ(c.errorNumber, ORK_geterrno(h)) << c.name;
            }
            EXPECT_EQ(RecordOr4(step.expected), Read(step.mode)) << c.name << ", read mode " << step.mode;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SeekThenRead,
                         ::testing::Values(FormatFile{"/fixtures/format1/slot_onekey.dat", 10, 0},
                                           FormatFile{"/fixtures/format2/one_key_4k.dat", 10, 1}),
                         [](const auto &info) { return info.index == 0 ? std::string("Format1") : std::string("Format2"); });

} // namespace
} // namespace orx::test
