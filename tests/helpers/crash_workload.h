// The work of the killed writer, drawn from a seed: commits of one insert,
// update or removal, or of several inside a transaction, now and then a
// transaction that is rolled back. The writer runs it against a copy of the
// altkeys fixture; the test draws the same commits again to know what the
// file must hold after the last commit the writer reported.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace orx::test {

struct CrashStep {
    enum Kind { Insert, Update, Remove } kind;
    std::string key; // the whole 5-byte primary key area
    std::string data;
};

struct CrashCommit {
    std::vector<CrashStep> steps;
    bool transaction = false;
    bool rolledBack = false; // a transaction that ends in a rollback changes nothing
};

class CrashWorkload {
  public:
    explicit CrashWorkload(uint32_t seed) : random_(seed) {}

    CrashCommit Next() {
        CrashCommit commit;
        const uint32_t shape = Draw(20);
        commit.transaction = shape < 5;
        commit.rolledBack = shape == 0;
        const int steps = commit.transaction ? 2 + static_cast<int>(Draw(5)) : 1;
        std::map<std::string, bool> live = live_; // as the commit's own steps leave it
        for (int i = 0; i < steps; ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "W%04u", Draw(kKeys));
            CrashStep step{CrashStep::Insert, key, Data(key)};
            if (live.count(key))
                step.kind = Draw(3) == 0 ? CrashStep::Remove : CrashStep::Update;
            if (step.kind == CrashStep::Remove)
                live.erase(key);
            else
                live[key] = true;
            commit.steps.push_back(step);
        }
        if (!commit.rolledBack)
            live_ = live;
        return commit;
    }

    // What a commit does to the records (key area and data, as a read gives them).
    static void Apply(const CrashCommit &commit, std::map<std::string, std::string> &records) {
        if (commit.rolledBack)
            return;
        for (const CrashStep &step : commit.steps) {
            if (step.kind == CrashStep::Remove)
                records.erase(step.key);
            else
                records[step.key] = step.key + step.data;
        }
    }

  private:
    static constexpr uint32_t kKeys = 600;

    uint32_t Draw(uint32_t below) { return static_cast<uint32_t>(random_() % below); }

    // Field 1 (unique key 1) names the record, field 2 (key 2) repeats among
    // records, field 3 (key 3, left out when blank) is sometimes long enough
    // for the record to take several pieces.
    std::string Data(const std::string &key) {
        std::string data = "n" + key.substr(1) + ";C" + std::to_string(Draw(10)) + ";";
        const uint32_t tail = Draw(8);
        if (tail == 0)
            data += "    ";
        else if (tail == 1)
            data += std::string(150 + Draw(300), static_cast<char>('a' + Draw(26)));
        else
            data += std::string(1 + Draw(6), static_cast<char>('a' + Draw(26)));
        return data;
    }

    std::mt19937 random_;
    std::map<std::string, bool> live_;
};

} // namespace orx::test
