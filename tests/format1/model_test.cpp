// Random inserts, updates and removes in format-1 files of each storage model
// and block size, held against an in-memory model of the records. Every
// thousand operations the file must read back in each key's order as the
// model predicts, count the same records and pass the engine's consistency
// walk; at the end the independent verifier must find the file clean.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace orx::test {
namespace {

constexpr int kAreaLength = 12; // the primary key area
constexpr int kMaxData = 100;
constexpr int kCodeLength = 6;  // the unique alternate key: data bytes 0..5
constexpr int kGroupLength = 4; // the shared alternate key: data bytes 6..9
constexpr int kCodes = 200000;  // random codes collide now and then
constexpr int kGroups = 300;    // tens of records share a group
constexpr int kCheckEvery = 1000;
constexpr int32_t kErrNotFound = 3, kErrEnd = 4, kErrDuplicate = 26;

struct Case {
    const char *name;
    bool blockModel;
    bool compressed;
    int blockSizeCode; // the block size is (code + 1) KiB
    int fillPercent;
    bool groupDescending; // the order of the shared key
    bool fastRead;        // scans step within cached leaves
    unsigned seed;
};

const Case kCases[] = {
    {"Slot1K", false, false, 0, 0, false, false, 101},
    {"Slot32K", false, false, 31, 0, true, true, 102},
    {"Block1K", true, false, 0, 0, true, false, 103},
    {"Block32K", true, false, 31, 20, false, true, 104},
    {"Compressed1K", true, true, 0, 20, false, true, 105},
    {"Compressed32K", true, true, 31, 0, true, false, 106},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// The sanitizer and wine runs take fewer operations: the same code paths at a
// fraction of the time.
int Operations() {
    const char *text = std::getenv("ORXIO_MODEL_OPERATIONS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<int>(n) : 100000;
}

std::string CodeOf(const std::string &data) { return data.substr(0, kCodeLength); }
std::string GroupOf(const std::string &data) { return data.substr(kCodeLength, kGroupLength); }

// A record as a read returns it: the key padded to the area, then the data.
std::string Image(const std::string &key, const std::string &data) {
    return key + std::string(kAreaLength - key.size(), '\0') + data;
}

std::string Printable(const std::string &bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char escaped[8];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

// The records the file should hold and what the alternate keys make of them.
class Model {
  public:
    const std::map<std::string, std::string> &records() const { return records_; }
    const std::map<std::string, std::string> &byCode() const { return byCode_; }
    const std::map<std::string, std::set<std::string>> &byGroup() const { return byGroup_; }
    bool Has(const std::string &key) const { return records_.count(key) != 0; }
    const std::string &DataOf(const std::string &key) const { return records_.at(key); }

    // The key of the record that holds a code, or "".
    std::string CodeOwner(const std::string &code) const {
        auto found = byCode_.find(code);
        return found == byCode_.end() ? std::string() : found->second;
    }

    void Put(const std::string &key, const std::string &data) {
        if (Has(key))
            Erase(key);
        records_[key] = data;
        byCode_[CodeOf(data)] = key;
        byGroup_[GroupOf(data)].insert(key);
        where_[key] = keys_.size();
        keys_.push_back(key);
    }

    void Erase(const std::string &key) {
        const std::string data = records_.at(key);
        records_.erase(key);
        byCode_.erase(CodeOf(data));
        std::set<std::string> &group = byGroup_[GroupOf(data)];
        group.erase(key);
        if (group.empty())
            byGroup_.erase(GroupOf(data));
        const size_t at = where_.at(key);
        where_[keys_.back()] = at;
        keys_[at] = keys_.back();
        keys_.pop_back();
        where_.erase(key);
    }

    std::string Pick(std::mt19937 &rng) const {
        return keys_[std::uniform_int_distribution<size_t>(0, keys_.size() - 1)(rng)];
    }

  private:
    std::map<std::string, std::string> records_;              // primary key -> data
    std::map<std::string, std::string> byCode_;               // code -> primary key
    std::map<std::string, std::set<std::string>> byGroup_;    // group -> primary keys
    std::vector<std::string> keys_;                           // for random picks
    std::unordered_map<std::string, size_t> where_;           // key -> index in keys_
};

struct Read {
    std::string image;
    uint32_t address;
};

class Format1Model : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        const Case &c = GetParam();
        f1::FilePlan description;
        description.blockModel = c.blockModel;
        description.compressed = c.compressed;
        description.blockSizeCode = c.blockSizeCode;
        description.fillPercent = c.fillPercent;
        description.maxDataLength = kMaxData;
        description.primaryKeyLength = kAreaLength;
        description.segments = {{0, 0xFF, 0, kAreaLength},
                                {1, 0, 0, kCodeLength, false, 0x0001},
                                {2, 0, kCodeLength, kGroupLength, c.groupDescending}};
        path = dir.File("model.dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, description));
        env = ORK_AllocEnv();
        ASSERT_NE(ORK_MODE_REFUSED, ORSetEnvMode(env, 2, c.fastRead ? 1 : 0));
        int32_t error = 0;
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << "error " << error;
        rng.seed(c.seed);
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    std::string At() const {
        return " at operation " + std::to_string(operation) + " (seed " + std::to_string(GetParam().seed) + ")";
    }

    // Keys of 4 to 12 bytes, none zero: the area read back pads with zeros.
    std::string NewKey() {
        std::string key(static_cast<size_t>(Uniform(4, kAreaLength)), '\0');
        for (char &c : key)
            c = static_cast<char>(Uniform(1, 255));
        return key;
    }

    std::string NewCode() {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", Uniform(0, kCodes - 1));
        return text;
    }

    // Record lengths vary so that rewrites change size; two thirds of the
    // records compress well, a third barely at all.
    std::string NewData(const std::string &code) {
        char group[16];
        std::snprintf(group, sizeof group, "%04d", Uniform(0, kGroups - 1));
        std::string data = code + group;
        const size_t rest = static_cast<size_t>(Uniform(0, kMaxData - kCodeLength - kGroupLength));
        switch (Uniform(0, 2)) {
        case 0:
            data.append(rest, static_cast<char>(Uniform(0, 255)));
            break;
        case 1:
            while (data.size() < kCodeLength + kGroupLength + rest)
                data += "record text ";
            data.resize(kCodeLength + kGroupLength + rest);
            break;
        default:
            for (size_t i = 0; i < rest; ++i)
                data += static_cast<char>(Uniform(0, 255));
        }
        return data;
    }

    // The record a value finds through a key (1 the primary key), as read.
    std::string Lookup(int keyNumber, const std::string &value) {
        char buffer[kAreaLength + kMaxData + 16];
        if (ORK_seek(h, value.data(), static_cast<int32_t>(value.size()), keyNumber) != 0)
            return "<not found: error " + std::to_string(ORK_geterrno(h)) + ">";
        const int32_t n = ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
        return n < 0 ? "<read error " + std::to_string(ORK_geterrno(h)) + ">" : std::string(buffer, n);
    }

    // A call's outcome (0 or the error number) against the model's. A refused
    // call leaves the count and the record it names as they were.
    void Expect(const char *what, const std::string &key, int32_t expected, int32_t result) {
        const int32_t outcome = result == 0 ? 0 : ORK_geterrno(h);
        EXPECT_EQ(expected, outcome) << what << " of " << Printable(key) << At();
        if (expected == 0)
            return;
        EXPECT_EQ(-1, result) << what << " of " << Printable(key) << At();
        EXPECT_EQ(static_cast<intptr_t>(model.records().size()), ORGetEnvMode(h, -4)) << "after the refused " << what << At();
        if (model.Has(key))
            ExpectUnchanged(key, 1, key, what);
    }

    // A record the model has, found through a value of one of its keys.
    void ExpectUnchanged(const std::string &key, int keyNumber, const std::string &value, const char *refused) {
        EXPECT_EQ(Printable(Image(key, model.DataOf(key))), Printable(Lookup(keyNumber, value)))
            << "key " << keyNumber << " after the refused " << refused << At();
    }

    void Insert(const std::string &key, const std::string &data) {
        const std::string owner = model.CodeOwner(CodeOf(data));
        const bool refused = model.Has(key) || !owner.empty();
        Expect("insert", key, refused ? kErrDuplicate : 0,
               ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), static_cast<int32_t>(key.size())));
        if (!owner.empty())
            ExpectUnchanged(owner, 2, CodeOf(data), "insert");
        if (!refused)
            model.Put(key, data);
    }

    // A new group and mostly a new code; keeping the record's own code is no
    // duplicate, taking another record's is.
    void Update(const std::string &key, const std::string &code) {
        const std::string data = NewData(code);
        const std::string owner = model.CodeOwner(code);
        const bool refused = !model.Has(key) || (!owner.empty() && owner != key);
        Expect("update", key, !model.Has(key) ? kErrNotFound : refused ? kErrDuplicate : 0,
               ORK_update(h, data.data(), static_cast<int32_t>(data.size()), key.data(), static_cast<int32_t>(key.size())));
        if (!owner.empty() && owner != key)
            ExpectUnchanged(owner, 2, code, "update");
        if (!refused)
            model.Put(key, data);
    }

    void Remove(const std::string &key) {
        const bool present = model.Has(key);
        Expect("remove", key, present ? 0 : kErrNotFound, ORK_remove(h, key.data(), static_cast<int32_t>(key.size())));
        if (present)
            model.Erase(key);
    }

    // Calls that must be refused: duplicates of the primary key or of a code,
    // and updates or removes of keys no record has.
    void Refused() {
        const std::string other = model.Pick(rng);
        switch (Uniform(0, 4)) {
        case 0:
            return Insert(other, NewData(NewCode()));
        case 1:
            return Insert(NewKey(), NewData(CodeOf(model.DataOf(other))));
        case 2:
            return Update(model.Pick(rng), CodeOf(model.DataOf(other))); // refused unless it picked the same record
        case 3:
            return Update(NewKey(), NewCode());
        default:
            return Remove(NewKey());
        }
    }

    // The file grows to some ten thousand records, churns, then shrinks, so
    // that nodes split and merge and trees gain and lose levels.
    void Step(int operations) {
        int insert = 20, update = 30; // removes take the rest
        if (operation < operations * 2 / 5)
            insert = 55, update = 25;
        else if (operation < operations * 7 / 10)
            insert = 34, update = 33;
        const int roll = Uniform(0, 99);
        if (model.records().empty() || roll < insert) {
            Insert(NewKey(), NewData(NewCode()));
        } else if (roll < insert + 5) {
            Refused();
        } else if (roll < insert + update) {
            const std::string key = model.Pick(rng);
            Update(key, Uniform(0, 4) == 0 ? CodeOf(model.DataOf(key)) : NewCode());
        } else {
            Remove(model.Pick(rng));
        }
    }

    // Every record through one key (1 the primary key), with its address.
    std::vector<Read> Scan(int keyNumber) {
        std::vector<Read> reads;
        char buffer[kAreaLength + kMaxData + 16];
        ORK_seek(h, "", 0, keyNumber);
        for (int32_t n; (n = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0;)
            reads.push_back({std::string(buffer, n), static_cast<uint32_t>(ORK_getpos(h))});
        EXPECT_EQ(kErrEnd, ORK_geterrno(h)) << "the scan of key " << keyNumber << " stopped after " << reads.size()
                                            << " records" << At();
        return reads;
    }

    void ExpectOrder(const char *order, const std::vector<std::string> &expected, const std::vector<Read> &reads) {
        size_t i = 0;
        while (i < expected.size() && i < reads.size() && expected[i] == reads[i].image)
            ++i;
        if (i == expected.size() && i == reads.size())
            return;
        ADD_FAILURE() << "in " << order << " order the file reads " << reads.size() << " records, the model has "
                      << expected.size() << "; record " << i << " reads "
                      << (i < reads.size() ? Printable(reads[i].image) : "(the end)") << ", the model has "
                      << (i < expected.size() ? Printable(expected[i]) : "(the end)") << At();
    }

    // Records of equal groups come in the order of their addresses, which the
    // entries carry behind the value; the model knows no addresses, so it
    // checks the set of records per group and that the addresses rise.
    void ExpectGroupOrder() {
        const std::vector<Read> reads = Scan(3);
        size_t at = 0;
        auto group = [&](const std::string &value, const std::set<std::string> &keys) {
            std::set<std::string> expected, found;
            for (const std::string &key : keys)
                expected.insert(Image(key, model.DataOf(key)));
            for (size_t i = at; i < at + keys.size() && i < reads.size(); ++i) {
                found.insert(reads[i].image);
                if (i > at && reads[i].address <= reads[i - 1].address)
                    ADD_FAILURE() << "group " << value << ": address " << reads[i].address << " after "
                                  << reads[i - 1].address << At();
            }
            at += keys.size();
            if (found != expected)
                ADD_FAILURE() << "group " << value << " reads " << found.size() << " records unlike the model's "
                              << keys.size() << " before record " << at << " of the shared key" << At();
        };
        if (GetParam().groupDescending) {
            for (auto it = model.byGroup().rbegin(); it != model.byGroup().rend() && !HasFailure(); ++it)
                group(it->first, it->second);
        } else {
            for (auto it = model.byGroup().begin(); it != model.byGroup().end() && !HasFailure(); ++it)
                group(it->first, it->second);
        }
        EXPECT_EQ(at, reads.size()) << "records read through the shared key" << At();
    }

    void CompareWithModel() {
        std::vector<std::string> expected;
        for (const auto &[key, data] : model.records())
            expected.push_back(Image(key, data));
        ExpectOrder("primary key", expected, Scan(1));
        expected.clear();
        for (const auto &[code, key] : model.byCode())
            expected.push_back(Image(key, model.DataOf(key)));
        ExpectOrder("unique code", expected, Scan(2));
        ExpectGroupOrder();
        EXPECT_EQ(static_cast<intptr_t>(model.records().size()), ORGetEnvMode(h, -4)) << "the record count" << At();
        const std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front() << At();
    }

    TempDir dir;
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
    std::mt19937 rng;
    Model model;
    int operation = 0;
};

TEST_P(Format1Model, RandomWritesAgreeWithTheModel) {
    const int operations = Operations();
    for (operation = 1; operation <= operations && !HasFailure(); ++operation) {
        Step(operations);
        if (operation % kCheckEvery == 0 && !HasFailure())
            CompareWithModel();
    }
    ASSERT_EQ(0, ORK_close(h));
    EXPECT_EQ("clean", VerifyFormat1(path));
    // Everything the cache held reached the file.
    h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    CompareWithModel();
}

INSTANTIATE_TEST_SUITE_P(Layouts, Format1Model, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orx::test
