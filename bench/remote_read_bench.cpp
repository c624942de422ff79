// The read phases through the library's remote driver against the same
// phases on the local file: a sequential read, a sequential restricted read
// (read ahead in bulk windows), point lookups on a file read through, and
// point lookups on a small file the client holds whole. One client, loopback.
//
//   orxio_remote_read_bench [--server PATH] [--records N] [--lookups N]
#include "server_child.h"

#include "format1/face.h"

#include <orxio/orxio.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string KeyOf(int n) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", n);
    return key;
}

// A file of records keys K0000000.. with 100 bytes of data; its reads take
// the header lock (option flags 2, 0x08), which lets a server send it in bulk.
bool MakeFile(const std::string &path, int records) {
    orx::f1::FilePlan plan;
    plan.maxDataLength = 100;
    plan.primaryKeyLength = 8;
    plan.moreOptions2 = 0x08;
    plan.segments.push_back({0, 0xFF, 0, 8});
    if (!orx::f1::CreateFormat1File(path, plan).empty())
        return false;
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    const std::string data(100, 'd');
    ORK_BeginTX(env);
    for (int n = 0; n < records; ++n)
        ORK_ExtWrite(h, data.data(), 100, KeyOf(n).c_str(), 8, 1, 0);
    ORK_CommitTX(env);
    ORK_DeAllocEnv(env);
    return true;
}

// Runs phase on a handle of name in a fresh environment: its seconds, or -1
// when a read failed.
double Time(const std::string &name, const std::function<bool(ORK_HANDLE)> &phase) {
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr);
    const Clock::time_point start = Clock::now();
    const bool ok = h > 0 && phase(h);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ORK_DeAllocEnv(env);
    return ok ? seconds : -1;
}

bool ReadAll(ORK_HANDLE h, int records) {
    char record[128];
    if (ORK_seek(h, "K", 1, 1) != -1 && ORK_geterrno(h) != 0)
        return false;
    for (int n = 0; n < records; ++n)
        if (ORK_read(h, record, sizeof record, n == 0 ? ORK_READ_SAME : ORK_READ_NEXT) != 108)
            return false;
    return true;
}

bool RestrictedReadAll(ORK_HANDLE h, int records) {
    char record[128], key[64];
    int32_t keyLength = 0;
    ORK_seek(h, "K", 1, 1);
    for (int n = 0; n < records; ++n)
        if (ORK_RestrictedRead(h, record, sizeof record, n == 0 ? ORK_READ_SAME : ORK_READ_NEXT, key, &keyLength,
                               nullptr, 0, 0x4) != 108)
            return false;
    return true;
}

bool Lookups(ORK_HANDLE h, int records, int lookups) {
    char record[128];
    for (int n = 0; n < lookups; ++n) {
        const std::string key = KeyOf(int(int64_t(n) * 7919 % records));
        if (ORK_seek(h, key.data(), 8, 1) != 0 || ORK_read(h, record, sizeof record, ORK_READ_SAME) != 108)
            return false;
    }
    return true;
}

void Row(const char *phase, int operations, double local, double remote, int roundTrips) {
    if (local < 0 || remote < 0) {
        std::printf("%-34s failed\n", phase);
        return;
    }
    const double localUs = local / operations * 1e6, remoteUs = remote / operations * 1e6;
    std::printf("%-34s %10d %12.2f %12.2f %8.1f", phase, operations, localUs, remoteUs, remote / local);
    if (roundTrips > 0)
        std::printf(" %12.2f", remoteUs / roundTrips);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    std::string program = "bin/orxiosvr";
    int records = 200000, lookups = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server")
            program = argv[i + 1];
        else if (option == "--records")
            records = std::max(std::atoi(argv[i + 1]), 100);
        else if (option == "--lookups")
            lookups = std::max(std::atoi(argv[i + 1]), 1);
    }
    char folder[] = "/tmp/orxio_remote_read_bench_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string big = std::string(folder) + "/big.dat", small = std::string(folder) + "/small.dat";
    if (!MakeFile(big, records) || !MakeFile(small, 100))
        return 1;
    const orxbench::Server server = orxbench::StartServer(program, std::string(folder) + "/settings.reg");
    if (server.port == 0) {
        std::fprintf(stderr, "orxio_remote_read_bench: %s did not start (--server PATH)\n", program.c_str());
        return 1;
    }
    const std::string prefix = "[rmt:127.0.0.1;" + std::to_string(server.port) + "]";

    std::printf("%d records of 8 + 100 bytes, one client, loopback\n", records);
    std::printf("%-34s %10s %12s %12s %8s %12s\n", "phase", "operations", "local us/op", "remote us/op", "ratio",
                "us/trip");
    auto both = [&](const std::string &file, const std::function<bool(ORK_HANDLE)> &phase) {
        return std::make_pair(Time(file, phase), Time(prefix + file, phase));
    };
    auto [readLocal, readRemote] = both(big, [&](ORK_HANDLE h) { return ReadAll(h, records); });
    Row("sequential read (read through)", records, readLocal, readRemote, 1);
    auto [bulkLocal, bulkRemote] = both(big, [&](ORK_HANDLE h) { return RestrictedReadAll(h, records); });
    Row("sequential restricted read (bulk)", records, bulkLocal, bulkRemote, 0);
    auto [pointLocal, pointRemote] = both(big, [&](ORK_HANDLE h) { return Lookups(h, records, lookups); });
    Row("point lookup (seek + read)", lookups, pointLocal, pointRemote, 2);
    // The small file's reads take the header lock too, which keeps it from
    // being held whole: a copy without that option is held.
    const std::string cached = std::string(folder) + "/cached.dat";
    {
        orx::f1::FilePlan plan;
        plan.maxDataLength = 100;
        plan.primaryKeyLength = 8;
        plan.segments.push_back({0, 0xFF, 0, 8});
        orx::f1::CreateFormat1File(cached, plan);
        const ORK_ENV env = ORK_AllocEnv();
        const ORK_HANDLE h = ORK_OpenExt(env, cached.c_str(), nullptr, 0, 0, nullptr);
        const std::string data(100, 'd');
        for (int n = 0; n < 100; ++n)
            ORK_ExtWrite(h, data.data(), 100, KeyOf(n).c_str(), 8, 1, 0);
        ORK_DeAllocEnv(env);
    }
    auto [cachedLocal, cachedRemote] = both(cached, [&](ORK_HANDLE h) { return Lookups(h, 100, lookups); });
    Row("point lookup, file held whole", lookups, cachedLocal, cachedRemote, 0);
    kill(server.pid, SIGTERM);
    std::filesystem::remove_all(folder);
    return 0;
}
