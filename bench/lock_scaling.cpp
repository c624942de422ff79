// orxio_lockscale: how lookups that lock their record scale over processes.
// One file of N records is filled once; then one process, and after it P
// processes at once, look records up for S seconds each (seek by primary key,
// then read the same record with ORK_READ_LOCK) and the total rates are
// compared. POSIX only (fork), like the rest of the harness.
#include "engine.h"
#include "workload.h"

#include <orxio/orxio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orxbench;

namespace {

struct Options {
    uint32_t records = 100000;
    int processes = 2;
    double seconds = 3;
    bool locking = true;
};

[[noreturn]] void Usage() {
    std::fputs("usage: orxio_lockscale [--records N] [--processes P] [--seconds S] [--no-lock]\n", stderr);
    std::exit(2);
}

Options Parse(int argc, char **argv) {
    Options o;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        auto value = [&] { return i + 1 < args.size() ? args[++i].c_str() : (Usage(), ""); };
        if (args[i] == "--records")
            o.records = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
        else if (args[i] == "--processes")
            o.processes = std::atoi(value());
        else if (args[i] == "--seconds")
            o.seconds = std::atof(value());
        else if (args[i] == "--no-lock")
            o.locking = false;
        else
            Usage();
    }
    if (o.records < 10 || o.processes < 1 || o.seconds <= 0)
        Usage();
    return o;
}

// What one process did: operations per second, and the share of the time it
// was on a processor (waiting for a lock, or for a processor the machine
// gives to others, lowers it).
struct Rate {
    double perSecond = -1; // -1: a lookup failed
    double busy = 0;
};

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Lookups of one process until the time is up.
Rate LookUp(const std::string &path, const Workload &w, const Options &o, uint64_t seed) {
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
    if (h == -1)
        return {};
    const int32_t readMode = ORK_READ_SAME | (o.locking ? ORK_READ_LOCK : 0);
    const double processorStart = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(o.seconds);
    uint64_t done = 0, state = seed * 0x9E3779B97F4A7C15ull + 1;
    bool ok = true;
    for (auto now = start; ok && now < end; now = std::chrono::steady_clock::now()) {
        for (int i = 0; ok && i < 64; ++i, ++done) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const Record &r = w.initial[(state >> 33) % w.initial.size()];
            Record out;
            ok = ORK_seek(h, r.key, kKeyLength, 1) == 0 &&
                 ORK_read(h, &out, sizeof out, readMode) == kKeyLength + kDataLength;
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok)
        std::fprintf(stderr, "lookup failed: error %d %s\n", ORK_geterrno(h), ORK_strerr(h));
    const double busy = (ProcessorSeconds() - processorStart) / elapsed;
    ORK_close(h);
    ORK_DeAllocEnv(env);
    return ok ? Rate{static_cast<double>(done) / elapsed, busy} : Rate{};
}

// The summed rates of n processes started together (perSecond -1 when one
// failed).
Rate RunProcesses(const std::string &path, const Workload &w, const Options &o, int n) {
    int go[2], results[2];
    if (pipe(go) != 0 || pipe(results) != 0)
        return {};
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 0) // the parent closing its end is the start
                _exit(1);
            const Rate rate = LookUp(path, w, o, static_cast<uint64_t>(i) + 1);
            _exit(write(results[1], &rate, sizeof rate) == sizeof rate ? 0 : 1);
        }
        if (pid < 0)
            return {};
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    close(results[1]);
    Rate total{0, 0};
    for (int i = 0; i < n; ++i) {
        Rate rate;
        if (read(results[0], &rate, sizeof rate) != sizeof rate || rate.perSecond < 0)
            total.perSecond = -1;
        else if (total.perSecond >= 0)
            total = Rate{total.perSecond + rate.perSecond, total.busy + rate.busy};
    }
    close(results[0]);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    return total;
}

} // namespace

int main(int argc, char **argv) {
    const Options o = Parse(argc, argv);
    const Workload w = MakeWorkload(o.records, 1);
    std::string dir = (std::filesystem::temp_directory_path() / "orxio_lockscale.XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return 1;
    const std::string base = dir + "/store";
    {
        std::unique_ptr<Engine> engine = MakeOrxioEngine({});
        bool ok = engine->Create(base) && engine->Begin();
        for (size_t i = 0; ok && i < w.initial.size(); ++i)
            ok = engine->Insert(w.initial[i]);
        if (!ok || !engine->Commit() || !engine->Close()) {
            std::fprintf(stderr, "filling the file failed\n");
            return 1;
        }
    }
    const std::string path = base + ".dat";
    const Rate one = RunProcesses(path, w, o, 1);
    const Rate many = RunProcesses(path, w, o, o.processes);
    std::filesystem::remove_all(dir);
    if (one.perSecond <= 0 || many.perSecond <= 0)
        return 1;
    std::printf("%s lookups, %u records: 1 process %.1fk/s (on a processor %.0f%% of the time), "
                "%d processes %.1fk/s (%.0f%%), ratio %.2f\n",
                o.locking ? "locking" : "plain", o.records, one.perSecond / 1000, one.busy * 100, o.processes,
                many.perSecond / 1000, many.busy * 100, many.perSecond / one.perSecond);
    return 0;
}
