// orxutil stat FILE: the file's type, its header fields and record count.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "stat_format1.h"

#include "indexed/indexed_header.h"

#include <cstdio>
#include <fstream>

namespace orxutil {
namespace {

const char kUsage[] = "usage: orxutil stat FILE";

const char kHelp[] =
    "usage: orxutil stat FILE\n"
    "\n"
    "Prints the file's type (from its first eight bytes) and, for indexed\n"
    "files, the header fields (magic, record length, record limit, record\n"
    "count, flags, field separator) and how many records the file's size\n"
    "holds; for format-1 keyed files the storage model, lengths, counters\n"
    "and every key with its segments in words. The record count is the one the library reports for the open\n"
    "file. Exit status 0 when the file opened through the library, 1 when it\n"
    "did not (the error is printed), 2 for bad arguments.\n";

std::string HeaderBytes(const std::string &path, size_t *fileSize) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    *fileSize = static_cast<size_t>(in.tellg());
    in.seekg(0);
    std::string bytes(orx::kIndexedHeaderSize, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

void PrintIndexed(const std::string &path, const DataFile &file) {
    size_t size = 0;
    std::string bytes = HeaderBytes(path, &size);
    orx::IndexedHeader header;
    if (orx::DecodeIndexedHeader(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), header) !=
        orx::IndexedHeaderStatus::Ok) {
        std::printf("header:        unreadable\n");
        return;
    }
    std::printf("magic:         %.8s\n", header.magic);
    std::printf("record length: %u\n", static_cast<unsigned>(header.recordLength));
    if (header.recordLimit)
        std::printf("record limit:  %lu\n", static_cast<unsigned long>(header.recordLimit));
    else
        std::printf("record limit:  none\n");
    std::printf("record count:  %lld\n", file.Fact(ORK_QUERY_RECORD_COUNT));
    std::printf("flags:         0x%02X\n", static_cast<unsigned>(header.flags));
    const int32_t separator = static_cast<int32_t>(file.Fact(ORK_QUERY_SEPARATOR));
    std::printf("separator:     %s\n", DescribeSeparator(separator).c_str());
    std::printf("file size:     %llu bytes\n", static_cast<unsigned long long>(size));
    const unsigned long long count = header.recordCount;
    const unsigned long long held =
        size > orx::kIndexedFirstRecord ? (size - orx::kIndexedFirstRecord) / header.recordLength : 0;
    if (held < count)
        std::printf("warning:       the file holds only %llu of its %llu records; reading the others gives "
                    "error 4\n",
                    held, count);
    else if (size > orx::kIndexedFirstRecord + count * header.recordLength)
        std::printf("note:          %llu bytes after the last counted record\n",
                    static_cast<unsigned long long>(size - orx::kIndexedFirstRecord - count * header.recordLength));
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

    int type = 0;
    const char *typeName = TypeOfMagic(ReadMagic(path), &type);
    DataFile file;
    if (!file.Open("stat", path, ORK_OPEN_READONLY))
        return kExitFailed;
    std::printf("file:          %s\n", path.c_str());
    std::printf("type:          %s (type %d)\n", typeName, type);
    if (type == ORK_TYPE_INDEXED) {
        PrintIndexed(path, file);
    } else if (type == ORK_TYPE_KEYED) {
        PrintFormat1(file);
    } else {
        std::printf("record count:  %lld\n", file.Fact(ORK_QUERY_RECORD_COUNT));
        std::printf("largest data:  %lld bytes\n", file.Fact(ORK_QUERY_MAX_DATA_LENGTH));
    }
    return kExitOk;
}

} // namespace orxutil
