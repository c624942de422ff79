// orxutil create FILE --schema SCHEMA: makes an empty keyed file of either
// format.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "schema.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orxutil {
namespace {

// The short usage line given to UsageError for every argument or schema problem; kHelp below is
// the full text that --help prints.
const char kUsage[] = "usage: orxutil create FILE --schema SCHEMA [--force]";

const char kHelp[] =
    "usage: orxutil create FILE --schema SCHEMA [--force]\n"
    "\n"
    "Makes an empty keyed file from a JSON schema and opens it through the\n"
    "library to check it. An existing FILE is replaced only with --force.\n"
    "The schema (defaults in brackets):\n"
    "\n"
    "  {\n"
    "    \"format\": 1 | 2,                  [1] format-2 files are written\n"
    "                                     copy-on-write and survive a writer\n"
    "                                     killed at any moment\n"
    "    \"storage\": \"slot\" | \"block\",        [slot] format 1: fixed record slots,\n"
    "                                     or data blocks with space maps\n"
    "    \"compressed\": true | false,       [false] data blocks only\n"
    "    \"block_size_kib\": 1..128,         [1] format 2: 4..128 [4]\n"
    "    \"large_file\": true | false,       [false] format 2: 64-bit offsets\n"
    "    \"data_length\": N,                 the longest data of a record (part),\n"
    "                                     0..32767; in the block model a part\n"
    "                                     must fit a data block\n"
    "    \"primary_key_length\": N,          the primary key area, 0..127\n"
    "    \"record_limit\": N,                [0 = none] up to 2147483647\n"
    "    \"fill_percent\": 0..100,           [0] format 1: fill threshold of\n"
    "                                     data blocks\n"
    "    \"separator\": \";\" | 59 | null,     [null = 0x8A] field separator\n"
    "    \"keys\": [                         key 1 (primary), key 2, ...\n"
    "      { \"unique\": true | false,       [false] alternate keys\n"
    "        \"segments\": [ { \"field\": \"key\" | \"data\" | N,   [key]\n"
    "                        \"offset\": N, \"length\": N,\n"
    "                        \"descending\": bool, \"fold\": \"upper\" | \"lower\",\n"
    "                        \"accents\": false (strip them), \"flags\": N,\n"
    "                        \"pad\": N } ] } ]\n"
    "  }\n"
    "\n"
    "Example: a customer file with a unique name key and a city key:\n"
    "  {\"data_length\": 80, \"primary_key_length\": 8,\n"
    "   \"keys\": [{\"segments\": [{\"length\": 8}]},\n"
    "            {\"unique\": true, \"segments\": [{\"field\": 1, \"length\": 20,\n"
    "                                           \"fold\": \"upper\"}]},\n"
    "            {\"segments\": [{\"field\": 3, \"length\": 12}]}],\n"
    "   \"separator\": \";\"}\n"
    "\n"
    "Exit status 0 when the file was made, 1 when it could not be, 2 for bad\n"
    "arguments or a bad schema.\n";

// The schema's text, or what keeps it from being read: a folder among other
// things (reading one fails with an exception on some systems).
std::string ReadSchemaText(const std::string &path, std::string &text) {
    // The error_code overload makes is_directory report false instead of throwing when the path is
    // missing or unreadable, so those cases fall through to the open below and get its message.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return "the schema " + path + " is a folder";
    // Binary mode reads the schema byte for byte, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    // Reading a folder can throw on some systems. The exception is turned into badbit so the
    // single return below reports it like any other read failure.
    try {
        if (in)
            text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception &) {
        in.setstate(std::ios::badbit);
    }
    // An empty result means success, and any other text is the message. A missing file fails to
    // open and gives "cannot read the schema X". An empty file is read as empty text and left to
    // ParseSchema to reject.
    return in && !in.bad() ? std::string() : "cannot read the schema " + path;
}

} // namespace

// The steps run in a fixed order: arguments, help, exactly one FILE, then the schema is read and
// parsed. All of this happens before FILE is checked or written, so a bad command line or schema
// never touches an existing file.
int RunCreate(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--schema", true}, {"--force", false}}, parsed, error))
        return UsageError("create", kUsage, error);
    // Help is checked before the positional count, so "create --help" works without FILE.
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("create", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    if (!parsed.Has("--schema"))
        return UsageError("create", kUsage, "--schema is missing");
    const std::string &path = parsed.positional[0];
    std::string text;
    // Schema read and parse problems go through UsageError, the bad-arguments path, not
    // kExitFailed.
    if (std::string problem = ReadSchemaText(parsed.Value("--schema"), text); !problem.empty())
        return UsageError("create", kUsage, problem);
    Schema schema;
    if (std::string problem = ParseSchema(text, schema); !problem.empty())
        return UsageError("create", kUsage, "schema: " + problem);
    // Whether FILE exists is judged by whether it opens for reading; without --force such a file
    // stops the command with exit 1.
    if (!parsed.Has("--force") && std::ifstream(path).good()) {
        std::fprintf(stderr, "orxutil create: %s exists (use --force to replace it)\n", path.c_str());
        return kExitFailed;
    }
    // A format of 2 selects the format-2 creator, and any other value selects format 1. Each
    // creator returns empty text on success or a message.
    const std::string problem = schema.format == 2 ? orx::f2::CreateFormat2File(path, schema.format2)
                                                   : orx::f1::CreateFormat1File(path, schema.format1);
    if (!problem.empty()) {
        std::fprintf(stderr, "orxutil create: %s\n", problem.c_str());
        return kExitFailed;
    }
    DataFile file;
    // Reopening the new file through the library checks that it is usable. Mode 0 is passed, and a
    // failed open returns kExitFailed with no message printed here.
    if (!file.Open("create", path, 0))
        return kExitFailed;
    // The key count is the zero-based key number of the last segment plus one. For example,
    // segments for keys 0, 0, 1, 2 end at 2 and print "3 keys"; a single key prints "1 key".
    const int keys = schema.format1.segments.back().key + 1;
    std::printf("%s: an empty format-%d file with %d key%s\n", path.c_str(), schema.format, keys, keys == 1 ? "" : "s");
    return kExitOk;
}

} // namespace orxutil
