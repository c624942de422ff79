// orxutil stat FILE: the file's type, its header fields and record count.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "stat_keyed.h"

#include "indexed/face.h"

#include <cstdio>

namespace orxutil {
namespace {

const char kUsage[] = "usage: orxutil stat FILE";

const char kHelp[] =
    "usage: orxutil stat FILE\n"
    "\n"
    "Prints the file's type (from its first eight bytes) and, for indexed\n"
    "files, the header fields (magic, record length, record limit, record\n"
    "count, flags, field separator) and how many records the file's size\n"
    "holds; for keyed files the storage model, lengths, counters and every\n"
    "key with its segments in words, as the file's header stands when it is\n"
    "shown. A file on a server (a remote name) shows its type, record count\n"
    "and largest data as its server tells them. Exit status 0 when the file opened through the library\n"
    "and was shown, 1 when not (the error is printed), 2 for bad arguments.\n";

// Returns the library's error from DescribeIndexedFile without printing anything, or 0 after
// printing every header line; RunStat turns a nonzero result into a FileError.
int32_t PrintIndexed(const DataFile &file) {
    orx::IndexedFacts facts;
    if (const int32_t error = orx::DescribeIndexedFile(file.handle(), facts); error != 0)
        return error;
    std::printf("magic:         %s\n", facts.magic.c_str());
    std::printf("record length: %u\n", static_cast<unsigned>(facts.recordLength));
    // A record limit of 0 is printed as "none".
    if (facts.recordLimit)
        std::printf("record limit:  %lu\n", static_cast<unsigned long>(facts.recordLimit));
    else
        std::printf("record limit:  none\n");
    std::printf("record count:  %lu\n", static_cast<unsigned long>(facts.recordCount));
    std::printf("flags:         0x%02X\n", static_cast<unsigned>(facts.flags));
    std::printf("separator:     %s\n", DescribeSeparator(facts.separator).c_str());
    std::printf("file size:     %lld bytes\n", static_cast<long long>(facts.fileSize));
    // Fewer records held than counted means the file is shorter than its header claims; the
    // warning names the error that reading the missing ones gives. Extra bytes are noted only when
    // every counted record is present: fileSize 1100 with countedEnd 1000 prints "100 bytes after
    // the last counted record".
    if (facts.recordsHeld < facts.recordCount)
        std::printf("warning:       the file holds only %lld of its %lu records; reading the others gives "
                    "error %d\n",
                    static_cast<long long>(facts.recordsHeld), static_cast<unsigned long>(facts.recordCount),
                    ORK_ERR_END_OF_FILE);
    else if (facts.fileSize > facts.countedEnd)
        std::printf("note:          %lld bytes after the last counted record\n",
                    static_cast<long long>(facts.fileSize - facts.countedEnd));
    return 0;
}

// What any handle answers about its file.
void PrintHandleFacts(const DataFile &file) {
    // Both values come from the handle's query answers, not from a header, so this works for any
    // type the handle opened.
    std::printf("record count:  %lld\n", file.Fact(ORK_QUERY_RECORD_COUNT));
    std::printf("largest data:  %lld bytes\n", file.Fact(ORK_QUERY_MAX_DATA_LENGTH));
}

} // namespace

int RunStat(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {}, parsed, error))
        return UsageError("stat", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("stat", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    const std::string &path = parsed.positional[0];

    // The type comes from the magic bytes ReadMagic reads before the library opens the file; type
    // stays 0 if TypeOfMagic sets nothing.
    int type = 0;
    const char *typeName = TypeOfMagic(ReadMagic(path), &type);
    DataFile file;
    // Read-only: stat never writes. Open prints its own error, and the command exits with
    // kExitFailed.
    if (!file.Open("stat", path, ORK_OPEN_READONLY))
        return kExitFailed;
    std::printf("file:          %s\n", path.c_str());
    std::printf("type:          %s (type %d)\n", typeName, type);
    int32_t failure = 0;
    // A server's file has no header here to show: its handle answers what
    // the server told at open.
    if (IsRemoteName(path)) {
        // The remote test comes first, so a remote name never reaches the header printers,
        // whatever type its magic gave.
        std::printf("server:        the file is read through its server\n");
        PrintHandleFacts(file);
    } else if (type == ORK_TYPE_INDEXED) {
        failure = PrintIndexed(file);
    } else if (type == ORK_TYPE_KEYED) {
        failure = PrintFormat1(file);
    } else if (type == ORK_TYPE_KEYED2) {
        failure = PrintFormat2(file);
    } else {
        // A type with no header printer still shows the handle's record count and largest data.
        PrintHandleFacts(file);
    }
    // Only the three header printers set failure. Remote files and other types exit 0 once they
    // have opened.
    return failure != 0 ? FileError("stat", path, failure) : kExitOk;
}

} // namespace orxutil
