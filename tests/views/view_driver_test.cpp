// The views driver against the test runtime: what it sends, how it loads
// the runtime, and how it answers the runtime's failures.
#include "runtime_fixture.h"

#include "views/runtime_binding.h"
#include "views/view_name.h"
#include "views/views_section.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace orx::test {
namespace {

// rfind with position 0 checks only whether a line starts with prefix; lines that don't start with
// it are kept in order.
std::vector<std::string> Without(std::vector<std::string> lines, const std::string &prefix) {
    std::vector<std::string> kept;
    for (std::string &line : lines)
        if (line.rfind(prefix, 0) != 0)
            kept.push_back(std::move(line));
    return kept;
}

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// '@' separates the view from the rest, and '/' separates company from user. In
// "orders@ACME\\jo/x" the user is "x" and the company keeps its backslash. A backslash may also
// stand before '@' or as that separator. A name without '@' is refused.
TEST(ViewNameTest, SplitsViewCompanyAndUser) {
    struct Case {
        const char *name, *view, *company, *user;
    } cases[] = {
        {"orders@ACME/jo", "orders", "ACME", "jo"},
        {"orders\\@ACME\\jo", "orders", "ACME", "jo"},
        {"orders@ACME\\jo/x", "orders", "ACME\\jo", "x"},
        {"orders@ACME", "orders", "ACME", ""},
        {"orders@", "orders", "", ""},
        {"@ACME/jo", "", "ACME", "jo"},
    };
    for (const Case &c : cases) {
        ViewName split;
        ASSERT_TRUE(SplitViewName(c.name, split)) << c.name;
        EXPECT_EQ(split.view, c.view) << c.name;
        EXPECT_EQ(split.company, c.company) << c.name;
        EXPECT_EQ(split.user, c.user) << c.name;
    }
    ViewName split;
    EXPECT_FALSE(SplitViewName("orders", split));
}

// Each open sends a prefix text built from modes 6 and 7, then SET_PARAM lines, with 'XI' first
// when fast read is on. A company/user line follows when there is a company, then create (1013),
// Version (1) and Open (3). Closing sends only a drop (12). The runtime stays loaded, so each
// open's object is one higher.
TEST_F(ViewsTest, OpenSendsTheCommandTextsThenCreatesAndOpensTheObject) {
    const std::string folder = RuntimeFolder("rt");
    struct Case {
        const char *name;
        bool fastRead;
        std::vector<std::string> expected;
    } cases[] = {
        {"orders@ACME/jo", false,
         {"1001|0||SET_PARAM 'IZ'=1", "1001|0||SET_PARAM 'XF'=1", "1001|0||%c$=\"ACME\";%u$=\"jo\""}},
        {"orders\\@ACME", true,
         {"1001|0||SET_PARAM 'XI'", "1001|0||SET_PARAM 'IZ'=1", "1001|0||SET_PARAM 'XF'=1",
          "1001|0||%c$=\"ACME\";%u$=\"\""}},
        {"orders@", false, {"1001|0||SET_PARAM 'IZ'=1", "1001|0||SET_PARAM 'XF'=1"}},
    };
    ORSetEnvMode(env_, ORK_ENV_TEXT_6, reinterpret_cast<intptr_t>("/p6"));
    ORSetEnvMode(env_, ORK_ENV_TEXT_7, reinterpret_cast<intptr_t>(folder.c_str()));
    // Each folder ends with the platform separator and is wrapped in doubled quotes, all of it
    // inside one more pair.
    const std::string prefix = "1001|0||prefix \"\"\"/p6" + kSep + "\"\" \"\"" + folder + kSep + "\"\"\"";
    int object = 100;
    for (const Case &c : cases) {
        ORSetEnvMode(env_, ORK_ENV_FAST_READ, c.fastRead ? 1 : 0);
        const ORK_HANDLE h = Open(c.name);
        ASSERT_GT(h, 0) << c.name;
        std::vector<std::string> expected{prefix};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("1013|0|*views/view");
        expected.push_back("1|" + std::to_string(object) + "|Version");
        expected.push_back("3|" + std::to_string(object) + "|Open|orders");
        // The runtime is loaded by the first open only.
        EXPECT_EQ(Without(TakeLog(), "init"), expected) << c.name;
        EXPECT_EQ(ORK_close(h), 0);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"12|" + std::to_string(object) + "|"});
        ++object;
    }
    // "init" at offset 0 and nowhere after it shows that exactly one load happened across the
    // three opens.
    EXPECT_EQ(FileContents(dir_.File("log")).find("init"), 0u);
    EXPECT_EQ(FileContents(dir_.File("log")).find("init", 1), std::string::npos);
}

// Mode 8's folder is tried before the comma-separated folders of mode 7, and a folder without the
// file or with the partial runtime is passed over. With none found, the open fails with error 1
// and nothing is logged.
TEST_F(ViewsTest, RuntimeIsLoadedFromTheFirstFolderThatHasAWholeOne) {
    const std::string a = RuntimeFolder("a"), b = RuntimeFolder("b"), partial = RuntimeFolder("partial", true);
    const std::string empty = dir_.File("empty");
    struct Case {
        std::string mode8, mode7, loadedFrom;
    } cases[] = {
        {a, b, a},
        {"", empty + "," + b + "," + a, b},
        {partial, a, a},
        {dir_.File("none"), "", ""},
    };
    for (const Case &c : cases) {
        // Unbinding first makes each case load the runtime again, so its "init" line names the
        // folder chosen.
        UnbindRuntime();
        ORSetEnvMode(env_, ORK_ENV_TEXT_8, reinterpret_cast<intptr_t>(c.mode8.c_str()));
        ORSetEnvMode(env_, ORK_ENV_TEXT_7, reinterpret_cast<intptr_t>(c.mode7.c_str()));
        int32_t error = 0;
        const ORK_HANDLE h = Open("orders@ACME/jo", &error);
        const std::vector<std::string> log = TakeLog();
        if (c.loadedFrom.empty()) {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(error, 1);
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_GT(h, 0) << c.mode8 << " " << c.mode7;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "init " + c.loadedFrom + kSep + RuntimeFileName());
        ORK_close(h);
        TakeLog();
    }
#ifndef _WIN32
    // The runtime without every entry point was freed again.
    const std::string partialFile = partial + kSep + RuntimeFileName();
    // RTLD_NOLOAD only finds a library already loaded, so null shows the partial copy was unloaded
    // after it was refused.
    EXPECT_EQ(dlopen(partialFile.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
#endif
}

// A refused create gives 1, a Version of 0 gives 40, a refused Open gives 1, and an empty view
// name gives 1. A 300-character view name gives 7.
TEST_F(ViewsTest, RefusedOpenStepsGiveTheirErrors) {
    const std::string folder = RuntimeFolder("rt");
    ORSetEnvMode(env_, ORK_ENV_TEXT_8, reinterpret_cast<intptr_t>(folder.c_str()));
    struct Case {
        const char *fail;
        const char *name;
        int32_t error;
    } cases[] = {
        {"create", "orders@ACME/jo", 1}, {"version0", "orders@ACME/jo", 40},
        {"open", "orders@ACME/jo", 1},   {"", "@ACME/jo", 1},
    };
    for (const Case &c : cases) {
        SetVariable("ORX_VIEWS_TEST_FAIL", c.fail);
        int32_t error = 0;
        EXPECT_EQ(Open(c.name, &error), -1) << c.fail;
        EXPECT_EQ(error, c.error) << c.fail;
    }
    int32_t error = 0;
    EXPECT_EQ(Open(std::string(300, 'v') + "@ACME/jo", &error), -1);
    EXPECT_EQ(error, 7);
    // The objects made before the refusals were dropped again.
    const std::vector<std::string> log = TakeLog();
    // The version0 and open cases each created an object (100, then 101) before failing, and each
    // must have been dropped.
    EXPECT_NE(std::find(log.begin(), log.end(), "12|100|"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "12|101|"), log.end());
}

// Each test starts with one open view, object 100, and with the open's commands already taken from
// the log.
class OpenViewTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        const std::string folder = RuntimeFolder("rt");
        ORSetEnvMode(env_, ORK_ENV_TEXT_8, reinterpret_cast<intptr_t>(folder.c_str()));
        h_ = Open("orders@ACME/jo");
        ASSERT_GT(h_, 0);
        TakeLog();
    }
    void TearDown() override {
        ORK_close(h_);
        ViewsTest::TearDown();
    }
    // Read mode 2 gives the next record; a positive result is its length, and anything else is
    // returned with an empty string.
    std::string Next(int32_t *result) {
        char buffer[64] = {};
        *result = ORK_ExtReadDirect(h_, buffer, sizeof buffer, 2, 0, 0);
        return *result > 0 ? std::string(buffer, static_cast<size_t>(*result)) : "";
    }
    ORK_HANDLE h_ = 0;
};

// Five records at three per block take three ReadBlock$ calls, the third giving only the end
// record. The read after the last record returns -1 with error 4.
TEST_F(OpenViewTest, ReadsEveryRecordInBlocksThenEndOfFile) {
    std::vector<std::string> got;
    int32_t result = 0;
    for (std::string record = Next(&result); result > 0; record = Next(&result))
        got.push_back(record);
    EXPECT_EQ(got, (std::vector<std::string>{"rec1", "rec2", "rec3", "rec4", "rec5"}));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ORK_geterrno(h_), 4);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"3|100|ReadBlock$|#10240", "3|100|ReadBlock$|#10240",
                                                  "3|100|ReadBlock$|#10240"}));
    // Mode 1 gives the current record again; a null buffer its length; a
    // short one -2.
    ASSERT_EQ(ORK_seek(h_, "rec2", 4, 1), 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"3|100|ReadFirst$|rec2|#0"});
    char small[2];
    EXPECT_EQ(ORK_ExtReadDirect(h_, small, sizeof small, 1, 0, 0), -2);
    EXPECT_EQ(ORK_ExtReadDirect(h_, nullptr, 0, 1, 0, 0), 4);
    EXPECT_EQ(Next(&result), "rec3");
    // Positions number the records of the held block.
    EXPECT_EQ(ORK_setpos(h_, 0), -1);
    EXPECT_EQ(Next(&result), "rec4");
    EXPECT_EQ(ORK_setpos(h_, 1), 0);
    char buffer[8] = {};
    EXPECT_EQ(ORK_ExtReadDirect(h_, buffer, sizeof buffer, 1, 0, 0), 4);
    EXPECT_EQ(std::string(buffer), "rec3");
    EXPECT_EQ(ORK_setpos(h_, 9), -1);
    EXPECT_EQ(ORK_geterrno(h_), 32);
}

// The runtime logs this condition as field 2, operator 1, value "rec4", and serves only rec4. The
// second read returns -4. Index -1 with no condition sends ClearRestrict, and index 50 is refused
// with error 7.
TEST_F(OpenViewTest, RestrictedReadsGoToTheRuntime) {
    ORK_RESTRICTION condition{2, 0, 0, ORK_OP_EQUAL | ORK_OP_NUMERIC, 0, 4, 0, "rec4"};
    ASSERT_EQ(ORK_PutRestrictInfo(h_, 0, &condition), 0);
    char buffer[16] = {}, key[8] = {};
    int32_t keyLength = 7;
    EXPECT_EQ(ORK_RestrictedRead(h_, buffer, sizeof buffer, 2, key, &keyLength, "zz", 2, ORK_RESTRICT_APPLY), 4);
    EXPECT_EQ(std::string(buffer), "rec4");
    EXPECT_EQ(keyLength, 0);
    EXPECT_EQ(ORK_RestrictedRead(h_, buffer, sizeof buffer, 2, key, &keyLength, "zz", 2, ORK_RESTRICT_APPLY), -4);
    ASSERT_EQ(ORK_PutRestrictInfo(h_, -1, nullptr), 0);
    EXPECT_EQ(ORK_PutRestrictInfo(h_, 50, &condition), -1);
    EXPECT_EQ(ORK_geterrno(h_), 7);
    const std::vector<std::string> log = TakeLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "3|100|Restrict|#2|#1|rec4");
    EXPECT_EQ(log.back(), "3|100|ClearRestrict");
}

// Index 1 into a 3-byte buffer returns 3 bytes, cut from "entry1". Indexes -1 and 3 fail with
// error 3. GetKey gives "key0" before any read. Write and remove are refused with error 5, read
// mode 3 with 17, and a negative position with 32.
TEST_F(OpenViewTest, DictionaryKeysAndRefusedOperations) {
    char buffer[16] = {};
    EXPECT_EQ(ORK_dict(h_, 0, buffer, sizeof buffer), 1);
    EXPECT_EQ(ORK_dict(h_, 1, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "ent");
    EXPECT_EQ(ORK_dict(h_, -1, buffer, sizeof buffer), -1);
    EXPECT_EQ(ORK_geterrno(h_), 3);
    EXPECT_EQ(ORK_dict(h_, 3, buffer, sizeof buffer), -1);
    EXPECT_EQ(ORK_geterrno(h_), 3);
    EXPECT_EQ(ORK_GetKey(h_, buffer, sizeof buffer, 1), 4);
    EXPECT_EQ(std::string(buffer), "key0");
    EXPECT_EQ(ORK_write(h_, "x", 1, "k", 1), -1);
    EXPECT_EQ(ORK_geterrno(h_), 5);
    EXPECT_EQ(ORK_remove(h_, "k", 1), -1);
    EXPECT_EQ(ORK_geterrno(h_), 5);
    EXPECT_EQ(ORK_ExtReadDirect(h_, buffer, sizeof buffer, 3, 0, 0), -1);
    EXPECT_EQ(ORK_geterrno(h_), 17);
    EXPECT_EQ(ORK_ExtReadDirect(h_, buffer, sizeof buffer, 2, -1, 0), -1);
    EXPECT_EQ(ORK_geterrno(h_), 32);
}

// A refused method gives 17 for every call tried here, and empty text gives 3. Block lengths
// beyond the block ("lying") give 41, and so does a negative stated length ("badlength").
TEST_F(OpenViewTest, RuntimeFailuresDuringOperationsGiveTheirErrors) {
    char buffer[64] = {};
    struct Case {
        const char *fail;
        int32_t (*call)(ORK_HANDLE, char *, int32_t);
        int32_t error;
    } cases[] = {
        {"method", [](ORK_HANDLE h, char *b, int32_t n) { return ORK_ExtReadDirect(h, b, n, 2, 0, 0); }, 17},
        {"method", [](ORK_HANDLE h, char *, int32_t) { return ORK_seek(h, "rec1", 4, 1); }, 17},
        {"method", [](ORK_HANDLE h, char *b, int32_t n) { return ORK_GetKey(h, b, n, 1); }, 17},
        {"method", [](ORK_HANDLE h, char *, int32_t) { return ORK_PutRestrictInfo(h, -1, nullptr); }, 17},
        {"empty", [](ORK_HANDLE h, char *, int32_t) { return ORK_seek(h, "rec1", 4, 1); }, 3},
        {"empty", [](ORK_HANDLE h, char *b, int32_t n) { return ORK_GetKey(h, b, n, 1); }, 3},
        {"empty", [](ORK_HANDLE h, char *b, int32_t n) { return ORK_dict(h, 1, b, n); }, 3},
        {"lying", [](ORK_HANDLE h, char *b, int32_t n) { return ORK_ExtReadDirect(h, b, n, 2, 0, 0); }, 41},
        {"badlength", [](ORK_HANDLE h, char *b, int32_t n) { return ORK_GetKey(h, b, n, 1); }, 41},
    };
    for (const Case &c : cases) {
        SetVariable("ORX_VIEWS_TEST_FAIL", c.fail);
        EXPECT_EQ(c.call(h_, buffer, sizeof buffer), -1) << c.fail;
        EXPECT_EQ(ORK_geterrno(h_), c.error) << c.fail;
    }
    // A text longer than its stated length is taken at that length.
    SetVariable("ORX_VIEWS_TEST_FAIL", "longtext");
    EXPECT_EQ(ORK_GetKey(h_, buffer, sizeof buffer, 1), 3);
    EXPECT_EQ(std::string(buffer), "key");
}

// Each view has 30 records served in blocks of three. "slow" makes every ReadBlock$ sleep 5 ms and
// log "overlap" if another command is inside; an empty finding means the driver let only one
// thread into the runtime at a time.
TEST_F(ViewsTest, TwoThreadsReadTwoViewsOneRuntimeCallAtATime) {
    const std::string folder = RuntimeFolder("rt");
    ORSetEnvMode(env_, ORK_ENV_TEXT_8, reinterpret_cast<intptr_t>(folder.c_str()));
    SetVariable("ORX_VIEWS_TEST_RECORDS", "30");
    const ORK_HANDLE views[2] = {Open("orders@ACME/jo"), Open("stock@ACME/al")};
    ASSERT_GT(views[0], 0);
    ASSERT_GT(views[1], 0);
    SetVariable("ORX_VIEWS_TEST_FAIL", "slow");
    std::atomic<int> read[2] = {{0}, {0}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            char buffer[16];
            while (ORK_ExtReadDirect(views[t], buffer, sizeof buffer, 2, 0, 0) > 0)
                ++read[t];
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(read[0].load(), 30);
    EXPECT_EQ(read[1].load(), 30);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::find(log.begin(), log.end(), "overlap"), log.end());
    ORK_close(views[0]);
    ORK_close(views[1]);
}

// The section counts entries per thread: its owner enters again without waiting, and another
// thread waits until the owner has left as often as it entered.
TEST(ViewsSectionTest, TheThreadInsidePassesAgainOthersWait) {
    ViewsSection &section = TheViewsSection();
    section.Enter();
    section.Enter(); // the same thread: not blocked
    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Enter();
        entered = true;
        section.Leave();
    });
    section.Leave();
    // The sleep gives the other thread time to enter if it could; one entry is still held, so it
    // must not have.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()); // still inside once
    section.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

} // namespace
} // namespace orx::test
