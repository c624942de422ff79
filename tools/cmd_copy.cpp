// orxutil copy SRC DST: rebuilds a format-1 file through the library.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "progress.h"

#include "core/core.h"
#include "format1/create.h"
#include "format1/format1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

orx::f1::FileSpec LayoutOf(const orx::f1::File &file) {
    const orx::f1::Layout &layout = file.layout;
    orx::f1::FileSpec out;
    out.blockModel = layout.blockModel;
    out.compressed = layout.compressed;
    out.blockSizeCode = static_cast<int>(layout.blockSize / 1024) - 1;
    out.maxDataLength = layout.maxDataLength;
    out.primaryKeyLength = layout.primaryKeyLength;
    out.recordLimit = file.recordLimit;
    out.fillPercent = file.header[242];
    out.separator = (layout.options1 & orx::f1::kOptSeparator) ? file.header[247] : -1;
    out.moreOptions1 = layout.options1;
    out.moreOptions2 = layout.options2;
    std::memcpy(out.identity, file.identity, 4);
    for (const orx::f1::Segment &s : layout.segments)
        if (s.key <= layout.highestKey)
            out.segments.push_back({s.key, s.field, s.offset, s.length, s.descending, static_cast<uint16_t>(s.flags), s.pad});
    return out;
}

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
    orx::f1::Format1Handle &reader = orx::f1::AsFormat1(*orx::FindHandle(from));
    if (std::string problem = orx::f1::CreateFormat1File(target, LayoutOf(reader.file())); !problem.empty()) {
        std::fprintf(stderr, "orxutil copy: %s\n", problem.c_str());
        ORK_DeAllocEnv(env);
        return kExitFailed;
    }
    const ORK_HANDLE to = ORK_OpenExt(env, target.c_str(), nullptr, 0, 0, &openError);
    int status = to == -1 ? kExitFailed : kExitOk;
    const int32_t area = reader.layout().primaryKeyLength;
    std::vector<char> buffer(65536);
    Progress progress("copying");
    uint64_t copied = 0;
    ORK_seek(from, "", 0, 1);
    for (int32_t got; status == kExitOk && (got = ORK_read(from, buffer.data(), static_cast<int32_t>(buffer.size()),
                                                           ORK_READ_NEXT)) >= 0;) {
        // The record's own primary key length (a file of keys only keeps
        // no records: the key value holds it).
        const int32_t keyLength = reader.layout().maxDataLength ? reader.records[0][0] & 0x7F
                                                                : std::min<int32_t>(reader.savedKey[0], area);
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
