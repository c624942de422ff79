// orxutil check FILE: walks every key tree and record of a keyed file and
// reports every inconsistency it finds.
#include "args.h"
#include "commands.h"
#include "data_file.h"

#include "format1/face.h"
#include "format2/face.h"

#include <cstdio>

namespace orxutil {
namespace {

const char kUsage[] = "usage: orxutil check FILE";

const char kHelp[] =
    "usage: orxutil check FILE\n"
    "\n"
    "Reads a keyed file of either format from end to end: every key tree\n"
    "(node types and addresses, entry counts, the order of entries, the\n"
    "bounds of inner entries, end markers, leaf depths, nodes reached twice)\n"
    "and every record a key reaches (its entry must be the value the record\n"
    "builds), and compares the record count of the header with key 0. In a\n"
    "format-2 file it also walks the block map: each physical block serves\n"
    "one logical block, each block in use has the type and number its map\n"
    "entry gives, the pieces of each data block lie inside it, and the data\n"
    "blocks hold as many records as key 0. Prints one line per problem.\n"
    "Exit status 0 when the file is sound, 1 when a problem was found or the\n"
    "file could not be opened, 2 for bad arguments.\n";

} // namespace

// No options are declared, so any option but -h or --help is a usage error.
int RunCheck(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {}, parsed, error))
        return UsageError("check", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("check", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    const std::string &path = parsed.positional[0];
    // The check walks the file's own blocks, which only the server can reach.
    if (IsRemoteName(path)) {
        std::fprintf(stderr, "orxutil check: %s is on a server; check reads the file where it is stored\n",
                     path.c_str());
        return kExitFailed;
    }
    int type = 0;
    // The file's magic, read before any open, picks the checker. A file that is not keyed is
    // refused with its type named.
    const char *typeName = TypeOfMagic(ReadMagic(path), &type);
    if (type != ORK_TYPE_KEYED && type != ORK_TYPE_KEYED2) {
        std::fprintf(stderr, "orxutil check: %s is a %s; check reads keyed files\n", path.c_str(), typeName);
        return kExitFailed;
    }
    DataFile file;
    if (!file.Open("check", path, ORK_OPEN_READONLY))
        return kExitFailed;
    std::vector<std::string> problems;
    // The checker returns nonzero only when it could not walk the file. The problems it found go
    // into the list.
    const int32_t failure = type == ORK_TYPE_KEYED ? orx::f1::CheckFormat1File(file.handle(), problems)
                                                   : orx::f2::CheckFormat2File(file.handle(), problems);
    if (failure != 0)
        return FileError("check", path, failure);
    for (const std::string &problem : problems)
        std::printf("%s\n", problem.c_str());
    // The summary's record count is the header's, taken from the open file.
    std::printf("%s: %zu problem%s, %lld records\n", path.c_str(), problems.size(), problems.size() == 1 ? "" : "s",
                file.Fact(ORK_QUERY_RECORD_COUNT));
    // Any problem at all gives exit status 1.
    return problems.empty() ? kExitOk : kExitFailed;
}

} // namespace orxutil
