// orxutil create FILE --schema SCHEMA: makes an empty format-1 file.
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

const char kUsage[] = "usage: orxutil create FILE --schema SCHEMA [--force]";

const char kHelp[] =
    "usage: orxutil create FILE --schema SCHEMA [--force]\n"
    "\n"
    "Makes an empty format-1 keyed file from a JSON schema and opens it\n"
    "through the library to check it. An existing FILE is replaced only with\n"
    "--force. The schema (defaults in brackets):\n"
    "\n"
    "  {\n"
    "    \"storage\": \"slot\" | \"block\",        [slot] fixed record slots, or\n"
    "                                     data blocks with space maps\n"
    "    \"compressed\": true | false,       [false] block model only\n"
    "    \"block_size_kib\": 1..128,         [1]\n"
    "    \"data_length\": N,                 the longest data of a record (part),\n"
    "                                     0..32767; in the block model a part\n"
    "                                     must fit a data block\n"
    "    \"primary_key_length\": N,          the primary key area, 0..127\n"
    "    \"record_limit\": N,                [0 = none] up to 2147483647\n"
    "    \"fill_percent\": 0..100,           [0] fill threshold of data blocks\n"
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
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return "the schema " + path + " is a folder";
    std::ifstream in(path, std::ios::binary);
    try {
        if (in)
            text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception &) {
        in.setstate(std::ios::badbit);
    }
    return in && !in.bad() ? std::string() : "cannot read the schema " + path;
}

} // namespace

int RunCreate(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--schema", true}, {"--force", false}}, parsed, error))
        return UsageError("create", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("create", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    if (!parsed.Has("--schema"))
        return UsageError("create", kUsage, "--schema is missing");
    const std::string &path = parsed.positional[0];
    std::string text;
    if (std::string problem = ReadSchemaText(parsed.Value("--schema"), text); !problem.empty())
        return UsageError("create", kUsage, problem);
    orx::f1::FilePlan layout;
    if (std::string problem = ParseSchema(text, layout); !problem.empty())
        return UsageError("create", kUsage, "schema: " + problem);
    if (!parsed.Has("--force") && std::ifstream(path).good()) {
        std::fprintf(stderr, "orxutil create: %s exists (use --force to replace it)\n", path.c_str());
        return kExitFailed;
    }
    if (std::string problem = orx::f1::CreateFormat1File(path, layout); !problem.empty()) {
        std::fprintf(stderr, "orxutil create: %s\n", problem.c_str());
        return kExitFailed;
    }
    DataFile file;
    if (!file.Open("create", path, 0))
        return kExitFailed;
    const int keys = layout.segments.back().key + 1;
    std::printf("%s: an empty format-1 file with %d key%s\n", path.c_str(), keys, keys == 1 ? "" : "s");
    return kExitOk;
}

} // namespace orxutil
