// orxutil info FILE: what the library makes of a file.
#include "args.h"
#include "commands.h"
#include "data_file.h"

#include <cstdio>
#include <cstring>

namespace orxutil {
namespace {

// The one-line usage text passed to UsageError for any argument error; the longer kHelp below is
// printed only when help is asked for.
const char kUsage[] = "usage: orxutil info FILE";

const char kHelp[] =
    "usage: orxutil info FILE\n"
    "\n"
    "Opens FILE read-only through the library and prints the file type its\n"
    "first eight bytes name, the handle or the error number and text, and the\n"
    "settings of a fresh environment. Exit status 0 when the file opened,\n"
    "1 when it did not, 2 for bad arguments.\n";

} // namespace

int RunInfo(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {}, parsed, error))
        return UsageError("info", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("info", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    const std::string &path = parsed.positional[0];

    // The environment is allocated before anything is printed, so when allocation fails nothing
    // reaches standard output and the command exits with kExitFailed.
    ORK_ENV env = ORK_AllocEnv();
    if (!env) {
        std::fprintf(stderr, "orxutil info: no environment could be allocated\n");
        return kExitFailed;
    }
    // The name alone picks the first lines. A name holding '@' is reported as a view, and one
    // starting with "[rmt:" as a remote file. ReadMagic is called only for other names, so only
    // those get a type line; "a@b", for example, prints just "name: a@b (a view)".
    if (path.find('@') != std::string::npos)
        std::printf("name:     %s (a view)\n", path.c_str());
    else if (path.compare(0, 5, "[rmt:") == 0)
        std::printf("name:     %s (a remote file)\n", path.c_str());
    else
        std::printf("name:     %s\ntype:     %s\n", path.c_str(), TypeOfMagic(ReadMagic(path)));

    int32_t openError = 0;
    // Failure is a handle of -1, with the error number written to openError. Its text therefore
    // comes from ErrorTextOf, since there is no handle to pass to ORK_strerr.
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &openError);
    if (h == -1) {
        std::printf("open:     failed, error %d: %s\n", static_cast<int>(openError), ErrorTextOf(openError));
    } else {
        std::printf("open:     handle %d: %s\n", static_cast<int>(h), ORK_strerr(h));
        // The record count is asked of the open handle through the same ORGetEnvMode call the
        // environment queries below use.
        std::printf("records:  %ld\n", static_cast<long>(ORGetEnvMode(h, ORK_QUERY_RECORD_COUNT)));
        ORK_close(h);
    }
    std::printf("library:  version %ld\n", static_cast<long>(ORGetEnvMode(env, ORK_ENV_VERSION)));
    // Captures env by value; each call reads one setting of the fresh environment, printed as a
    // long.
    auto mode = [env](int32_t number) { return static_cast<long>(ORGetEnvMode(env, number)); };
    std::printf("modes:    keep-locks %ld, fast-read %ld, lock-behaviour %ld, read-only-fallback %ld, "
                "size-limit %ld MiB\n",
                mode(ORK_ENV_KEEP_LOCKS), mode(ORK_ENV_FAST_READ), mode(ORK_ENV_LOCK_BEHAVIOUR),
                mode(ORK_ENV_READ_ONLY_FALLBACK), mode(ORK_ENV_SIZE_LIMIT_MIB));
    // Runs whether or not the file opened; the handle was already closed in the success branch
    // above.
    ORK_DeAllocEnv(env);
    // The exit status reflects only the open: the library and mode lines are printed in both
    // cases.
    return h == -1 ? kExitFailed : kExitOk;
}

} // namespace orxutil
