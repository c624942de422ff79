// orxutil tables SOURCE and orxutil columns SOURCE TABLE: what a dictionary
// lists, through the library's catalog functions.
#include "args.h"
#include "catalog_session.h"
#include "commands.h"
#include "output.h"
#include "record_format.h"

#include <cstdio>

namespace orxutil {
namespace {

const char kTablesUsage[] = "usage: orxutil tables SOURCE [--format text|json]";
const char kTablesHelp[] =
    "usage: orxutil tables SOURCE [--format text|json]\n"
    "\n"
    "Lists the tables a dictionary describes: SOURCE is an INI dictionary (a\n"
    "name containing \".ini\") or a dictionary file (a name containing\n"
    "\"orvalle.ddf\"). Text: one line per table, its name and file. JSON: one\n"
    "object per line with every text of the table's entry. Exit status 0 when\n"
    "the dictionary gave its tables, 1 when not, 2 for bad arguments.\n";

const char kColumnsUsage[] = "usage: orxutil columns SOURCE TABLE [--format text|json]";
const char kColumnsHelp[] =
    "usage: orxutil columns SOURCE TABLE [--format text|json]\n"
    "\n"
    "Lists the columns of a table of a dictionary, in order, with where each\n"
    "lies in a record: field 0 is the primary key area, field k the k-th field\n"
    "of the data; the offset is within the field. Type letters: S text, N\n"
    "number, U unsigned binary, R year, B binary number, L logical. Format\n"
    "letters D, L, Z: a field of its own; F, S, P, B, C, G, I: fixed position.\n"
    "The columns come from the table's INI section, or from the dictionary\n"
    "records inside the table's file. Exit status 0 when they were listed, 1\n"
    "when not, 2 for bad arguments.\n";

// Without --format the value is "text". json becomes true only for "json", and any other value
// returns false: "--format xml" leaves json false and fails.
bool ParseFormat(const ParsedArgs &parsed, bool &json) {
    const std::string format = parsed.Value("--format", "text");
    json = format == "json";
    return json || format == "text";
}

// The name is put in quotes without escaping, and json must already be JSON text. Field("field",
// "3") gives "field":3, and Field("name", JsonText(s)) gives a quoted string.
std::string Field(const char *name, const std::string &json) { return "\"" + std::string(name) + "\":" + json; }

} // namespace

int RunTables(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}}, parsed, error))
        return UsageError("tables", kTablesUsage, error);
    if (parsed.help)
        return ShowHelp(kTablesHelp);
    // The format is checked before the argument count, so a bad --format is reported even when
    // SOURCE is missing.
    bool json = false;
    if (!ParseFormat(parsed, json))
        return UsageError("tables", kTablesUsage, "--format is text or json");
    if (parsed.positional.size() != 1)
        return UsageError("tables", kTablesUsage, parsed.positional.empty() ? "SOURCE is missing" : "too many arguments");
    CatalogSession session;
    std::vector<OR_TABLE_INFO> tables;
    // Tables prints its own message under the "tables" command name; here only the exit status
    // remains to be set.
    if (!session.Tables("tables", parsed.positional[0], tables))
        return kExitFailed;
    // Lines go through Output, and the exit status follows Flush, so a failed write to standard
    // output ends with kExitFailed.
    Output out;
    for (const OR_TABLE_INFO &t : tables) {
        if (!json) {
            // Text form: the table name, a TAB, then its file specification.
            out.Line(std::string(t.name) + "\t" + t.fileSpec);
            continue;
        }
        // JSON form: one object per table on one line. The texts go through JsonText, and the
        // separator is printed as a bare number.
        out.Line("{" + Field("name", JsonText(t.name)) + "," + Field("file", JsonText(t.fileSpec)) + "," +
                 Field("text4", JsonText(t.text4)) + "," + Field("text7", JsonText(t.text7)) + "," +
                 Field("text8", JsonText(t.text8)) + "," + Field("text12", JsonText(t.text12)) + "," +
                 Field("separator", std::to_string(t.separator)) + "}");
    }
    return out.Flush() ? kExitOk : kExitFailed;
}

int RunColumns(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}}, parsed, error))
        return UsageError("columns", kColumnsUsage, error);
    if (parsed.help)
        return ShowHelp(kColumnsHelp);
    bool json = false;
    if (!ParseFormat(parsed, json))
        return UsageError("columns", kColumnsUsage, "--format is text or json");
    // SOURCE and TABLE are both required; fewer and more get different messages.
    if (parsed.positional.size() != 2)
        return UsageError("columns", kColumnsUsage,
                          parsed.positional.size() < 2 ? "SOURCE and TABLE are needed" : "too many arguments");
    CatalogSession session;
    std::vector<OR_COLUMN_INFO> columns;
    OR_TABLE_INFO table{};
    // Columns fills both the column list and the table's entry, and prints its own message on
    // failure.
    if (!session.Columns("columns", parsed.positional[0], parsed.positional[1], columns, table))
        return kExitFailed;
    Output out;
    // The header row exists only in text mode, naming the tab-separated columns of the lines
    // below.
    if (!json)
        out.Line("name\tfield\toffset\ttype\tformat\tlength\tdecimals\tflags");
    for (const OR_COLUMN_INFO &c : columns) {
        if (!json) {
            // Text lines render the type and format with LetterText and the flags with
            // ColumnFlagsText, in the order of the header row.
            out.Line(std::string(c.name) + "\t" + std::to_string(c.field) + "\t" + std::to_string(c.offset) + "\t" +
                     LetterText(c.type) + "\t" + LetterText(c.format) + "\t" + std::to_string(c.length) + "\t" +
                     std::to_string(c.decimals) + "\t" + ColumnFlagsText(c.flags));
            continue;
        }
        // JSON gives the flags as a raw number, and adds formatMask, class, mustBe, recType,
        // sameAs and pad, which the text form leaves out.
        out.Line("{" + Field("name", JsonText(c.name)) + "," + Field("field", std::to_string(c.field)) + "," +
                 Field("offset", std::to_string(c.offset)) + "," + Field("type", JsonText(LetterText(c.type))) +
                 "," + Field("format", JsonText(LetterText(c.format))) + "," +
                 Field("length", std::to_string(c.length)) + "," + Field("decimals", std::to_string(c.decimals)) +
                 "," + Field("flags", std::to_string(c.flags)) + "," + Field("formatMask", JsonText(c.formatMask)) +
                 "," + Field("class", JsonText(c.className)) + "," + Field("mustBe", JsonText(c.mustBe)) + "," +
                 Field("recType", JsonText(c.recType)) + "," + Field("sameAs", JsonText(c.sameAs)) + "," +
                 Field("pad", std::to_string(c.pad)) + "}");
    }
    return out.Flush() ? kExitOk : kExitFailed;
}

} // namespace orxutil
