// orxutil export SOURCE TABLE: a table's records split into its columns, as
// a dictionary describes them.
#include "args.h"
#include "catalog_session.h"
#include "column_values.h"
#include "commands.h"
#include "data_file.h"
#include "output.h"
#include "record_format.h"

#include <cstdio>
#include <vector>

namespace orxutil {
namespace {

// The usage line for UsageError; kHelp is what --help prints.
const char kUsage[] = "usage: orxutil export SOURCE TABLE [--format csv|json]";
const char kHelp[] =
    "usage: orxutil export SOURCE TABLE [--format csv|json]\n"
    "\n"
    "Prints every record of a table of a dictionary (an INI dictionary or an\n"
    "orvalle.ddf file) in the order of its primary key, split into the table's\n"
    "columns: key columns from the primary key area, fixed-position columns by\n"
    "offset and length, separated columns to the end of their field. Numeric\n"
    "columns get their decimals (\"12550\" with two decimals is 125.50);\n"
    "text is printed as it is. CSV (the default) starts with a header row of\n"
    "the column names; JSON prints one object per record, numbers as numbers.\n"
    "Exit status 0 when every record was printed, 1 when the dictionary, the\n"
    "table's file or a read failed, 2 for bad arguments.\n";

// Copies each column's placement and type into a ColumnPlace in the same order, so places[i] later
// names values[i].
std::vector<ColumnPlace> PlacesOf(const std::vector<OR_COLUMN_INFO> &columns) {
    std::vector<ColumnPlace> places;
    for (const OR_COLUMN_INFO &c : columns)
        places.push_back({c.name, c.field, c.offset, c.length, c.decimals, c.type, c.format});
    return places;
}

// Each text goes through CsvField, and the results are joined with commas and no trailing comma;
// an empty list gives an empty line.
std::string CsvLine(const std::vector<std::string> &texts) {
    std::string line;
    for (size_t i = 0; i < texts.size(); ++i)
        line += (i ? "," : "") + CsvField(texts[i]);
    return line;
}

} // namespace

// Gets the table's columns and file from the dictionary, opens that file read-only, reads it from
// its first record onward, and prints each record split into columns. A header row is printed
// first for CSV.
int RunExport(const Arguments &args) {
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--format", true}}, parsed, error))
        return UsageError("export", kUsage, error);
    if (parsed.help)
        return ShowHelp(kHelp);
    const std::string format = parsed.Value("--format", "csv");
    if (format != "csv" && format != "json")
        return UsageError("export", kUsage, "--format is csv or json");
    if (parsed.positional.size() != 2)
        return UsageError("export", kUsage,
                          parsed.positional.size() < 2 ? "SOURCE and TABLE are needed" : "too many arguments");
    CatalogSession session;
    std::vector<OR_COLUMN_INFO> columns;
    OR_TABLE_INFO table{};
    // On success, session.Columns fills both columns and table, including table.fileSpec, which is
    // opened below.
    if (!session.Columns("export", parsed.positional[0], parsed.positional[1], columns, table))
        return kExitFailed;
    const std::vector<ColumnPlace> places = PlacesOf(columns);

    // A remote dictionary names its tables' files by their paths on the
    // server: they are opened there too.
    const std::string &source = parsed.positional[0];
    // pathStart is the position of the first "]" when the source begins with "[rmt:". With source
    // "[rmt:srv]dict.ini" and fileSpec "data/cust.dat", the file opened is
    // "[rmt:srv]data/cust.dat". Any other source, or one with no "]", opens fileSpec as it is.
    const size_t pathStart = source.rfind("[rmt:", 0) == 0 ? source.find(']') : std::string::npos;
    const std::string tableFile =
        pathStart != std::string::npos ? source.substr(0, pathStart + 1) + table.fileSpec : std::string(table.fileSpec);
    DataFile file;
    if (!file.Open("export", tableFile, ORK_OPEN_READONLY))
        return kExitFailed;
    const ORK_HANDLE h = file.handle();
    // The key-area length and the separator tell ColumnValues where the key columns end and where
    // separated fields split.
    const size_t keyArea = static_cast<size_t>(file.Fact(ORK_QUERY_KEY_AREA_LENGTH));
    const int32_t separator = static_cast<int32_t>(file.Fact(ORK_QUERY_SEPARATOR));
    int type = 0;
    TypeOfMagic(ReadMagic(tableFile), &type);
    // SeekFirst returns the read mode for the first record, or a negative value on failure. That
    // mode starts the loop, and every later read uses ORK_READ_NEXT.
    int32_t mode = SeekFirst(h, 0, type);
    if (mode < 0)
        return FileError("export", tableFile, ORK_geterrno(h));

    Output out;
    if (format == "csv") {
        std::vector<std::string> names;
        for (const ColumnPlace &place : places)
            names.push_back(place.name);
        out.Line(CsvLine(names));
    }
    // A fixed 64 KiB buffer is passed to every ReadRecord.
    std::vector<uint8_t> buffer(65536);
    for (;; mode = ORK_READ_NEXT) {
        const int32_t got = ReadRecord(h, buffer, mode);
        // A negative result ends the loop; whether it was the normal end or an error is decided
        // after the loop.
        if (got < 0)
            break;
        const std::vector<ColumnValue> values =
            ColumnValues(buffer.data(), static_cast<size_t>(got), keyArea, separator, places);
        if (format == "csv") {
            std::vector<std::string> texts;
            for (const ColumnValue &value : values)
                texts.push_back(value.text);
            out.Line(CsvLine(texts));
            continue;
        }
        std::string line = "{";
        for (size_t i = 0; i < values.size(); ++i)
            line += (i ? "," : "") + JsonText(places[i].name) + ":" +
                    (values[i].number ? values[i].text : JsonText(values[i].text));
        out.Line(line + "}");
    }
    // Only end-of-file counts as a normal finish; any other error code is reported through
    // FileError.
    if (ORK_geterrno(h) != ORK_ERR_END_OF_FILE)
        return FileError("export", tableFile, ORK_geterrno(h));
    if (!out.Flush()) {
        std::fprintf(stderr, "orxutil export: cannot write the output\n");
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace orxutil
