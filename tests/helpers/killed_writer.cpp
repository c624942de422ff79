// A second process for the crash tests of format 2: runs COMMITS commits of
// the crash workload drawn from SEED against FILE and prints "C n" (flushed)
// as soon as commit n has returned, then "D writes" at the end. It is killed
// on the way, hard, as a power cut or SIGKILL would end it:
//   ORXIO_TEST_STOP_AT_WRITE=N  ends the process just before its Nth file
//                               write, so between any two writes of a commit;
//   ORXIO_TEST_KILL_AFTER_US=N  ends it from another thread N microseconds
//                               after the start, wherever it stands.
//   killed_writer FILE SEED COMMITS
#include "helpers/crash_workload.h"

#include "platform/files.h"

#include <orxio/orxio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void KillSelf() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    kill(getpid(), SIGKILL);
#endif
    std::_Exit(9);
}

orx::platform::FileIo systemIo;
long writes = 0, stopAt = 0;

int64_t StoppingWriteAt(int fd, int64_t offset, const void *buffer, size_t length) {
    if (++writes == stopAt)
        KillSelf();
    return systemIo.writeAt(fd, offset, buffer, length);
}

long Setting(const char *name) {
    const char *text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : 0;
}

bool Run(ORK_ENV env, ORK_HANDLE h, const orx::test::CrashCommit &commit) {
    if (commit.transaction && ORK_BeginTX(env) != 0)
        return false;
    for (const orx::test::CrashStep &step : commit.steps) {
        const auto length = static_cast<int32_t>(step.data.size());
        int32_t result = 0;
        if (step.kind == orx::test::CrashStep::Remove)
            result = ORK_remove(h, step.key.data(), 5);
        else
            result = ORK_ExtWrite(h, step.data.data(), length, step.key.data(), 5,
                                  step.kind == orx::test::CrashStep::Insert ? ORK_WRITE_INSERT : ORK_WRITE_UPDATE, 0);
        if (result != 0)
            return false;
    }
    if (!commit.transaction)
        return true;
    return (commit.rolledBack ? ORK_RollbackTX(env) : ORK_CommitTX(env)) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: killed_writer FILE SEED COMMITS\n");
        return 2;
    }
    systemIo = orx::platform::SystemFileIo();
    orx::platform::FileIo io = systemIo;
    io.writeAt = StoppingWriteAt;
    orx::platform::ReplaceFileIo(io);
    stopAt = Setting("ORXIO_TEST_STOP_AT_WRITE");
    if (const long delay = Setting("ORXIO_TEST_KILL_AFTER_US"); delay > 0)
        std::thread([delay] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            KillSelf();
        }).detach();

    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(env, argv[1], nullptr, 0, 0, &error);
    if (h == -1) {
        std::fprintf(stderr, "killed_writer: open failed with %d\n", static_cast<int>(error));
        return 1;
    }
    orx::test::CrashWorkload workload(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    const long commits = std::strtol(argv[3], nullptr, 10);
    for (long n = 1; n <= commits; ++n) {
        if (!Run(env, h, workload.Next())) {
            std::fprintf(stderr, "killed_writer: commit %ld failed with %d\n", n, ORK_geterrno(h));
            return 1;
        }
        std::printf("C %ld\n", n);
        std::fflush(stdout);
    }
    ORK_DeAllocEnv(env);
    std::printf("D %ld\n", writes);
    std::fflush(stdout);
    return 0;
}
