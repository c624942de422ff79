// orxutil create-indexed FILE --record-length L [--limit N] [--separator B]:
// writes a new, empty indexed file (the library has no create call).
#include "args.h"
#include "commands.h"
#include "data_file.h"

#include "indexed/face.h"

#include <cstdio>
#include <filesystem>

namespace orxutil {
namespace {

// The two-line usage passed to every UsageError in this command; kHelp is what --help prints.
const char kUsage[] = "usage: orxutil create-indexed FILE --record-length L [--limit N]\n"
                      "                              [--separator B | --no-separator] [--lemind] [--force]";

const char kHelp[] =
    "usage: orxutil create-indexed FILE --record-length L [--limit N]\n"
    "                              [--separator B | --no-separator] [--lemind] [--force]\n"
    "\n"
    "Writes a new indexed file with no records: the 20-byte header, zero-filled\n"
    "to the first record at offset 512. Records are then added with\n"
    "'orxutil load' or through the library (ORK_write with the key equal to the\n"
    "record count).\n"
    "\n"
    "  --record-length L  bytes per record, 1..65535 (required)\n"
    "  --limit N          the most records the file may hold; 0 (the default)\n"
    "                     means no limit. Records must end below 2 GiB, so N is\n"
    "                     at most (2147483648 - 512) / L\n"
    "  --separator B      the field separator, stored in the header (flag 0x08):\n"
    "                     a number 0..255 (decimal or 0x hex) or one non-digit\n"
    "                     character, e.g. '|'. Without it the separator is 0x8A\n"
    "  --no-separator     the records have no field separator (flag 0x10)\n"
    "  --lemind           write the magic \"[Lemind]\" instead of \"[Orxind]\"\n"
    "  --force            replace FILE if it exists\n"
    "\n"
    "Exit status 0 when the file was written and opens, 1 when it could not\n"
    "be, 2 for bad arguments.\n";

// Reports failures that happen after the arguments were accepted (an existing FILE, a create
// error) on stderr with the command prefix, and returns kExitFailed.
int Fail(const std::string &message) {
    std::fprintf(stderr, "orxutil create-indexed: %s\n", message.c_str());
    return kExitFailed;
}

// A separator byte: a number, or one character that is not a digit.
bool ParseSeparator(const std::string &text, uint8_t &out) {
    // Exactly one character that is not a digit is taken as its own byte, so "|" gives 124. A lone
    // digit such as "7" is not taken as a character: it goes to ParseNumber and means byte 7.
    if (text.size() == 1 && !(text[0] >= '0' && text[0] <= '9')) {
        out = static_cast<uint8_t>(text[0]);
        return true;
    }
    uint64_t value = 0;
    // Everything else must parse as a number with a ceiling of 255, so "256" and "ab" are both
    // rejected.
    if (!ParseNumber(text, 255, value))
        return false;
    // The value is already at most 255, so the narrowing keeps it unchanged.
    out = static_cast<uint8_t>(value);
    return true;
}

} // namespace

// All options are validated before FILE is checked or written, so a bad argument never replaces or
// probes an existing file. The file is then reopened read-only and its facts are printed from what
// the library reads back.
int RunCreateIndexed(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args,
                   {{"--record-length", true},
                    {"--limit", true},
                    {"--separator", true},
                    {"--no-separator", false},
                    {"--lemind", false},
                    {"--force", false}},
                   parsed, error))
        return UsageError("create-indexed", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    if (parsed.positional.size() != 1)
        return UsageError("create-indexed", kUsage,
                          parsed.positional.empty() ? "FILE is missing" : "too many arguments");
    const std::string &path = parsed.positional[0];

    // Fields the options leave unset keep the plan's defaults; the help gives these as no limit
    // and separator 0x8A.
    orx::IndexedFilePlan plan;
    uint64_t value = 0;
    if (!parsed.Has("--record-length"))
        return UsageError("create-indexed", kUsage, "--record-length is required");
    // ParseNumber is given a ceiling of 65535 and zero is rejected separately, giving the range
    // 1..65535 that fits plan.recordLength.
    if (!ParseNumber(parsed.Value("--record-length"), 65535, value) || value == 0)
        return UsageError("create-indexed", kUsage,
                          "--record-length must be a number from 1 to 65535, not '" +
                              parsed.Value("--record-length") + "'");
    plan.recordLength = static_cast<uint16_t>(value);
    // The help gives the bound as (2147483648 − 512) / L, computed here once for the checked
    // length. For L = 100 that is 2147483136 / 100 = 21474831 records.
    const int64_t addressable = orx::IndexedAddressableRecords(plan.recordLength);
    if (parsed.Has("--limit")) {
        // The ceiling 0xFFFFFFFF lets the value fit the 32-bit recordLimit. Zero means no limit
        // and always passes the comparison below.
        if (!ParseNumber(parsed.Value("--limit"), 0xFFFFFFFFu, value))
            return UsageError("create-indexed", kUsage,
                              "--limit must be a number from 0 to 4294967295, not '" + parsed.Value("--limit") + "'");
        // The value is at most 2^32 − 1 here, so the cast to int64_t keeps it positive for the
        // comparison.
        if (static_cast<int64_t>(value) > addressable)
            return UsageError("create-indexed", kUsage,
                              "--limit " + std::to_string(value) + " is more records of " +
                                  std::to_string(plan.recordLength) + " bytes than fit below 2 GiB (at most " +
                                  std::to_string(addressable) + ")");
        plan.recordLimit = static_cast<uint32_t>(value);
    }
    // The two options are checked against each other before the separator text is parsed, so the
    // conflict is reported even when the separator value is also bad.
    if (parsed.Has("--separator") && parsed.Has("--no-separator"))
        return UsageError("create-indexed", kUsage, "--separator and --no-separator exclude each other");
    if (parsed.Has("--separator")) {
        if (!ParseSeparator(parsed.Value("--separator"), plan.separatorByte))
            return UsageError("create-indexed", kUsage,
                              "--separator must be a number from 0 to 255 or one non-digit character, not '" +
                                  parsed.Value("--separator") + "'");
        // The parsed byte is used only when the separator mode is Byte.
        plan.separator = orx::IndexedSeparator::Byte;
    }
    if (parsed.Has("--no-separator"))
        plan.separator = orx::IndexedSeparator::None;
    plan.lemind = parsed.Has("--lemind");

    // With an error_code, exists() reports false on a filesystem error instead of throwing, and
    // creation is then attempted.
    std::error_code ignored;
    if (!parsed.Has("--force") && std::filesystem::exists(path, ignored))
        return Fail(path + " exists (--force replaces it)");

    // An empty result means the file was written; otherwise the text is the reason, printed by
    // Fail.
    if (std::string problem = orx::CreateIndexedFile(path, plan); !problem.empty())
        return Fail(problem);

    // The library must take what was written.
    DataFile file;
    if (!file.Open("create-indexed", path, ORK_OPEN_READONLY))
        return kExitFailed;
    orx::IndexedFacts facts;
    // A nonzero result is the library's error code, which FileError reports against the path.
    if (const int32_t failure = orx::DescribeIndexedFile(file.handle(), facts); failure != 0)
        return FileError("create-indexed", path, failure);
    // Every printed value comes from facts read back from the file, not from plan, so the line
    // shows what the library actually sees. A recordLimit of 0 prints "no record limit".
    std::printf("created %s: indexed file %s, record length %u, %s, separator %s\n", path.c_str(),
                facts.magic.c_str(), static_cast<unsigned>(facts.recordLength),
                facts.recordLimit ? ("limit " + std::to_string(facts.recordLimit) + " records").c_str()
                                  : "no record limit",
                DescribeSeparator(facts.separator).c_str());
    return kExitOk;
}

} // namespace orxutil
