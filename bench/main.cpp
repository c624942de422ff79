// orxio_bench: the workload of README.md on orxio and its peers, one table.
#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

using namespace orxbench;

namespace {

struct Options {
    uint32_t records = 200000;
    uint64_t seed = 1;
    std::string dir;          // a fresh temporary folder when empty
    bool keep = false;        // leave the stores behind
    std::vector<std::string> engines; // all when empty
};

const char *const kUsage =
    "usage: orxio_bench [--records N] [--seed S] [--dir DIR] [--keep] [--engine NAME]...\n"
    "  engines: orx-slot orx-slot-keep orx-slot-alone orx-block orx-block-keep orx-block-alone\n"
    "  orx2 orx2-z orx2-durable, and lmdb sqlite where built with them (every engine but\n"
    "  orx2-durable and the -alone ones when none is named)\n";

[[noreturn]] void Usage() {
    std::fputs(kUsage, stderr);
    std::exit(2);
}

Options Parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option that needs a value but comes last falls through to Usage.
        if ((arg == "--records" || arg == "-n") && hasValue)
            o.records = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--seed" && hasValue)
            o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--dir" && hasValue)
            o.dir = argv[++i];
        else if (arg == "--engine" && hasValue)
            o.engines.push_back(argv[++i]);
        else if (arg == "--keep")
            o.keep = true;
        else
            Usage();
    }
    if (o.records < 10)
        Usage();
    return o;
}

// Every engine is built and the named ones are moved out, so chosen keeps construction order, not
// command-line order.
std::vector<std::unique_ptr<Engine>> Engines(const std::vector<std::string> &wanted) {
    std::vector<std::unique_ptr<Engine>> all;
    for (bool blockModel : {false, true})
        for (bool keepLocks : {false, true})
            all.push_back(MakeOrxioEngine({1, blockModel, keepLocks, false}));
    for (bool compressed : {false, true})
        all.push_back(MakeOrxioEngine({2, compressed, false, false}));
    // Left out of a run that names no engines: each commit waits for the
    // disk, and a file open alone reads as the shared one where there is a
    // view of it.
    if (!wanted.empty()) {
        // Built only when engines are named, so `--engine orx2-durable` or an -alone name can find
        // them.
        all.push_back(MakeOrxioEngine({2, false, false, true}));
        for (bool blockModel : {false, true})
            all.push_back(MakeOrxioEngine({1, blockModel, false, false, true}));
    }
#ifdef ORXBENCH_PEERS
    all.push_back(MakeLmdbEngine());
    all.push_back(MakeSqliteEngine());
#endif
    // With no names asked for, the returned list is only the default set built above.
    if (wanted.empty())
        return all;
    std::vector<std::unique_ptr<Engine>> chosen;
    // A moved-out engine is null, so a repeated name matches once. For example, `--engine lmdb
    // --engine lmdb` yields one engine for two names and ends in Usage, as does an unknown name.
    for (auto &engine : all)
        for (const std::string &name : wanted)
            if (engine && engine->Name() == name)
                chosen.push_back(std::move(engine));
    if (chosen.size() != wanted.size())
        Usage();
    return chosen;
}

std::string WorkDirectory(const Options &o) {
    if (!o.dir.empty()) {
        // A given folder is made with its parents if needed, and reused as it is.
        std::filesystem::create_directories(o.dir);
        return o.dir;
    }
    // A new folder of a name nobody has taken (mkdtemp is not on every platform).
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "orxio_bench.%08x", static_cast<unsigned>(random()));
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
        // create_directory returns false when the name already exists, and then the loop tries
        // another random name, up to 100 times.
        if (std::filesystem::create_directory(dir))
            return dir.string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

} // namespace

int main(int argc, char **argv) {
    const Options options = Parse(argc, argv);
    // Engines are chosen before the folder is made, so a bad engine name exits without leaving a
    // folder behind.
    std::vector<std::unique_ptr<Engine>> engines = Engines(options.engines);
    const std::string dir = WorkDirectory(options);
    const Workload workload = MakeWorkload(options.records, options.seed);
    std::vector<EngineResult> results;
    int status = 0;
    // An exception from any engine stops the whole run, and no table is printed.
    try {
        for (auto &engine : engines) {
            results.push_back(RunPhases(*engine, workload, dir + "/" + engine->Name()));
            engine->Close();
        }
        std::printf("%u records, seed %llu, stores in %s\n\n", options.records,
                    static_cast<unsigned long long>(options.seed), dir.c_str());
        PrintReport(stdout, results);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        status = 1;
    }
    // A folder given by --dir is never removed, even without --keep.
    if (!options.keep && options.dir.empty())
        std::filesystem::remove_all(dir);
    return status;
}
