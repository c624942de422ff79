// orxutil dump FILE [--format text|json|hex]: every record, one per line.
#include "args.h"
#include "commands.h"
#include "console.h"
#include "data_file.h"
#include "dump_keyed.h"
#include "output.h"
#include "progress.h"
#include "record_format.h"

#include <cstdio>
#include <vector>

namespace orxutil {
namespace {

// The usage line for UsageError; kHelp is what --help prints.
const char kUsage[] = "usage: orxutil dump FILE [--format text|json|hex] [--key N | --raw]";

const char kHelp[] =
    "usage: orxutil dump FILE [--format text|json|hex] [--key N | --raw]\n"
    "\n"
    "Reads every record through the library and prints one line per record.\n"
    "An indexed file is read from record 0 up to its record count. A keyed\n"
    "file is read in the order of key N (1 = the primary key, the default;\n"
    "2, 3, ... its alternate keys), or with --raw in the physical order of\n"
    "its data blocks (files of the block model); a record is its primary key\n"
    "area followed by its data. A view (a name with \"@\") is read in the order\n"
    "its runtime gives; ORXIO_VIEWS names the folders of its definitions and\n"
    "ORXIO_VIEWS_RUNTIME the runtime's folder. Formats:\n"
    "\n"
    "  text  (the default) the record without the zero bytes that pad it to\n"
    "        the record length; the field separator as a TAB; printable ASCII\n"
    "        as it is, except \"\\\" as \"\\\\\"; every other byte as \"\\xNN\".\n"
    "        'orxutil load' reads this form back exactly\n"
    "  json  one JSON object per line: {\"record\":N,\"key\":\"0000000N\",\n"
    "        \"data\":TEXT,\"fields\":[...],\"hex\":HEX}; data and fields are the\n"
    "        padded-off record as Windows-1252 text, fields only when the file\n"
    "        has a separator, hex is all L bytes\n"
    "  hex   all L bytes of the record in hexadecimal ('orxutil load --format\n"
    "        hex' reads it back)\n"
    "\n"
    "Exit status 0 when every record was read, 1 when the file could not be\n"
    "opened or a record could not be read (the records before it are\n"
    "printed), 2 for bad arguments.\n";

} // namespace

// Chooses how to read by kind: a name containing "@" is a view, a keyed magic goes to
// DumpKeyedFile, and only an indexed file is read by the loop in this function.
int RunDump(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}, {"--key", true}, {"--raw", false}}, parsed, error))
        return UsageError("dump", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("dump", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    RecordFormat format = RecordFormat::Text;
    if (parsed.Has("--format") && !ParseRecordFormat(parsed.Value("--format"), format))
        return UsageError("dump", kUsage, "--format must be text, json or hex, not '" + parsed.Value("--format") + "'");
    const std::string &path = parsed.positional[0];

    // The view test looks only for "@" anywhere in the name and runs before any magic is read.
    if (path.find('@') != std::string::npos) { // a view: its records in the order its runtime gives
        DataFile view;
        if (!view.Open("dump", path, ORK_OPEN_READONLY))
            return kExitFailed;
        SetBinaryMode(kStandardOutput);
        // Views always get key 1 and raw set to false, so --key and --raw have no effect on them.
        return DumpKeyedFile(view, ORK_TYPE_VIEW, format, 1, false);
    }
    int type = 0;
    // The type comes from the file's magic bytes, read before the library opens the file. typeName
    // is used only in the error message for an unsupported type.
    const char *typeName = TypeOfMagic(ReadMagic(path), &type);
    DataFile file;
    if (!file.Open("dump", path, ORK_OPEN_READONLY))
        return kExitFailed;
    if (type == ORK_TYPE_KEYED || type == ORK_TYPE_KEYED2) {
        uint64_t key = 1;
        // A ceiling of 16 plus the check against 0 gives 1..16. --key is read only for keyed
        // files, so an indexed file ignores it.
        if (parsed.Has("--key") && (!ParseNumber(parsed.Value("--key"), 16, key) || key < 1))
            return UsageError("dump", kUsage, "--key must be 1..16");
        SetBinaryMode(kStandardOutput);
        return DumpKeyedFile(file, type, format, static_cast<int>(key), parsed.Has("--raw"));
    }
    if (type != ORK_TYPE_INDEXED) {
        std::fprintf(stderr, "orxutil dump: %s is a %s\n", path.c_str(), typeName);
        return kExitFailed;
    }

    const ORK_HANDLE h = file.handle();
    const int32_t length = static_cast<int32_t>(file.Fact(ORK_QUERY_MAX_DATA_LENGTH));
    // The record count is taken as an unsigned 32-bit value before being widened to 64 bits.
    const uint64_t count = static_cast<uint32_t>(file.Fact(ORK_QUERY_RECORD_COUNT));
    const int32_t separator = static_cast<int32_t>(file.Fact(ORK_QUERY_SEPARATOR));
    // Each read fills 8 bytes ahead of the record; JSON output uses those 8 bytes as the key text.
    // With a length of 80 the buffer is 88 bytes, and every read must return exactly 88.
    std::vector<uint8_t> buffer(8 + static_cast<size_t>(length));
    const int32_t size = static_cast<int32_t>(buffer.size());
    const uint8_t *record = buffer.data() + 8;

    SetBinaryMode(kStandardOutput);
    Output out;
    Progress progress("dumping");
    // The seek must succeed before any read. The first read then uses ORK_READ_SAME and every
    // later one ORK_READ_NEXT.
    if (ORK_seek(h, "", 0, 1) != 0) {
        std::fprintf(stderr, "orxutil dump: seek: error %d: %s\n", ORK_geterrno(h), ORK_strerr(h));
        return kExitFailed;
    }
    for (uint64_t n = 0; n < count; ++n) {
        int32_t got = ORK_read(h, buffer.data(), size, n == 0 ? ORK_READ_SAME : ORK_READ_NEXT);
        // Any short read stops the dump. Output is flushed first so the records already read are
        // printed, progress is closed at n, and the message gives the record number with the
        // library's error.
        if (got != size) {
            out.Flush();
            progress.Finish(n);
            std::fprintf(stderr, "orxutil dump: record %llu of %llu: error %d: %s\n",
                         static_cast<unsigned long long>(n), static_cast<unsigned long long>(count),
                         ORK_geterrno(h), ORK_strerr(h));
            return kExitFailed;
        }
        switch (format) {
        case RecordFormat::Text:
            // TrimmedLength drops the trailing zero padding, and the separator is passed so
            // EscapeText can print it as a TAB.
            out.Line(EscapeText(record, TrimmedLength(record, length), separator));
            break;
        case RecordFormat::Hex:
            out.Line(ToHex(record, length));
            break;
        case RecordFormat::Json:
            // JSON also gets the record number and the 8 leading bytes as the key.
            out.Line(JsonLine(static_cast<int64_t>(n), std::string(buffer.begin(), buffer.begin() + 8),
                              record, length, separator));
            break;
        }
        progress.Update(n + 1);
    }
    progress.Finish(count);
    // Exit 0 also requires that all buffered output was written.
    if (!out.Flush()) {
        std::fprintf(stderr, "orxutil dump: cannot write the output\n");
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace orxutil
