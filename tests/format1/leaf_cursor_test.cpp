// Sequential reads go on from the leaf they stand on without searching again,
// in both formats: a change another handle or another opener of the file
// makes in that very leaf between two reads must still show in the next one,
// and so must a change taken back by a rollback.
#include "helpers/fault_io.h"
#include "helpers/made_file.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orx::test {
namespace {

constexpr int kRecords = 100; // keys K0000, K0002, ... K0198: one leaf
constexpr int kKeyLength = 8;

std::string Key(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "K%07d", n);
    return text;
}

// SlotKeepingLocks is the slot model in an environment that keeps header
// locks between calls: another opener then waits for the release thread to
// write, and the reader must not trust what it read before once the header
// has gone. SlotWithoutView is the same with mapped views turned off, the
// way a platform without them reads: records stored side by side are read
// ahead, many in one system read, while the header is held.
enum class Model { Slot, SlotKeepingLocks, SlotWithoutView, Block, Format2 };
constexpr Model kModels[] = {Model::Slot, Model::SlotKeepingLocks, Model::SlotWithoutView, Model::Block,
                             Model::Format2};

const char *NameOf(Model model) {
    switch (model) {
    case Model::Slot:
        return "slot model";
    case Model::SlotKeepingLocks:
        return "slot model keeping header locks";
    case Model::SlotWithoutView:
        return "slot model keeping header locks, without a view";
    case Model::Block:
        return "block model";
    default:
        return "format 2";
    }
}

// Views off for the models that ask for it.
struct ReadPath {
    explicit ReadPath(Model model) {
        if (model == Model::SlotWithoutView)
            counted.emplace();
    }
    std::optional<CountedReads> counted;
};

// 4 KiB blocks: every record's entry in one leaf.
MadeFile MakeFile(const TempDir &dir, Model model) {
    if (model == Model::Format2) {
        f2::FilePlan description;
        description.maxDataLength = 40;
        description.primaryKeyLength = kKeyLength;
        description.keys = {{0, {{0xFFFF, 0, kKeyLength}}}};
        return MakeAndOpen(dir, "f.dat", description);
    }
    f1::FilePlan description;
    description.blockModel = description.compressed = model == Model::Block;
    description.blockSizeCode = 3;
    description.maxDataLength = 40;
    description.primaryKeyLength = kKeyLength;
    description.segments = {{0, 0xFF, 0, kKeyLength}};
    MadeFile made = MakeAndOpen(dir, "f.dat", description);
    const bool keepsLocks = model == Model::SlotKeepingLocks || model == Model::SlotWithoutView;
    if (keepsLocks && made.h > 0) { // the mode counts from the open on
        ORK_close(made.h);
        ORSetEnvMode(made.env, 1, 1);
        made.h = ORK_OpenExt(made.env, made.path.c_str(), nullptr, 0, 0, nullptr);
    }
    return made;
}


// The key of the record a read returns, or "error N".
std::string ReadKey(ORK_HANDLE h, int32_t mode) {
    char buffer[64];
    const int32_t n = ORK_read(h, buffer, sizeof buffer, mode);
    return n < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer, kKeyLength);
}

// The first record's key: a seek of the empty key places the next read on it
// in format 1 and makes it the current record in format 2.
std::string ReadFirstKey(ORK_HANDLE h, Model model) {
    ORK_seek(h, "", 0, 1);
    return ReadKey(h, model == Model::Format2 ? ORK_READ_SAME : ORK_READ_NEXT);
}

int32_t Insert(ORK_HANDLE h, int n) {
    const std::string key = Key(n), data = "data of " + key;
    return ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), kKeyLength);
}

enum class Writer {
    OtherHandle,
    OtherOpener,
    OtherOpenerInTransaction,
    OtherHandleInTransaction,
    OtherHandleRolledBack, // the change is made in a transaction and taken back
};
enum class Change { InsertAhead, RemoveNext, RemoveBehind };

struct Case {
    Writer writer;
    Change change;
    const char *next, *previous; // what the reads after the change return
    int rest;                    // records read forwards after those two
};

TEST(LeafCursor, ChangesInTheLeafShowInTheNextStep) {
    const Case cases[] = {
        {Writer::OtherHandle, Change::InsertAhead, "K0000019", "K0000018", 91},
        {Writer::OtherHandle, Change::RemoveNext, "K0000022", "K0000018", 89},
        {Writer::OtherHandle, Change::RemoveBehind, "K0000020", "K0000016", 90},
        {Writer::OtherOpener, Change::InsertAhead, "K0000019", "K0000018", 91},
        {Writer::OtherOpener, Change::RemoveNext, "K0000022", "K0000018", 89},
        {Writer::OtherOpener, Change::RemoveBehind, "K0000020", "K0000016", 90},
        {Writer::OtherOpenerInTransaction, Change::InsertAhead, "K0000019", "K0000018", 91},
        {Writer::OtherOpenerInTransaction, Change::RemoveNext, "K0000022", "K0000018", 89},
        // A rollback puts the environment's handles before the first record.
        {Writer::OtherHandleRolledBack, Change::InsertAhead, "K0000000", "error 4", 99},
        {Writer::OtherHandleRolledBack, Change::RemoveNext, "K0000000", "error 4", 99},
    };
    for (Model model : kModels)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(NameOf(model)) + ", writer " + std::to_string(int(c.writer)) + ", change " +
                         std::to_string(int(c.change)));
            ReadPath path(model);
            TempDir dir;
            MadeFile made = MakeFile(dir, model);
            ASSERT_GT(made.h, 0);
            for (int n = 0; n < 2 * kRecords; n += 2)
                ASSERT_EQ(0, Insert(made.h, n));

            const bool sameEnv = c.writer == Writer::OtherHandle || c.writer == Writer::OtherHandleRolledBack;
            const bool inTransaction = c.writer != Writer::OtherHandle && c.writer != Writer::OtherOpener;
            ORK_ENV otherEnv = sameEnv ? made.env : ORK_AllocEnv();
            ORK_HANDLE other = ORK_OpenExt(otherEnv, made.path.c_str(), nullptr, 0, 0, nullptr);
            ASSERT_GT(other, 0);

            ASSERT_EQ(Key(0), ReadFirstKey(made.h, model));
            for (int n = 2; n <= 18; n += 2)
                ASSERT_EQ(Key(n), ReadKey(made.h, ORK_READ_NEXT));
            ASSERT_EQ(Key(20), ReadKey(made.h, ORK_READ_NEXT));
            ASSERT_EQ(Key(18), ReadKey(made.h, ORK_READ_PREVIOUS)); // steps both ways from here

            if (inTransaction) {
                ASSERT_EQ(0, ORK_BeginTX(otherEnv));
            }
            switch (c.change) {
            case Change::InsertAhead:
                ASSERT_EQ(0, Insert(other, 19));
                break;
            case Change::RemoveNext:
                ASSERT_EQ(0, ORK_remove(other, Key(20).data(), kKeyLength));
                break;
            case Change::RemoveBehind:
                // The record the reader stands on goes: it goes on from its key.
                ASSERT_EQ(0, ORK_remove(other, Key(18).data(), kKeyLength));
                break;
            }
            if (c.writer == Writer::OtherHandleRolledBack) {
                // The reader's own environment: its steps see the change
                // until the rollback takes it back.
                ASSERT_EQ(c.change == Change::InsertAhead ? Key(19) : Key(22), ReadKey(made.h, ORK_READ_NEXT));
                ASSERT_EQ(Key(18), ReadKey(made.h, ORK_READ_PREVIOUS));
                ASSERT_EQ(0, ORK_RollbackTX(otherEnv));
            } else if (inTransaction) {
                ASSERT_EQ(0, ORK_CommitTX(otherEnv));
            }

            EXPECT_EQ(c.next, ReadKey(made.h, ORK_READ_NEXT));
            EXPECT_EQ(c.previous, ReadKey(made.h, ORK_READ_PREVIOUS));
            int rest = 0;
            while (ReadKey(made.h, ORK_READ_NEXT).rfind("K", 0) == 0)
                ++rest;
            EXPECT_EQ("error 4", ReadKey(made.h, ORK_READ_NEXT));
            EXPECT_EQ(c.rest, rest);

            EXPECT_EQ(0, ORK_close(other));
            if (otherEnv != made.env)
                ORK_DeAllocEnv(otherEnv);
            ORK_DeAllocEnv(made.env);
        }
}

// Records stored in key order lie side by side in the slots or in one data
// block, which a scan keeps from one record to the next: a record changed
// there between two steps is read as it is now, also while the change waits
// in the cache of an open transaction.
TEST(LeafCursor, ARecordChangedBesideTheLastReadShowsInTheNextStep) {
    for (Model model : kModels)
        for (Writer writer : {Writer::OtherHandle, Writer::OtherHandleInTransaction, Writer::OtherOpener}) {
            SCOPED_TRACE(std::string(NameOf(model)) + ", writer " + std::to_string(int(writer)));
            ReadPath path(model);
            const bool otherOpener = writer == Writer::OtherOpener;
            TempDir dir;
            MadeFile made = MakeFile(dir, model);
            ASSERT_GT(made.h, 0);
            for (int n = 0; n < 2 * kRecords; n += 2)
                ASSERT_EQ(0, Insert(made.h, n));
            ORK_ENV otherEnv = otherOpener ? ORK_AllocEnv() : made.env;
            ORK_HANDLE other = ORK_OpenExt(otherEnv, made.path.c_str(), nullptr, 0, 0, nullptr);
            ASSERT_GT(other, 0);

            ASSERT_EQ(Key(0), ReadFirstKey(made.h, model));
            for (int n = 2; n <= 18; n += 2)
                ASSERT_EQ(Key(n), ReadKey(made.h, ORK_READ_NEXT));
            const std::string changed = "changed data";
            if (writer == Writer::OtherHandleInTransaction) {
                ASSERT_EQ(0, ORK_BeginTX(made.env));
            }
            ASSERT_EQ(0, ORK_update(other, changed.data(), static_cast<int32_t>(changed.size()), Key(20).data(),
                                    kKeyLength));
            char buffer[64];
            ASSERT_EQ(kKeyLength + static_cast<int32_t>(changed.size()),
                      ORK_read(made.h, buffer, sizeof buffer, ORK_READ_NEXT));
            EXPECT_EQ(Key(20) + changed, std::string(buffer, kKeyLength + changed.size()));
            if (writer == Writer::OtherHandleInTransaction) {
                EXPECT_EQ(0, ORK_CommitTX(made.env));
            }

            EXPECT_EQ(0, ORK_close(other));
            if (otherEnv != made.env)
                ORK_DeAllocEnv(otherEnv);
            ORK_DeAllocEnv(made.env);
        }
}

// A step the cursor cannot answer by copying the record straight into the
// caller's buffer (a record in several parts, a buffer too short for it)
// goes the general way from where the reader stood: no record is skipped or
// read twice, forwards or backwards.
TEST(LeafCursor, RecordsNotReadStraightKeepTheOrder) {
    struct Case {
        Model model;
        int32_t bufferSize;
    };
    // Long records: three parts in the block model (40 data bytes a part),
    // longer than the buffer in the slot model.
    for (const Case c :
         {Case{Model::Block, 256}, Case{Model::Slot, kKeyLength + 20}, Case{Model::SlotWithoutView, kKeyLength + 20}}) {
        SCOPED_TRACE(NameOf(c.model));
        ReadPath path(c.model);
        TempDir dir;
        MadeFile made = MakeFile(dir, c.model);
        ASSERT_GT(made.h, 0);
        const std::string longData(c.model == Model::Block ? 100 : 40, '-');
        for (int n = 0; n < 30; ++n) {
            const std::string data = n % 3 == 1 ? longData : "short " + Key(n);
            ASSERT_EQ(0, ORK_insert(made.h, data.data(), static_cast<int32_t>(data.size()), Key(n).data(), kKeyLength));
        }
        auto readKey = [&](int32_t mode) {
            std::string buffer(c.bufferSize, '\0');
            const int32_t n = ORK_read(made.h, buffer.data(), c.bufferSize, mode);
            return n == -1 ? "error " + std::to_string(ORK_geterrno(made.h)) : buffer.substr(0, kKeyLength);
        };
        ORK_seek(made.h, "", 0, 1);
        for (int n = 0; n < 30; ++n)
            ASSERT_EQ(Key(n), readKey(ORK_READ_NEXT));
        EXPECT_EQ("error 4", readKey(ORK_READ_NEXT));
        ASSERT_EQ(0, ORK_seek(made.h, Key(29).data(), kKeyLength, 1));
        EXPECT_EQ(Key(29), readKey(ORK_READ_SAME));
        for (int n = 28; n >= 0; --n)
            ASSERT_EQ(Key(n), readKey(ORK_READ_PREVIOUS));
        ORK_DeAllocEnv(made.env);
    }
}

// Without a view, a scan of slots stored in key order in a file open
// exclusively reads many records in one system read. A scan that others may
// write beside reads each record where it lies, and lookups all over the file
// read their own slots.
TEST(LeafCursor, SlotScanWithoutViewReadsAhead) {
    constexpr int kMany = 2000;
    TempDir dir;
    MadeFile made = MakeFile(dir, Model::Slot);
    ASSERT_GT(made.h, 0);
    for (int n = 0; n < kMany; ++n)
        ASSERT_EQ(0, Insert(made.h, n));
    ORK_DeAllocEnv(made.env);

    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        CountedReads counted;
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, made.path.c_str(), nullptr, 0, exclusive ? ORK_OPEN_EXCLUSIVE : 0, nullptr);
        ASSERT_GT(h, 0);
        const int before = counted.reads();
        ASSERT_EQ(Key(0), ReadFirstKey(h, Model::Slot));
        for (int n = 1; n < kMany; ++n)
            ASSERT_EQ(Key(n), ReadKey(h, ORK_READ_NEXT));
        EXPECT_EQ("error 4", ReadKey(h, ORK_READ_NEXT));
        const int scanReads = counted.reads() - before;
        if (exclusive)
            EXPECT_LT(scanReads, kMany / 10);
        else
            EXPECT_GE(scanReads, kMany);
        for (int n = 0; n < 200; ++n) {
            const std::string sought = Key(n * 7919 % kMany);
            ASSERT_EQ(0, ORK_seek(h, sought.data(), kKeyLength, 1));
            ASSERT_EQ(sought, ReadKey(h, ORK_READ_SAME));
        }
        ORK_DeAllocEnv(env);
    }
}

// An enciphered format-2 file is read through its block cache alone, whose
// few buffers keep taking other blocks while one handle scans the file and
// another looks records up all over it: a step must never take its entry
// from a leaf image whose buffer has been given another block since.
TEST(LeafCursor, Format2ScanBesideLookupsThroughTheCacheAlone) {
    constexpr int kMany = 2000; // several leaves and data blocks
    TempDir dir;
    MadeFile made = MakeFile(dir, Model::Format2);
    ASSERT_GT(made.h, 0);
    // Records as long as the file takes: more data blocks to a leaf.
    for (int n = 0; n < kMany; ++n) {
        const std::string key = Key(n), data = key + std::string(32, 'x');
        ASSERT_EQ(0, ORK_insert(made.h, data.data(), static_cast<int32_t>(data.size()), key.data(), kKeyLength));
    }
    char password[] = "Secret7";
    ASSERT_EQ(0, ORK_SetPswd(made.h, password, 7, 3)) << ORK_geterrno(made.h);
    ORK_DeAllocEnv(made.env); // a new open starts with the cache's few buffers

    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE scan = ORK_OpenExt(env, made.path.c_str(), password, 7, 0, nullptr);
    ORK_HANDLE lookups = ORK_OpenExt(env, made.path.c_str(), password, 7, 0, nullptr);
    ASSERT_GT(scan, 0);
    ASSERT_GT(lookups, 0);
    ASSERT_EQ(Key(0), ReadFirstKey(scan, Model::Format2));
    for (int n = 1; n < kMany; ++n) {
        ASSERT_EQ(Key(n), ReadKey(scan, ORK_READ_NEXT));
        const std::string sought = Key(n * 7919 % kMany);
        ASSERT_EQ(0, ORK_seek(lookups, sought.data(), kKeyLength, 1));
        ASSERT_EQ(sought, ReadKey(lookups, ORK_READ_SAME));
    }
    EXPECT_EQ("error 4", ReadKey(scan, ORK_READ_NEXT));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
