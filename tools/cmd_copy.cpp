// orxutil copy SRC DST: rebuilds a format-1 file through the library.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "progress.h"

#include "format1/face.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace orxutil {
namespace {

const char kUsage[] = "usage: orxutil copy SRC DST [--password TEXT] [--force]";

const char kHelp[] =
    "usage: orxutil copy SRC DST [--password TEXT] [--force]\n"
    "\n"
    "Makes DST a new format-1 file with SRC's layout (storage model, block\n"
    "size, lengths, keys and their segments, file identity) and writes every\n"
    "record of SRC into it in primary key order, then its dictionary records,\n"
    "all through the library: the result has fresh, densely filled trees and\n"
    "blocks. --password opens a protected SRC. An existing DST is replaced\n"
    "only with --force. Exit status 0 when every record was copied, 1 when\n"
    "something failed (the message says what), 2 for bad arguments.\n";

// Copies dictionary record index; false when the source has none there.
bool CopyDictionaryRecord(ORK_HANDLE from, ORK_HANDLE to, int32_t index, std::vector<char> &buffer) {
    const int32_t length = ORK_dict(from, index, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (length < 0)
        return false;
    return ORK_dict_add(to, index, buffer.data(), length) == 0;
}

} // namespace

int RunCopy(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--password", true}, {"--force", false}}, parsed, error))
        return UsageError("copy", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 2)
        return UsageError("copy", kUsage, "SRC and DST are needed");
    const std::string &source = parsed.positional[0], &target = parsed.positional[1];
    int type = 0;
    TypeOfMagic(ReadMagic(source), &type);
    if (type != ORK_TYPE_KEYED) {
        std::fprintf(stderr, "orxutil copy: %s is not a format-1 keyed file\n", source.c_str());
        return kExitFailed;
    }
    if (!parsed.Has("--force") && std::ifstream(target).good()) {
        std::fprintf(stderr, "orxutil copy: %s exists (use --force to replace it)\n", target.c_str());
        return kExitFailed;
    }
    const std::string password = parsed.Value("--password");
    ORK_ENV env = ORK_AllocEnv();
    int32_t openError = 0;
    const ORK_HANDLE from = ORK_OpenExt(env, source.c_str(), password.c_str(), static_cast<int32_t>(password.size()),
                                        ORK_OPEN_READONLY, &openError);
    if (from == -1) {
        std::fprintf(stderr, "orxutil copy: cannot open %s: error %d: %s\n", source.c_str(), openError,
                     ErrorTextOf(openError));
        ORK_DeAllocEnv(env);
        return kExitFailed;
    }
    orx::f1::Format1Facts facts;
    if (const int32_t failure = orx::f1::DescribeFormat1File(from, facts); failure != 0) {
        ORK_DeAllocEnv(env);
        return FileError("copy", source, failure);
    }
    if (std::string problem = orx::f1::CreateFormat1File(target, facts.layout); !problem.empty()) {
        std::fprintf(stderr, "orxutil copy: %s\n", problem.c_str());
        ORK_DeAllocEnv(env);
        return kExitFailed;
    }
    const ORK_HANDLE to = ORK_OpenExt(env, target.c_str(), nullptr, 0, 0, &openError);
    int status = to == -1 ? kExitFailed : kExitOk;
    const int32_t area = facts.layout.primaryKeyLength;
    std::vector<char> buffer(65536);
    Progress progress("copying");
    uint64_t copied = 0;
    ORK_seek(from, "", 0, 1);
    for (int32_t got; status == kExitOk && (got = ORK_read(from, buffer.data(), static_cast<int32_t>(buffer.size()),
                                                           ORK_READ_NEXT)) >= 0;) {
        // The record's own primary key length: the area holds it, then fill.
        int32_t keyLength = 0;
        if (const int32_t failure = orx::f1::LastRecordKeyLength(from, keyLength); failure != 0) {
            status = FileError("copy", source, failure);
            break;
        }
        if (ORK_insert(to, buffer.data() + area, got - area, buffer.data(), keyLength) != 0) {
            std::fprintf(stderr, "orxutil copy: record %llu: error %d: %s\n", static_cast<unsigned long long>(copied),
                         ORK_geterrno(to), ORK_strerr(to));
            status = kExitFailed;
        }
        progress.Update(++copied);
    }
    progress.Finish(copied);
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
    ORK_DeAllocEnv(env);
    return status;
}

} // namespace orxutil
