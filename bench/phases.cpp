/*
 * Runs one engine through a fixed sequence of timed phases over one workload and records each
 * phase's operation count and elapsed seconds in an EngineResult. After each phase that writes,
 * untimed scans by both keys and a record count check the store against the workload's expected
 * records. The first failed call or check throws a runtime_error that names the engine and the
 * current phase, ending the run. PhaseRunner keeps that current phase so checks inside a timed
 * body can name it. Only the first phase has a store of its own; the batch-insert store is reused
 * by every later phase up to the compaction.
 */
#include "phases.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace orxbench {
namespace {

// Indexed by Phase, so this order must stay the same as the enum's.
const char *const kPhaseNames[kPhases] = {
    "insert, one per transaction", "insert, one transaction", "lookup by primary key", "scan, primary key order",
    "scan, alternate key order",   "update 10 %",             "remove 10 %",
    "copy in key order",           "scan of the copy, primary key order",
};

class PhaseRunner {
public:
    PhaseRunner(Engine &engine, EngineResult &result) : engine_(engine), result_(result) {}

    // Times body, which performs operations operations of phase.
    template <class Body> void Timed(Phase phase, int64_t operations, Body &&body) {
        // The phase is set before the body runs, so a Require failing inside it names this phase.
        phase_ = phase;
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The rate is operations divided by seconds; for example, 200000 inserts in 4 s print
        // 50000 operations per second.
        result_.phases[phase] = {operations, elapsed.count()};
        // Progress for long runs: the table comes only at the end.
        std::fprintf(stderr, "%s, %s: %.0f operations per second\n", engine_.Name().c_str(), kPhaseNames[phase],
                     operations / elapsed.count());
    }

    // Cheap enough for the timed loops: nothing is built unless it fails.
    void Require(bool ok) const {
        // The engine's error text is read only on failure, so a check costs almost nothing inside
        // the timed loops.
        if (!ok)
            Throw(engine_.Error());
    }
    void Require(bool ok, const char *what) const {
        if (!ok)
            Throw(what);
    }

    [[noreturn]] void Throw(const std::string &what) const {
        throw std::runtime_error(engine_.Name() + ", " + kPhaseNames[phase_] + ": " + what);
    }

    void RequireCount(int64_t expected) const {
        int64_t count = -1;
        Require(engine_.Count(count));
        if (count != expected)
            Throw("holds " + std::to_string(count) + " records, expected " + std::to_string(expected));
    }

    void RequireScan(const ScanCheck &check, const std::vector<Record> &expected) const {
        // Count is checked first, then order, then a checksum over all expected records, so the
        // message names the first kind of mismatch.
        if (check.count() != static_cast<int64_t>(expected.size()))
            Throw("scan returned " + std::to_string(check.count()) + " records, expected " +
                  std::to_string(expected.size()));
        Require(check.inOrder(), "scan returned records out of key order");
        Require(check.checksum() == ChecksumOf(expected), "scan returned records with wrong contents");
    }

    // Untimed scans by both keys after the writes of a phase.
    void RequireContents(const std::vector<Record> &expected) const {
        for (KeyOrder order : {KeyOrder::Primary, KeyOrder::Alternate}) {
            ScanCheck check(order);
            Require(engine_.Scan(order, check));
            RequireScan(check, expected);
        }
        RequireCount(static_cast<int64_t>(expected.size()));
    }

private:
    Engine &engine_;
    EngineResult &result_;
    Phase phase_ = kInsertEach;
};

} // namespace

const char *PhaseName(Phase phase) { return kPhaseNames[phase]; }

EngineResult RunPhases(Engine &engine, const Workload &w, const std::string &base) {
    EngineResult result;
    result.engine = engine.Name();
    PhaseRunner run(engine, result);
    const int64_t count = static_cast<int64_t>(w.initial.size());

    // Its own store, so that the next phase starts from empty again.
    run.Require(engine.Create(base + "-each"));
    // Inserts with no Begin, so each is a transaction of its own.
    run.Timed(kInsertEach, count, [&] {
        for (uint32_t i : w.insertOrder)
            run.Require(engine.Insert(w.initial[i]));
    });
    run.RequireCount(count);
    // This store is closed and never reopened; the next Create starts an empty one.
    run.Require(engine.Close());

    run.Require(engine.Create(base));
    run.Timed(kInsertBatch, count, [&] {
        run.Require(engine.Begin());
        for (uint32_t i : w.insertOrder)
            run.Require(engine.Insert(w.initial[i]));
        run.Require(engine.Commit());
    });
    run.RequireCount(count);

    run.Timed(kLookup, count, [&] {
        Record found;
        for (uint32_t i : w.lookupOrder) {
            run.Require(engine.Lookup(w.initial[i].key, found));
            // The whole Record is compared, key and data, against the workload's copy.
            run.Require(std::memcmp(&found, &w.initial[i], sizeof found) == 0, "a lookup returned the wrong record");
        }
    });

    for (Phase phase : {kScanPrimary, kScanAlternate}) {
        // The check is built outside Timed so that only the engine's Scan is timed.
        ScanCheck check(phase == kScanPrimary ? KeyOrder::Primary : KeyOrder::Alternate);
        run.Timed(phase, count, [&] {
            run.Require(engine.Scan(phase == kScanPrimary ? KeyOrder::Primary : KeyOrder::Alternate, check));
        });
        run.RequireScan(check, w.initial);
    }

    run.Timed(kUpdate, static_cast<int64_t>(w.updates.size()), [&] {
        for (const Record &r : w.updates)
            run.Require(engine.Update(r));
    });
    run.RequireContents(AfterUpdates(w));

    run.Timed(kRemove, static_cast<int64_t>(w.removals.size()), [&] {
        for (uint32_t i : w.removals)
            run.Require(engine.Remove(w.initial[i].key));
    });
    const std::vector<Record> remaining = AfterRemovals(w);
    run.RequireContents(remaining);

    // A store rewritten in key order: what a scan costs when the records lie
    // in the order it visits them.
    const int64_t left = static_cast<int64_t>(remaining.size());
    // Compact writes the size of the store before compaction into fileSize, and carries on with
    // the copy.
    run.Timed(kCompact, left, [&] { run.Require(engine.Compact(base + "-copy", result.fileSize)); });
    run.RequireCount(left);
    ScanCheck check(KeyOrder::Primary);
    run.Timed(kScanCompacted, left, [&] { run.Require(engine.Scan(KeyOrder::Primary, check)); });
    run.RequireScan(check, remaining);

    run.Require(engine.Close());
    // Sized after Close, which the Engine interface requires; path_ now names the compacted copy.
    result.compactedFileSize = engine.FileSize();
    return result;
}

} // namespace orxbench
