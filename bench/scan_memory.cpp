// The memory a scan of a format-2 file takes: a file of a given size is
// made in one process (transactions of 1 000 records), and scanned in key order by both keys in another,
// which then reports its peak resident memory. The block cache has a fixed
// number of buffers, so the heap should not grow with the file; blocks read
// straight from the mapped file count as file-backed pages (the kernel's page
// cache), reported apart from the heap and other anonymous memory.
//
//   orxio_scan_memory make FILE MIB    make a file of about MIB mebibytes
//   orxio_scan_memory scan FILE        scan it; print records and peak memory
#include "format2/face.h"

#include <orxio/orxio.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kKeyLength = 12, kDataLength = 1000;

int Make(const char *path, long mebibytes) {
    orx::f2::FilePlan plan;
    plan.maxDataLength = kDataLength;
    plan.primaryKeyLength = kKeyLength;
    plan.keys.push_back({0, {{0xFFFF, 0, kKeyLength}}});
    plan.keys.push_back({0, {{0, 0, 8}}});
    if (const std::string problem = orx::f2::CreateFormat2File(path, plan); !problem.empty()) {
        std::fprintf(stderr, "create: %s\n", problem.c_str());
        return 1;
    }
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path, nullptr, 0, 0, nullptr);
    const long records = mebibytes * 1024 * 1024 / (kKeyLength + kDataLength + 40);
    char key[32], data[kDataLength], alternate[32];
    constexpr long kPerTransaction = 1000;
    for (long n = 0; n < records; ++n) {
        if (n % kPerTransaction == 0 && (ORK_BeginTX(env) != 0)) {
            std::fprintf(stderr, "begin at %ld failed\n", n);
            return 1;
        }
        // Keys in a scattered order, so that the alternate key's order is
        // not the file's.
        std::snprintf(key, sizeof key, "%012ld", (n * 7919) % records);
        std::memset(data, 'a' + static_cast<int>(n % 26), sizeof data);
        std::snprintf(alternate, sizeof alternate, "%08ld", (n * 104729) % records);
        std::memcpy(data, alternate, 8);
        if (ORK_insert(h, data, kDataLength, key, kKeyLength) != 0) {
            std::fprintf(stderr, "insert %ld: error %d\n", n, ORK_geterrno(h));
            return 1;
        }
        if ((n + 1) % kPerTransaction == 0 || n + 1 == records)
            if (ORK_CommitTX(env) != 0) {
                std::fprintf(stderr, "commit at %ld: error %d\n", n, ORK_geterrno(h));
                return 1;
            }
    }
    ORK_DeAllocEnv(env);
    std::printf("made %ld records\n", records);
    return 0;
}

// A "Name:  value kB" line of /proc/self/status in KiB, or -1 without it.
long StatusKiB(const std::string &name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

int Scan(const char *path) {
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path, nullptr, 0, 0, nullptr);
    if (h <= 0) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    static char buffer[kKeyLength + kDataLength + 16];
    long counts[2] = {};
    for (int key = 1; key <= 2; ++key) {
        ORK_seek(h, "", 0, key); // the first record becomes the current one
        for (int32_t mode = ORK_READ_SAME; ORK_read(h, buffer, sizeof buffer, mode) >= 0; mode = ORK_READ_NEXT)
            ++counts[key - 1];
    }
    // While the file is still open and mapped.
    const long anonymous = StatusKiB("RssAnon"), fileBacked = StatusKiB("RssFile");
    ORK_DeAllocEnv(env);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("records %ld and %ld, peak resident %ld KiB; at the end of the scan anonymous %ld KiB, "
                "file-backed %ld KiB\n",
                counts[0], counts[1], usage.ru_maxrss, anonymous, fileBacked);
    return counts[0] == counts[1] ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return Make(argv[2], std::strtol(argv[3], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "scan") == 0)
        return Scan(argv[2]);
    std::fputs("usage: orxio_scan_memory make FILE MIB | scan FILE\n", stderr);
    return 2;
}
