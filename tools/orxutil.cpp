// orxutil: the command-line tool for orxio data files.
#include <orxio/orxio.h>

#include "core/errors.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: orxutil COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  info FILE   open FILE and show its type, the open's result and the\n"
    "              environment's modes\n"
    "  help        show this text\n"
    "\n"
    "Run 'orxutil COMMAND --help' for a command's own help.\n";

const char kInfoUsage[] =
    "usage: orxutil info FILE\n"
    "\n"
    "Opens FILE read-only through the library and prints the file type its\n"
    "first eight bytes name, the handle or the error number and text, and the\n"
    "settings of a fresh environment. Exit status 0 when the file opened.\n";

bool WantsHelp(int argc, char **argv) {
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return true;
    return false;
}

const char *TypeOfMagic(const std::string &magic) {
    if (magic == "[Orxkey]" || magic == "[Divudi]")
        return "format-1 keyed file";
    if (magic == "[Orxky2]")
        return "format-2 keyed file";
    if (magic == "[Orxind]" || magic == "[Lemind]")
        return "indexed file";
    return "not a keyed file";
}

std::string ReadMagic(const char *path) {
    char magic[8] = {};
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return {};
    size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return std::string(magic, got);
}

int Info(const char *path) {
    ORK_ENV env = ORK_AllocEnv();
    if (!env) {
        std::fprintf(stderr, "orxutil: no environment could be allocated\n");
        return 2;
    }
    if (std::strchr(path, '@'))
        std::printf("name:     %s (a view)\n", path);
    else if (!std::strncmp(path, "[rmt:", 5))
        std::printf("name:     %s (a remote file)\n", path);
    else
        std::printf("name:     %s\ntype:     %s\n", path, TypeOfMagic(ReadMagic(path)));

    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(env, path, nullptr, 0, ORK_OPEN_READONLY, &error);
    if (h == -1) {
        std::printf("open:     failed, error %d: %s\n", static_cast<int>(error), orx::ErrorText(error));
    } else {
        std::printf("open:     handle %d: %s\n", static_cast<int>(h), ORK_strerr(h));
        std::printf("records:  %ld\n", static_cast<long>(ORGetEnvMode(h, -4)));
        ORK_close(h);
    }
    std::printf("library:  version %ld\n", static_cast<long>(ORGetEnvMode(env, 10)));
    std::printf("modes:    keep-locks %ld, fast-read %ld, lock-behaviour %ld, read-only-fallback %ld, "
                "size-limit %ld MiB\n",
                static_cast<long>(ORGetEnvMode(env, 1)), static_cast<long>(ORGetEnvMode(env, 2)),
                static_cast<long>(ORGetEnvMode(env, 3)), static_cast<long>(ORGetEnvMode(env, 4)),
                static_cast<long>(ORGetEnvMode(env, 5)));
    ORK_DeAllocEnv(env);
    return h == -1 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string command = argv[1];
    if (command == "info") {
        if (WantsHelp(argc, argv)) {
            std::fputs(kInfoUsage, stdout);
            return 0;
        }
        if (argc != 3) {
            std::fputs(kInfoUsage, stderr);
            return 2;
        }
        return Info(argv[2]);
    }
    std::fprintf(stderr, "orxutil: unknown command '%s'\n\n%s", command.c_str(), kUsage);
    return 2;
}
