#include "csv_reader.h"

#include <utility>

namespace orxutil {

CsvReader::CsvReader(ReadBytes read, size_t maxRowBytes)
    : read_(std::move(read)), maxRowBytes_(maxRowBytes), chunk_(1 << 16) {}

bool CsvReader::Fill() {
    if (pos_ < end_)
        return true;
    if (eof_)
        return false;
    pos_ = 0;
    end_ = read_(chunk_.data(), chunk_.size());
    if (end_ > chunk_.size()) // a source that claims more than it was given
        end_ = chunk_.size();
    eof_ = end_ == 0;
    return !eof_;
}

int CsvReader::Peek() { return Fill() ? static_cast<unsigned char>(chunk_[pos_]) : -1; }

int CsvReader::Take() { return Fill() ? static_cast<unsigned char>(chunk_[pos_++]) : -1; }

// What the byte after a field says: another field follows, the row ends
// (LF, CRLF, a CR as the last byte, or the end of the input), or neither.
CsvReader::After CsvReader::Delimiter(int taken) {
    if (taken == ',')
        return After::Comma;
    if (taken < 0)
        return After::RowEnd;
    if (taken == '\n') {
        ++nextLine_;
        return After::RowEnd;
    }
    if (taken == '\r') {
        const int next = Peek();
        if (next < 0)
            return After::RowEnd;
        if (next == '\n') {
            Take();
            ++nextLine_;
            return After::RowEnd;
        }
    }
    return After::Other;
}

bool CsvReader::Append(std::string &field, int byte) {
    if (++rowBytes_ > maxRowBytes_)
        return false;
    field += static_cast<char>(byte);
    return true;
}

CsvReader::Status CsvReader::Fail(uint64_t line, std::string message) {
    line_ = line;
    error_ = std::move(message);
    return Status::Error;
}

CsvReader::Status CsvReader::TooLong() {
    return Fail(line_, "the row holds more than " + std::to_string(maxRowBytes_) + " bytes");
}

CsvReader::Status CsvReader::Next(std::vector<std::string> &fields) {
    fields.clear();
    if (!error_.empty())
        return Status::Error;
    line_ = nextLine_;
    rowBytes_ = 0;
    if (Peek() < 0)
        return Status::End;
    for (;;) {
        fields.emplace_back();
        std::string &field = fields.back();
        After after;
        if (Peek() == '"') {
            Take();
            const uint64_t opened = nextLine_;
            for (;;) {
                int c = Take();
                if (c < 0)
                    return Fail(opened, "the quoted field that starts here has no closing quote");
                if (c == '"') {
                    if (Peek() != '"')
                        break;
                    Take(); // "" is one quote
                } else if (c == '\n') {
                    ++nextLine_;
                }
                if (!Append(field, c))
                    return TooLong();
            }
            // Anything but a delimiter after the closing quote is most
            // likely a quote that should have been doubled.
            after = Delimiter(Take());
            if (after == After::Other)
                return Fail(nextLine_, "a closing quote is followed by more than a comma or the end of the line");
        } else {
            // A quote inside an unquoted field, and a CR not before a line
            // end, are taken as they are.
            int c;
            while ((after = Delimiter(c = Take())) == After::Other)
                if (!Append(field, c))
                    return TooLong();
        }
        if (after == After::RowEnd)
            return Status::Row;
    }
}

} // namespace orxutil
