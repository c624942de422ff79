// The CSV reader of 'orxutil load': a table of inputs with the rows (and the
// lines they start on) or the error they give, each read whole and one byte
// per read so that every byte falls on a chunk boundary once.
#include "csv_reader.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orxutil {
namespace {

struct Row {
    uint64_t line;
    std::vector<std::string> fields;
};

struct CsvCase {
    const char *name;
    std::string input;
    std::vector<Row> rows;   // the rows before the end or the error
    uint64_t errorLine = 0;  // 0: the input ends without an error
    size_t maxRowBytes = 1 << 20;
};

// Reads input in pieces of at most step bytes; the rows go to rows, and the
// error's line (0 for none) is returned.
uint64_t ReadAll(const CsvCase &c, size_t step, std::vector<Row> &rows) {
    size_t at = 0;
    CsvReader reader(
        [&](char *buffer, size_t size) {
            const size_t n = std::min({size, step, c.input.size() - at});
            std::memcpy(buffer, c.input.data() + at, n);
            at += n;
            return n;
        },
        c.maxRowBytes);
    std::vector<std::string> fields;
    for (;;) {
        switch (reader.Next(fields)) {
        case CsvReader::Status::Row:
            rows.push_back({reader.line(), fields});
            break;
        case CsvReader::Status::End:
            return 0;
        case CsvReader::Status::Error:
            EXPECT_FALSE(reader.error().empty());
            EXPECT_EQ(CsvReader::Status::Error, reader.Next(fields)) << "the reader stays in error";
            return reader.line();
        }
    }
}

void PrintTo(const Row &row, std::ostream *out) {
    *out << "line " << row.line << ":";
    for (const std::string &field : row.fields)
        *out << " [" << field << "]";
}

bool operator==(const Row &a, const Row &b) { return a.line == b.line && a.fields == b.fields; }

TEST(CsvReader, Table) {
    using namespace std::string_literals;
    const CsvCase cases[] = {
        {"empty input", "", {}},
        {"LF rows", "k1,d1\nk2,d2\n", {{1, {"k1", "d1"}}, {2, {"k2", "d2"}}}},
        {"no line end at the end", "k,d", {{1, {"k", "d"}}}},
        {"CRLF rows", "a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"CR as the last byte", "a,b\r", {{1, {"a", "b"}}}},
        {"quoted comma, doubled quote, both line breaks",
         "\"k,1\",\"say \"\"hi\"\"\r\nbye\nend\"\nk2,x\n",
         {{1, {"k,1", "say \"hi\"\r\nbye\nend"}}, {4, {"k2", "x"}}}},
        {"empty fields, quoted or not", ",\n\"\",\"\"\n", {{1, {"", ""}}, {2, {"", ""}}}},
        {"a comma at the end adds an empty field", "a,", {{1, {"a", ""}}}},
        {"a blank line is one empty field", "a,b\n\nc,d\n", {{1, {"a", "b"}}, {2, {""}}, {3, {"c", "d"}}}},
        {"a quote inside an unquoted field", "5\" pipe,x\n", {{1, {"5\" pipe", "x"}}}},
        {"a CR not before LF is data", "a\rb,c\n", {{1, {"a\rb", "c"}}}},
        {"bytes as they are", "k\0,\xE9\xFF\n"s, {{1, {"k\0"s, "\xE9\xFF"}}}},
        {"three fields", "a,b,c\n", {{1, {"a", "b", "c"}}}},
        {"a row of exactly the bound", "ab,cd\n", {{1, {"ab", "cd"}}}, 0, 4},
        // Errors name the line the fault is on; rows before it were read.
        {"an unclosed quote names the line it opened on", "a,b\nk,\"open\nmore\n", {{1, {"a", "b"}}}, 2},
        {"text after a closing quote", "\"a\"b,c\n", {}, 1},
        {"text after a closing quote on a later line", "x,\"1\n2\"z\n", {}, 2},
        {"a CR and text after a closing quote", "\"a\"\rb\n", {}, 1},
        {"a row beyond the bound", "k,1\nabc,de\n", {{1, {"k", "1"}}}, 2, 4},
    };
    for (const CsvCase &c : cases) {
        for (size_t step : {size_t(1) << 16, size_t(1)}) {
            SCOPED_TRACE(std::string(c.name) + (step == 1 ? ", one byte per read" : ", whole"));
            std::vector<Row> rows;
            EXPECT_EQ(c.errorLine, ReadAll(c, step, rows));
            EXPECT_EQ(c.rows, rows);
        }
    }
}

} // namespace
} // namespace orxutil
