// A format-2 writer killed at any moment, between commits or between any two
// writes of a commit, leaves a file that opens, checks and verifies clean,
// takes the next write, and holds exactly the records of the last commit the
// writer reported, or of that commit and the one in flight: never a mix.
#include "helpers/child_process.h"
#include "helpers/crash_workload.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format2/face.h"

#include <orxio/orxio.h>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace orx::test {
namespace {

constexpr int kCommits = 300;

// The sanitizer and wine runs take fewer trials (ORXIO_CRASH_TRIALS).
int Trials() {
    const char *text = std::getenv("ORXIO_CRASH_TRIALS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<int>(n) : 120;
}

void SetVariable(const char *name, long value) {
    const std::string text = std::to_string(value);
#ifdef _WIN32
    _putenv_s(name, text.c_str());
#else
    setenv(name, text.c_str(), 1);
#endif
}

struct WriterRun {
    int reported = 0;  // the last commit the writer said had returned
    long writes = -1;  // the writes of a run that ended by itself
};

// Runs the writer; stopAt and killAfter 0 let it run to the end.
WriterRun RunWriter(const std::string &path, uint32_t seed, long stopAt, long killAfter) {
    SetVariable("ORXIO_TEST_STOP_AT_WRITE", stopAt);
    SetVariable("ORXIO_TEST_KILL_AFTER_US", killAfter);
    std::string command =
        HelperCommand("killed_writer") + " " + path + " " + std::to_string(seed) + " " + std::to_string(kCommits);
#ifndef _WIN32
    command = "exec " + command; // the shell would report the kill on the test's output
#endif
    WriterRun run;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe)) {
            if (line[0] == 'C')
                run.reported = std::atoi(line + 2);
            else if (line[0] == 'D')
                run.writes = std::atol(line + 2);
        }
        pclose(pipe);
    }
    SetVariable("ORXIO_TEST_STOP_AT_WRITE", 0);
    SetVariable("ORXIO_TEST_KILL_AFTER_US", 0);
    return run;
}

// Every record in key 0's order; the backward read must give the same.
std::vector<std::string> ReadRecords(ORK_HANDLE h) {
    std::vector<std::string> records;
    std::vector<char> buffer(4096);
    ORK_seek(h, "", 0, 1); // stands on the first record
    for (int32_t n, mode = ORK_READ_SAME; (n = ORK_read(h, buffer.data(), 4096, mode)) >= 0; mode = ORK_READ_NEXT)
        records.emplace_back(buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(4, ORK_geterrno(h));
    ORK_seek(h, "\xFF\xFF\xFF\xFF\xFF", 5, 1);
    std::vector<std::string> backwards;
    for (int32_t n; (n = ORK_read(h, buffer.data(), 4096, ORK_READ_PREVIOUS)) >= 0;)
        backwards.emplace(backwards.begin(), buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(records, backwards) << "read backwards";
    return records;
}

std::vector<std::string> Values(const std::map<std::string, std::string> &records) {
    std::vector<std::string> values;
    for (auto &entry : records)
        values.push_back(entry.second);
    return values;
}

class Format2KilledWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture = FileContents(TestDataDir() + "/fixtures/format2/altkeys.dat");
        const std::string path = dir.Write("start.dat", fixture);
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        for (const std::string &record : ReadRecords(h))
            start[record.substr(0, 5)] = record;
        ORK_DeAllocEnv(env);
    }

    // The records after each commit of the seed's workload (index 0: none yet).
    std::vector<std::vector<std::string>> States(uint32_t seed) {
        CrashWorkload workload(seed);
        std::map<std::string, std::string> records = start;
        std::vector<std::vector<std::string>> states{Values(records)};
        for (int n = 1; n <= kCommits; ++n) {
            CrashWorkload::Apply(workload.Next(), records);
            states.push_back(Values(records));
        }
        return states;
    }

    // What a killed run left: the file opens and checks clean, holds the
    // reported commit or the next, takes a write and verifies clean.
    void Check(const std::string &path, uint32_t seed, const WriterRun &run) {
        ORK_ENV env = ORK_AllocEnv();
        int32_t error = 0;
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << "open failed with " << error;
        std::vector<std::string> problems;
        EXPECT_EQ(0, f2::CheckFormat2File(h, problems));
        EXPECT_EQ(std::vector<std::string>{}, problems);
        const std::vector<std::string> records = ReadRecords(h);
        const auto states = States(seed);
        const bool reported = records == states[size_t(run.reported)];
        const bool inFlight = run.reported < kCommits && records == states[size_t(run.reported) + 1];
        EXPECT_TRUE(reported || inFlight) << "after commit " << run.reported << ": " << records.size()
                                          << " records, neither that commit's nor the next";
        EXPECT_EQ(0, ORK_insert(h, "nZ;C1;after", 11, "Z9999", 5)) << ORK_geterrno(h);
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat2(path));
    }

    TempDir dir;
    std::string fixture;
    std::map<std::string, std::string> start;
};

TEST_F(Format2KilledWriter, EveryKillLeavesTheLastCommitOrTheNext) {
    // A run to the end tells how many writes and how long the work takes.
    const auto begun = std::chrono::steady_clock::now();
    const WriterRun whole = RunWriter(dir.Write("whole.dat", fixture), 0, 0, 0);
    const long duration =
        long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count());
    ASSERT_EQ(kCommits, whole.reported);
    ASSERT_GT(whole.writes, kCommits);
    Check(dir.File("whole.dat"), 0, whole);

    // Half the trials stop the writer before a write drawn from the whole
    // run's, the others kill it at a moment drawn from its duration.
    std::mt19937 random(20261213);
    int insideCommits = 0, cutShort = 0;
    for (int trial = 1; trial <= Trials() && !HasFailure(); ++trial) {
        const std::string path = dir.Write("trial.dat", fixture);
        const bool atWrite = trial % 2 == 0;
        const long moment = 1 + long(random() % uint32_t(atWrite ? whole.writes : duration));
        SCOPED_TRACE("trial " + std::to_string(trial) + (atWrite ? ", stopped before write " : ", killed after us ") +
                     std::to_string(moment));
        const WriterRun run = RunWriter(path, uint32_t(trial), atWrite ? moment : 0, atWrite ? 0 : moment);
        insideCommits += run.writes < 0 && atWrite;
        cutShort += run.writes < 0;
        Check(path, uint32_t(trial), run);
    }
    std::printf("%d trials, %d killed before the end, %d of them between two writes of a commit\n", Trials(),
                cutShort, insideCommits);
}

} // namespace
} // namespace orx::test
