// orxutil copy SRC DST: rebuilds a keyed file through the library, in its
// own format or in the other one.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "progress.h"
#include "schema.h"

#include "format1/face.h"
#include "format2/face.h"

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <vector>

namespace orxutil {
namespace {

// The command reads three options: --format and --password take a value, and --force is a flag.
const char kUsage[] = "usage: orxutil copy SRC DST [--format 1|2] [--password TEXT] [--force]";

const char kHelp[] =
    "usage: orxutil copy SRC DST [--format 1|2] [--password TEXT] [--force]\n"
    "\n"
    "Makes DST a new keyed file with SRC's layout (storage model, block\n"
    "size, lengths, keys and their segments, file identity) and writes every\n"
    "record of SRC into it in primary key order, then its dictionary records,\n"
    "all through the library: the result has fresh, densely filled trees and\n"
    "blocks. DST has SRC's format unless --format says otherwise: a format-1\n"
    "file becomes a format-2 file of blocks of its block size (4 KiB at\n"
    "least), a format-2 file a format-1 file of data blocks of its block size,\n"
    "with the same keys, records and dictionary. --password opens a protected\n"
    "SRC. An existing DST is replaced only with --force. Exit status 0 when\n"
    "every record was copied, 1 when something failed (the message says\n"
    "what), 2 for bad arguments.\n";

// Makes the empty target in the format asked for, with the source's layout.
std::string MakeTarget(ORK_HANDLE from, int sourceType, int format, const std::string &target, int32_t &area,
                       int32_t &failure) {
    // Only the struct for the source's format is described and filled. The other is given a layout
    // planned from it when the format changes.
    orx::f1::Format1Facts facts1;
    orx::f2::Format2Facts facts2;
    failure = sourceType == ORK_TYPE_KEYED ? orx::f1::DescribeFormat1File(from, facts1)
                                           : orx::f2::DescribeFormat2File(from, facts2);
    if (failure != 0)
        return "";
    // area is the source's primary key length, which RunCopy uses to split each record it reads.
    if (sourceType == ORK_TYPE_KEYED) {
        area = facts1.layout.primaryKeyLength;
        if (format == 1)
            return orx::f1::CreateFormat1File(target, facts1.layout);
        // Block size code 2 becomes 4 and code 5 becomes 6: one more than the source's code, but
        // never below 4. The identity is copied in after planning.
        facts2.layout = Format2PlanOf(facts1.layout, std::max(4, facts1.layout.blockSizeCode + 1));
        std::copy_n(facts1.layout.identity, 4, facts2.layout.identity);
        return orx::f2::CreateFormat2File(target, facts2.layout);
    }
    area = facts2.layout.primaryKeyLength;
    if (format == 2)
        return orx::f2::CreateFormat2File(target, facts2.layout);
    facts1.layout = Format1PlanOf(facts2.layout);
    std::copy_n(facts2.layout.identity, 4, facts1.layout.identity);
    return orx::f1::CreateFormat1File(target, facts1.layout);
}

// Copies dictionary record index; false when the source has none there.
bool CopyDictionaryRecord(ORK_HANDLE from, ORK_HANDLE to, int32_t index, std::vector<uint8_t> &buffer) {
    // A negative length means there is no dictionary record at index. Records larger than the
    // buffer are bounded by its size.
    const int32_t length = ORK_dict(from, index, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (length < 0)
        return false;
    return ORK_dict_add(to, index, buffer.data(), length) == 0;
}

} // namespace

int RunCopy(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}, {"--password", true}, {"--force", false}}, parsed, error))
        return UsageError("copy", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 2)
        return UsageError("copy", kUsage, "SRC and DST are needed");
    const std::string &source = parsed.positional[0], &target = parsed.positional[1];
    int type = 0;
    // The type comes from the magic, before any open, so that a file that is not keyed is refused
    // early.
    TypeOfMagic(ReadMagic(source), &type);
    if (type != ORK_TYPE_KEYED && type != ORK_TYPE_KEYED2) {
        std::fprintf(stderr, "orxutil copy: %s is not a keyed file\n", source.c_str());
        return kExitFailed;
    }
    int format = type == ORK_TYPE_KEYED ? 1 : 2;
    if (parsed.Has("--format")) {
        const std::string asked = parsed.Value("--format");
        if (asked != "1" && asked != "2")
            return UsageError("copy", kUsage, "--format is 1 or 2, not " + asked);
        format = asked[0] - '0';
    }
    // An existing target is detected by opening it for reading; --force skips the test, and the
    // file is replaced.
    if (!parsed.Has("--force") && std::ifstream(target).good()) {
        std::fprintf(stderr, "orxutil copy: %s exists (use --force to replace it)\n", target.c_str());
        return kExitFailed;
    }
    const std::string password = parsed.Value("--password");
    ORK_ENV env = ORK_AllocEnv();
    int32_t openError = 0;
    const ORK_HANDLE from = ORK_OpenExt(env, source.c_str(), password.c_str(), static_cast<int32_t>(password.size()),
                                        ORK_OPEN_READONLY, &openError);
    // Each early return frees the environment first.
    if (from == -1) {
        std::fprintf(stderr, "orxutil copy: cannot open %s: error %d: %s\n", source.c_str(), openError,
                     ErrorTextOf(openError));
        ORK_DeAllocEnv(env);
        return kExitFailed;
    }
    int32_t area = 0, failure = 0;
    const std::string problem = MakeTarget(from, type, format, target, area, failure);
    // A nonzero failure means the source could not be described and is reported against it. A
    // nonempty problem is the message from creating the target.
    if (failure != 0) {
        ORK_DeAllocEnv(env);
        return FileError("copy", source, failure);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "orxutil copy: %s\n", problem.c_str());
        ORK_DeAllocEnv(env);
        return kExitFailed;
    }
    // If the target does not open, status is already failed, so neither the record loop nor the
    // dictionary copy runs.
    const ORK_HANDLE to = ORK_OpenExt(env, target.c_str(), nullptr, 0, 0, &openError);
    int status = to == -1 ? kExitFailed : kExitOk;
    std::vector<uint8_t> buffer(65536);
    Progress progress("copying");
    uint64_t copied = 0;
    // SeekFirst gives the read mode for the first record by key 1, or a value of 0 or less when
    // there is none. Each record after that is read with READ_NEXT.
    int32_t mode = SeekFirst(from, 1, type);
    for (int32_t got; status == kExitOk && mode > 0 && (got = ReadRecord(from, buffer, mode)) >= 0;
         mode = ORK_READ_NEXT) {
        // The record's own primary key length: the area holds it, then fill.
        int32_t keyLength = 0;
        const int32_t lengthFailure = type == ORK_TYPE_KEYED ? orx::f1::LastRecordKeyLength(from, keyLength)
                                                             : orx::f2::LastFormat2RecordKeyLength(from, keyLength);
        if (lengthFailure != 0) {
            status = FileError("copy", source, lengthFailure);
            break;
        }
        // The record read begins with its key area of area bytes, followed by the data. The data
        // goes in after the area, and the key is that area's first keyLength bytes. With area 10
        // and 50 bytes read, 40 data bytes are inserted.
        if (ORK_insert(to, buffer.data() + area, got - area, buffer.data(), keyLength) != 0) {
            std::fprintf(stderr, "orxutil copy: record %llu: error %d: %s\n", static_cast<unsigned long long>(copied),
                         ORK_geterrno(to), ORK_strerr(to));
            status = kExitFailed;
        }
        // A record whose insert failed is still counted. Status ends the loop before the next
        // read.
        progress.Update(++copied);
    }
    progress.Finish(copied);
    // Reads must have ended at end of file. Any other error means records were missed.
    if (status == kExitOk && ORK_geterrno(from) != ORK_ERR_END_OF_FILE) {
        std::fprintf(stderr, "orxutil copy: reading %s: error %d: %s\n", source.c_str(), ORK_geterrno(from),
                     ORK_strerr(from));
        status = kExitFailed;
    }
    // Dictionary records: the first, then those after it, then those before.
    if (status == kExitOk && CopyDictionaryRecord(from, to, 0, buffer)) {
        for (int32_t index = 1; CopyDictionaryRecord(from, to, index, buffer); ++index) {
        }
        for (int32_t index = -1; CopyDictionaryRecord(from, to, index, buffer); --index) {
        }
    }
    if (status == kExitOk)
        std::printf("copied %llu records from %s to %s\n", static_cast<unsigned long long>(copied), source.c_str(),
                    target.c_str());
    // The environment is freed on every path, and the status from the record loop is returned.
    ORK_DeAllocEnv(env);
    return status;
}

} // namespace orxutil
