// orxutil load FILE [--format text|hex|json|csv] [--header] < records:
// adds the records of standard input to a file through the library.
#include "args.h"
#include "commands.h"
#include "console.h"
#include "data_file.h"
#include "line_reader.h"
#include "load_keyed.h"
#include "progress.h"
#include "record_format.h"

#include <cstdio>
#include <vector>

namespace orxutil {
namespace {

const char kUsage[] = "usage: orxutil load FILE [--format text|hex|json|csv] [--header] < RECORDS";

const char kHelp[] =
    "usage: orxutil load FILE [--format text|hex|json|csv] [--header] < RECORDS\n"
    "\n"
    "Appends one record to the indexed file FILE for every line of standard\n"
    "input, through the library (ORK_write with the key equal to the record\n"
    "count). Each record is zero-filled to the record length; a record longer\n"
    "than the record length stops the load.\n"
    "\n"
    "  text  (the default) the form 'orxutil dump' prints: a TAB stands for\n"
    "        the file's field separator (a TAB byte when the file has none);\n"
    "        \"\\\\\" is a backslash and \"\\xNN\" the byte NN; any other\n"
    "        character, and a backslash before anything else, is taken as it is\n"
    "  hex   the record's bytes in hexadecimal\n"
    "\n"
    "A line ends at LF; a CR before it is dropped. An empty line is a record\n"
    "of zero bytes. When standard error is a terminal, long loads show their\n"
    "progress there. Indexed files have no transactions: records appended\n"
    "before a failure stay. Two programs appending to one file at the same\n"
    "time can overwrite each other's records (the header is not locked).\n"
    "\n"
    "A keyed file takes its records, inserted with ORK_insert, in\n"
    "one of two forms; a key that exists stops the load:\n"
    "\n"
    "  json  (the default) one JSON object per line, {\"key\": TEXT, \"data\":\n"
    "        TEXT}; characters U+0000..U+00FF are the bytes 0..255\n"
    "  csv   one row per record: the primary key, a comma, the data. A field\n"
    "        in double quotes may hold commas and line breaks, and \"\" for a\n"
    "        quote; rows end at LF or CRLF; the bytes are taken as they are.\n"
    "        --header skips the first row. A row of other than two fields\n"
    "        stops the load\n"
    "\n"
    "Records inserted before a failure stay.\n"
    "\n"
    "Exit status 0 when every line was loaded, 1 when the file could not be\n"
    "opened or a line could not be loaded (the message names the line), 2 for\n"
    "bad arguments.\n";

} // namespace

int RunLoad(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}, {"--header", false}}, parsed, error))
        return UsageError("load", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("load", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    // csv is tested apart from ParseRecordFormat, so "csv" never reaches it; without --format the
    // format stays Text.
    const std::string formatName = parsed.Value("--format");
    const bool csv = formatName == "csv";
    RecordFormat format = RecordFormat::Text;
    // Any other unknown name, for example "--format xml", is a usage error (exit status 2) before
    // the file is read.
    if (parsed.Has("--format") && !csv && !ParseRecordFormat(formatName, format))
        return UsageError("load", kUsage, "--format must be text, hex, json or csv, not '" + formatName + "'");
    if (parsed.Has("--header") && !csv)
        return UsageError("load", kUsage, "--header goes with --format csv");
    const std::string &path = parsed.positional[0];

    // Which forms a file takes depends on its kind, so a mismatch is a bad
    // argument, found before the file is opened.
    int type = 0;
    const char *typeName = TypeOfMagic(ReadMagic(path), &type);
    // keyedForm holds for csv or an explicit json only. A keyed file loaded without --format still
    // gets JSON lines at the LoadKeyedFile call, because csv is false there.
    const bool keyedForm = csv || (parsed.Has("--format") && format == RecordFormat::Json);
    const bool keyed = type == ORK_TYPE_KEYED || type == ORK_TYPE_KEYED2;
    // For a keyed file only an explicit text or hex is refused; with no --format the check is
    // skipped.
    if (keyed && parsed.Has("--format") && !keyedForm)
        return UsageError("load", kUsage, "a keyed file loads JSON lines or CSV: --format json or csv");
    // The other mismatch: "--format csv" or "--format json" on a file whose magic is not keyed is
    // a usage error naming the path.
    if (!keyed && keyedForm)
        return UsageError("load", kUsage, "--format " + formatName + " is for keyed files, and " + path +
                                              " is not one");
    DataFile file;
    // Mode 0 rather than ORK_OPEN_READONLY, since records are written. Open prints its own message
    // on failure.
    if (!file.Open("load", path, 0))
        return kExitFailed;
    if (keyed)
        return LoadKeyedFile(file, path, csv ? KeyedInput::Csv : KeyedInput::JsonLines, parsed.Has("--header"));
    // Files neither keyed nor indexed are refused only after Open, so a file that cannot be opened
    // reports the open error instead.
    if (type != ORK_TYPE_INDEXED) {
        std::fprintf(stderr, "orxutil load: %s is a %s\n", path.c_str(), typeName);
        return kExitFailed;
    }

    const ORK_HANDLE h = file.handle();
    // The largest data length the handle reports is the bound each record is checked against. The
    // separator is handed to UnescapeText, so a TAB in the input becomes the file's own separator
    // byte.
    const size_t length = static_cast<size_t>(file.Fact(ORK_QUERY_MAX_DATA_LENGTH));
    const int32_t separator = static_cast<int32_t>(file.Fact(ORK_QUERY_SEPARATOR));
    // The record count before loading, used only for the "records first..last" range in the
    // summary.
    const uint64_t first = static_cast<uint32_t>(file.Fact(ORK_QUERY_RECORD_COUNT));

    // On Win32 this keeps CR LF and Ctrl-Z on standard input from being translated, so record
    // bytes reach LineReader unchanged.
    SetBinaryMode(kStandardInput);
    LineReader reader(stdin);
    Progress progress("loading");
    std::string line;
    std::string record;
    uint64_t loaded = 0;
    int status = kExitOk;
    // Each pass either breaks or increments loaded. So lineNumber is loaded + 1 whenever a line
    // fails, and the message names that line.
    for (uint64_t lineNumber = 1; reader.Next(line); ++lineNumber) {
        if (format == RecordFormat::Hex) {
            if (!FromHex(line, record)) {
                // The progress display is finished before every error message, so the message is
                // not mixed into a progress line on standard error.
                progress.Finish(loaded);
                std::fprintf(stderr, "orxutil load: line %llu: not an even number of hex digits\n",
                             static_cast<unsigned long long>(lineNumber));
                status = kExitFailed;
                break;
            }
        } else {
            record = UnescapeText(line, separator);
        }
        // The length is checked after unescaping, in bytes. With a record length of 80, an 81-byte
        // line stops the load, and the records already written stay.
        if (record.size() > length) {
            progress.Finish(loaded);
            std::fprintf(stderr, "orxutil load: line %llu: %llu bytes, longer than the record length %llu\n",
                         static_cast<unsigned long long>(lineNumber), static_cast<unsigned long long>(record.size()),
                         static_cast<unsigned long long>(length));
            status = kExitFailed;
            break;
        }
        // The key is the record count, which every write re-reads from the
        // header: the record goes after the last one.
        const std::string key = std::to_string(static_cast<uint32_t>(file.Fact(ORK_QUERY_RECORD_COUNT)));
        // A nonzero result is a failure; its number and text are then taken from the handle.
        if (ORK_write(h, record.data(), static_cast<int32_t>(record.size()), key.data(),
                      static_cast<int32_t>(key.size())) != 0) {
            progress.Finish(loaded);
            std::fprintf(stderr, "orxutil load: line %llu: record %s: error %d: %s\n",
                         static_cast<unsigned long long>(lineNumber), key.c_str(), ORK_geterrno(h), ORK_strerr(h));
            status = kExitFailed;
            break;
        }
        ++loaded;
        progress.Update(loaded);
    }
    progress.Finish(loaded);
    // A read failure is reported only when nothing else failed, because a break leaves standard
    // input unread on purpose.
    if (status == kExitOk && reader.failed()) {
        std::fprintf(stderr, "orxutil load: reading standard input failed\n");
        status = kExitFailed;
    }
    // The summary is printed even after a failure. With first 10 and loaded 3 it names records
    // 10..12, and the final count is read again from the file.
    if (loaded)
        std::printf("loaded %llu records into %s (records %llu..%llu); it holds %lld records\n",
                    static_cast<unsigned long long>(loaded), path.c_str(), static_cast<unsigned long long>(first),
                    static_cast<unsigned long long>(first + loaded - 1), file.Fact(ORK_QUERY_RECORD_COUNT));
    else
        std::printf("loaded no records into %s; it holds %lld records\n", path.c_str(),
                    file.Fact(ORK_QUERY_RECORD_COUNT));
    return status;
}

} // namespace orxutil
