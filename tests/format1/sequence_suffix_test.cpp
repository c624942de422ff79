// Files whose primary key carries a sequence suffix: a write that may replace
// rewrites the current record, which keeps its key 0 entry and its number
// whether it stays where it is or moves, and takes the next number when its
// key bytes (taken from the data) change.
#include "helpers/made_file.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "core/core.h"
#include "format1/check.h"
#include "format1/format1.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace orx::test {
namespace {

TEST(SequenceSuffix, RewritingTheCurrentRecordKeepsItsEntry) {
    struct Case {
        const char *what;
        bool blockModel;
        int maxData;
        int area; // 0: key 0 lies on the data
    };
    const Case cases[] = {
        {"slot model: the record stays", false, 40, 4},
        {"block model: the record moves into two parts", true, 13, 4},
        {"key bytes from the data change", false, 40, 0},
    };
    for (const Case &c : cases) {
        TempDir dir;
        f1::FilePlan description;
        description.blockModel = c.blockModel;
        description.maxDataLength = c.maxData;
        description.primaryKeyLength = c.area;
        description.segments = {{0, c.area ? 0xFF : 0, 0, 4, false, 0x20}};
        const auto [path, env, h] = MakeAndOpen(dir, "sequenced.dat", description);
        ASSERT_GT(h, 0);
        ASSERT_EQ(0, ORK_insert(h, "", 0, "AAAA", c.area)) << c.what;
        const std::string longer(20, 'x');
        ASSERT_EQ(0, ORK_write(h, longer.data(), 20, "AAAA", c.area)) << c.what << ": error " << ORK_geterrno(h);
        ASSERT_EQ(0, ORK_insert(h, "y", 1, "AAAA", c.area)) << c.what << ": the next number";
        EXPECT_EQ(2, ORGetEnvMode(h, -4)) << c.what;
        const std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
        EXPECT_TRUE(problems.empty()) << c.what << ": " << problems.front();
        char buffer[64];
        ORK_seek(h, "", 0, 1); // before the first record
        int32_t lengths[2] = {ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT),
                              ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)};
        std::sort(lengths, lengths + 2);
        EXPECT_EQ(c.area + 1, lengths[0]) << c.what << ": the new record";
        EXPECT_EQ(c.area + 20, lengths[1]) << c.what << ": the rewritten record";
        EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) << c.what;
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what;
    }
}

// The current record may stand on another key's entry, or where a seek found
// no equal key: rewriting it still finds its own key 0 entry, so that a
// changed key replaces that entry instead of leaving it behind.
TEST(SequenceSuffix, RewritingFindsTheKey0EntryWhereverThePositionStands) {
    struct Case {
        const char *what;
        const char *sought;
        int keyNumber; // 1-based, as seeks take it
        int soughtFound;
    };
    const Case cases[] = {
        {"positioned by the alternate key", "xxxx", 2, 0},
        {"positioned by a seek that found no equal key", "AAA", 1, -1},
    };
    for (const Case &c : cases) {
        TempDir dir;
        f1::FilePlan description;
        description.maxDataLength = 40;
        description.segments = {{0, 0, 0, 4, false, 0x20}, {1, 0, 4, 4}};
        const auto [path, env, h] = MakeAndOpen(dir, "sequenced.dat", description);
        ASSERT_GT(h, 0);
        ASSERT_EQ(0, ORK_insert(h, "AAAAxxxx", 8, "", 0)) << c.what;
        ASSERT_EQ(c.soughtFound, ORK_seek(h, c.sought, static_cast<int32_t>(std::strlen(c.sought)), c.keyNumber)) << c.what;
        char buffer[64];
        if (c.soughtFound == 0) {
            ASSERT_EQ(8, ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME)) << c.what;
        }
        ASSERT_EQ(0, ORK_write(h, "BBBBxxxx", 8, "", 0)) << c.what << ": error " << ORK_geterrno(h);
        EXPECT_EQ(1, ORGetEnvMode(h, ORK_QUERY_RECORD_COUNT)) << c.what;
        const std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
        EXPECT_TRUE(problems.empty()) << c.what << ": " << problems.front();
        ORK_seek(h, "", 0, 1);
        ASSERT_EQ(8, ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) << c.what;
        EXPECT_EQ("BBBBxxxx", std::string(buffer, 8)) << c.what;
        EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) << c.what << ": one entry in key 0";
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what;
    }
}

} // namespace
} // namespace orx::test
