/*
 * Inserts records read from standard input into an opened keyed file, taking them from JSON lines
 * or from two-column CSV rows. Each input form is a lambda that fills an InputRecord and says
 * whether it holds a record, marks the end, or carries a problem. InsertRecords drives either
 * lambda, inserts each record and stops at the first problem or failed insert. Standard input is
 * switched to binary first, so record bytes pass through unchanged.
 */
#include "load_keyed.h"

#include "args.h"
#include "console.h"
#include "csv_reader.h"
#include "line_reader.h"
#include "progress.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace orxutil {
namespace {

// A JSON text as bytes: every character is one byte 0..255.
bool ToBytes(const std::string &utf8, std::string &out) {
    // Only code points up to U+00FF pass. One-byte ASCII is copied, and a two-byte sequence folds
    // into its single byte: C3 A9 gives (0x03<<6)|0x29 = 0xE9. Longer sequences are refused.
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const uint32_t c = (b & 0x1Fu) << 6 | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
            if (c > 0xFF)
                return false;
            out += static_cast<char>(c);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// One record of the input, or the problem that stops the load.
struct InputRecord {
    std::string key;
    std::string data;
    uint64_t line = 0; // where the record starts, for messages
    std::string problem;
};

enum class Got { Record, End, Problem };

// Inserts the records next yields until the end of the input or the first
// problem; the records before a problem stay (there is no transaction).
int InsertRecords(const DataFile &file, const std::string &path, const std::function<Got(InputRecord &)> &next) {
    const ORK_HANDLE h = file.handle();
    Progress progress("loading");
    // One InputRecord is reused across calls, so each lambda overwrites its fields.
    InputRecord record;
    uint64_t loaded = 0;
    int status = kExitOk;
    for (Got got; (got = next(record)) != Got::End;) {
        // A failed insert becomes a problem carrying the library's error number and text, so it
        // ends the load just as bad input does.
        if (got == Got::Record && ORK_insert(h, record.data.data(), static_cast<int32_t>(record.data.size()),
                                             record.key.data(), static_cast<int32_t>(record.key.size())) != 0) {
            record.problem = "error " + std::to_string(ORK_geterrno(h)) + ": " + ORK_strerr(h);
            got = Got::Problem;
        }
        if (got == Got::Problem) {
            // Ends the progress line before the message so the two do not share a line. The later
            // Finish then does nothing, because drawn_ has been cleared.
            progress.Finish(loaded);
            std::fprintf(stderr, "orxutil load: line %llu: %s\n", static_cast<unsigned long long>(record.line),
                         record.problem.c_str());
            status = kExitFailed;
            break;
        }
        progress.Update(++loaded);
    }
    progress.Finish(loaded);
    // A read error is reported only when no other problem has already failed the load.
    if (status == kExitOk && std::ferror(stdin)) {
        std::fprintf(stderr, "orxutil load: reading standard input failed\n");
        status = kExitFailed;
    }
    // Printed on both success and failure, so the count shows how many records before a problem
    // stayed in the file.
    std::printf("loaded %llu records into %s; it holds %lld records\n", static_cast<unsigned long long>(loaded),
                path.c_str(), file.Fact(ORK_QUERY_RECORD_COUNT));
    return status;
}

} // namespace

int LoadKeyedFile(const DataFile &file, const std::string &path, KeyedInput input, bool csvHeader) {
    SetBinaryMode(kStandardInput);
    if (input == KeyedInput::JsonLines) {
        LineReader reader(stdin);
        std::string line;
        uint64_t lineNumber = 0;
        return InsertRecords(file, path, [&](InputRecord &record) {
            if (!reader.Next(line))
                return Got::End;
            record.line = ++lineNumber;
            try {
                // A parse error or a missing or non-string key surfaces as an exception whose text
                // becomes the problem. A missing data field defaults to empty.
                const nlohmann::json object = nlohmann::json::parse(line);
                if (!ToBytes(object.at("key").get<std::string>(), record.key) ||
                    !ToBytes(object.value("data", std::string()), record.data)) {
                    record.problem = "a character beyond U+00FF";
                    return Got::Problem;
                }
            } catch (const std::exception &error) {
                record.problem = error.what();
                return Got::Problem;
            }
            return Got::Record;
        });
    }

    CsvReader reader([](char *buffer, size_t size) { return std::fread(buffer, 1, size, stdin); });
    std::vector<std::string> fields;
    return InsertRecords(file, path, [&](InputRecord &record) {
        CsvReader::Status status = reader.Next(fields);
        // The header flag is cleared at the first row, so only that row is skipped.
        if (status == CsvReader::Status::Row && csvHeader) {
            csvHeader = false;
            status = reader.Next(fields);
        }
        // The line is taken after the reads, so a problem is reported at the reader's current
        // line.
        record.line = reader.line();
        if (status == CsvReader::Status::End)
            return Got::End;
        if (status == CsvReader::Status::Error) {
            record.problem = reader.error();
            return Got::Problem;
        }
        // Each row must hold exactly a key and its data. For example, three fields give "3 fields,
        // not 2: ...".
        if (fields.size() != 2) {
            record.problem = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                             ", not 2: a row is a record's key and its data";
            return Got::Problem;
        }
        record.key = std::move(fields[0]);
        record.data = std::move(fields[1]);
        return Got::Record;
    });
}

} // namespace orxutil
