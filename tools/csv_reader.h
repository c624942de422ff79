// CSV rows from a stream of bytes: fields separated by commas, a field in
// double quotes may hold commas, line breaks and "" for one quote; rows end
// at LF or CRLF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orxutil {

class CsvReader {
  public:
    // Fills up to size bytes of buffer and returns how many; 0 at the end
    // of the input (or when reading failed: the caller tells them apart).
    using ReadBytes = std::function<size_t(char *buffer, size_t size)>;

    enum class Status { Row, End, Error };

    // A row whose fields hold more than maxRowBytes bytes is an error, so
    // that a quote left open cannot take in the whole input. No record of a
    // keyed file comes near the default.
    explicit CsvReader(ReadBytes read, size_t maxRowBytes = size_t(1) << 20);

    // The next row's fields, their bytes as they are (no character set is
    // assumed). After Error, error() says why; the reader stays in error.
    Status Next(std::vector<std::string> &fields);

    // The line (from 1) the last row began on, or the line an error names.
    uint64_t line() const { return line_; }
    const std::string &error() const { return error_; }

  private:
    enum class After { Comma, RowEnd, Other };

    int Take(); // the next byte (0..255), or -1 at the end of the input
    int Peek();
    bool Fill();
    After Delimiter(int taken);
    bool Append(std::string &field, int byte);
    Status Fail(uint64_t line, std::string message);
    Status TooLong();

    ReadBytes read_;
    size_t maxRowBytes_;
    std::vector<char> chunk_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    size_t rowBytes_ = 0;
    uint64_t line_ = 0;
    uint64_t nextLine_ = 1; // the line the next byte is on
    std::string error_;
};

} // namespace orxutil
