// orxutil describe FILE: the library's description of a file and its keys,
// as a connectivity driver reads it.
#include "args.h"
#include "commands.h"
#include "data_file.h"
#include "output.h"
#include "record_format.h"

#include <cstdio>
#include <vector>

namespace orxutil {
namespace {

// The usage line for UsageError; kHelp is what --help prints.
const char kUsage[] = "usage: orxutil describe FILE [--format text|json]";
const char kHelp[] =
    "usage: orxutil describe FILE [--format text|json]\n"
    "\n"
    "Prints the file description (format, record counts and limits, largest\n"
    "data, block size, flags, separator) and each key with its segments (field\n"
    "255 is the primary key area) as the catalog reports them for format-1\n"
    "keyed files, indexed files and views. Exit status 0 when the file was\n"
    "described, 1 when it did not open or is not described, 2 for bad\n"
    "arguments.\n";

// Maps the format code from the file description to a name. Any unlisted code gives "unknown", and
// the text output still shows the numeric code beside it.
const char *FormatName(int32_t format) {
    switch (format) {
    case OR_FORMAT_INDEXED:
        return "indexed file";
    case OR_FORMAT_KEYED:
        return "format-1 keyed file";
    case OR_FORMAT_KEYED2:
        return "format-2 keyed file";
    case OR_FORMAT_VIEW:
        return "view";
    default:
        return "unknown";
    }
}

// Builds the names of the set flag bits, in table order and separated by single spaces. Bits that
// are not in the table are dropped, and when no listed bit is set the result is "none". For
// example, the block-model and compressed bits give "block-model compressed".
std::string FlagsText(int32_t flags) {
    static const struct {
        int32_t bit;
        const char *name;
    } kNames[] = {{OR_FILE_BLOCK_MODEL, "block-model"},   {OR_FILE_PADDED_KEYS, "padded-keys"},
                  {OR_FILE_SEPARATOR, "separator"},       {OR_FILE_LENGTH_PREFIXES, "length-prefixes"},
                  {OR_FILE_OPTION_80, "option-0x80"},     {OR_FILE_COMPRESSED, "compressed"},
                  {OR_FILE_OPTION2_02, "option2-0x02"},   {OR_FILE_OPTION2_04, "option2-0x04"},
                  {OR_FILE_READS_LOCK, "reads-lock"},     {OR_FILE_OPTION2_10, "option2-0x10"}};
    std::string text;
    for (const auto &name : kNames)
        if (flags & name.bit)
            text += (text.empty() ? "" : " ") + std::string(name.name);
    return text.empty() ? "none" : text;
}

// Joins two 32-bit halves into one 64-bit value. The low half is cast to uint32_t first so that a
// negative low word is not sign-extended over the high half: low −1 with high 0 gives 4294967295.
uint64_t Wide(int32_t low, int32_t high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low);
}

std::string N(int64_t value) { return std::to_string(value); }

// Prints value as zero-padded uppercase hex at least digits wide: Hex(10, 8) gives "0x0000000A"
// and Hex(0x1F, 2) gives "0x1F". Sixteen bytes hold "0x", eight digits and the terminator.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

} // namespace

// Opens the file read-only, asks the library for the file and index descriptions, and prints them
// as text lines or as a single JSON line.
int RunDescribe(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}}, parsed, error))
        return UsageError("describe", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    const std::string format = parsed.Value("--format", "text");
    if (format != "text" && format != "json")
        return UsageError("describe", kUsage, "--format is text or json");
    if (parsed.positional.size() != 1)
        return UsageError("describe", kUsage, parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    const std::string &path = parsed.positional[0];
    DataFile file;
    if (!file.Open("describe", path, ORK_OPEN_READONLY))
        return kExitFailed;
    OR_FILE_INFO info{};
    // keyCount enters as 16, matching the size of keys. After ORDescribeIndex, keyCount and
    // segmentCount hold how many entries the loops below read.
    int32_t keyCount = 16, segmentCount = 0;
    std::vector<OR_KEY_INFO> keys(16);
    std::vector<OR_SEGMENT_INFO> segments(16 * 256);
    // Both calls must succeed. Because of short-circuit evaluation, the index is not requested
    // when the file description fails.
    if (!ORDescribeFile(file.handle(), &info) ||
        !ORDescribeIndex(file.handle(), 0, &keyCount, &segmentCount, keys.data(), segments.data())) {
        std::fprintf(stderr, "orxutil describe: %s: the library does not describe this file\n", path.c_str());
        return kExitFailed;
    }
    // Record limit and count arrive as low and high 32-bit words. A limit of 0 is printed as
    // "none" in text and as 0 in JSON.
    const uint64_t limit = Wide(info.maxRecords, info.maxRecordsHigh), count = Wide(info.records, info.recordsHigh);
    Output out;
    if (format == "text") {
        out.Line("file:          " + path);
        out.Line("format:        " + std::string(FormatName(info.format)) + " (code " + N(info.format) + ")");
        out.Line("record limit:  " + (limit ? N(static_cast<int64_t>(limit)) : std::string("none")));
        out.Line("record count:  " + N(static_cast<int64_t>(count)));
        out.Line("largest data:  " + N(info.maxDataLength) + " bytes");
        out.Line("block size:    " + (info.blockKiB ? N(info.blockKiB) + " KiB" : std::string("none")));
        out.Line("identity:      " + Hex(static_cast<uint32_t>(info.identity), 8));
        out.Line("flags:         " + FlagsText(info.flags));
        out.Line("separator:     " + DescribeSeparator(info.separator));
        out.Line("keys:          " + N(info.keys) + ", " + N(info.segments) + " segments");
    }
    // The JSON for the keys is built in both formats but printed only for json.
    std::string keysJson;
    // segments is one flat array, key after key, so this index runs across all keys. If key 1 has
    // 2 segments it uses entries 0 and 1, and key 2 starts at entry 2.
    int32_t segment = 0;
    for (int32_t k = 0; k < keyCount; ++k) {
        const OR_KEY_INFO &key = keys[static_cast<size_t>(k)];
        std::string segmentsJson;
        if (format == "text")
            out.Line("key " + std::string(key.name) + ": length " + N(key.length) + ", flags " +
                     Hex(static_cast<uint32_t>(key.flags), 2) + ", " + N(key.segments) +
                     " segments");
        // The loop also stops at segmentCount, so a key that reports more segments than were
        // returned cannot read past the filled entries.
        for (int32_t s = 0; s < key.segments && segment < segmentCount; ++s, ++segment) {
            const OR_SEGMENT_INFO &g = segments[static_cast<size_t>(segment)];
            if (format == "text")
                out.Line("  segment: field " + N(g.field) + (g.field == 0xFF ? " (key area)" : "") + ", offset " +
                         N(g.offset) + ", length " + N(g.length) + ", flags " + N(g.flags) + ", pad " + N(g.pad));
            segmentsJson += std::string(s ? "," : "") + "{\"field\":" + N(g.field) + ",\"offset\":" + N(g.offset) +
                            ",\"length\":" + N(g.length) + ",\"flags\":" + N(g.flags) + ",\"pad\":" + N(g.pad) + "}";
        }
        keysJson += std::string(k ? "," : "") + "{\"name\":" + JsonText(key.name) + ",\"length\":" + N(key.length) +
                    ",\"flags\":" + N(key.flags) + ",\"segments\":[" + segmentsJson + "]}";
    }
    // The JSON object also carries headerWord5, headerWord6 and options3, which the text form
    // leaves out.
    if (format == "json")
        out.Line("{\"file\":" + JsonText(path) + ",\"format\":" + N(info.format) + ",\"recordLimit\":" +
                 N(static_cast<int64_t>(limit)) + ",\"recordCount\":" + N(static_cast<int64_t>(count)) +
                 ",\"headerWord5\":" + N(info.headerWord5) + ",\"headerWord6\":" + N(info.headerWord6) +
                 ",\"identity\":" + N(static_cast<uint32_t>(info.identity)) + ",\"flags\":" + N(info.flags) +
                 ",\"maxDataLength\":" + N(info.maxDataLength) + ",\"blockKiB\":" + N(info.blockKiB) +
                 ",\"options3\":" + N(info.options3) + ",\"separator\":" + N(info.separator) + ",\"keys\":[" +
                 keysJson + "]}");
    // A failed write of the buffered output turns a successful description into exit 1.
    return out.Flush() ? kExitOk : kExitFailed;
}

} // namespace orxutil
