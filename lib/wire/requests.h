// The requests of the VIZER protocol, one structure per shape. Each shape
// lists its fields once, in wire order, in Fields(); EncodeRequest writes the
// opcode and the fields, DecodeRequest reads the fields that follow the
// opcode byte and bounds every count by the room the receiver has for it,
// throwing MalformedFrame when a field does not fit.
#pragma once

#include "field_io.h"
#include "opcodes.h"

#include <array>
#include <cstdint>
#include <string>

namespace orx::wire {

// Rooms of the receivers' buffers.
constexpr size_t kModeTextRoom = 1024;   // 1023 characters and the NUL
constexpr size_t kCatalogTextRoom = 252; // each text of 55 and 56
constexpr size_t kKeyAdjustRoom = 256;
constexpr size_t kPasswordRoom = 64; // 63 characters and the NUL
constexpr size_t kPathRoom = 1024;
constexpr size_t kIdentifyTextRoom = 1024;
constexpr size_t kProfileTextRoom = 65536;

template <class Request> void EncodeRequest(const Request &request, FrameWriter &out) {
    out.Byte(request.opcode);
    FieldWriter fields(out);
    // The writer only reads the fields.
    const_cast<Request &>(request).Fields(fields);
}

template <class Request> Request DecodeRequest(Opcode opcode, FrameReader &in) {
    Request request;
    request.opcode = opcode;
    FieldReader fields(in);
    request.Fields(fields);
    return request;
}

// Requests of int32 numbers alone, the environment or handle first:
//   none: 11 38; one: 2 10 12 26 27 39 43 48 49 50 57 58;
//   two: 13 47 52 61 64 65.
struct NumbersRequest {
    Opcode opcode = kAllocEnv;
    std::array<int32_t, 2> numbers{};
    // How many numbers this opcode carries, -1 when it has another shape.
    static int CountFor(Opcode opcode);
    template <class F> void Fields(F &f) {
        for (int i = 0; i < CountFor(opcode); ++i)
            f.Int32(numbers[i]);
    }
};

// 3: read dictionary data; the caller's buffer travels too, unread.
struct DictionaryRequest {
    Opcode opcode = kDictionary;
    int32_t handle = 0;
    int16_t kind = 0, size = 0;
    template <class F> void Fields(F &f) {
        f.Int32(handle), f.Int16(kind), f.Int16(size), f.Filler(size);
    }
};

// 4: read a record; 30: the current key (size, then key number).
struct ReadRequest {
    Opcode opcode = kRead;
    int32_t handle = 0;
    int16_t size = 0, mode = 0;
    template <class F> void Fields(F &f) { f.Int32(handle), f.Int16(size), f.Int16(mode); }
};

// 5: position by key; the key's counted field travels even when empty.
struct SeekRequest {
    Opcode opcode = kSeek;
    int32_t handle = 0;
    int16_t keyNumber = 0;
    Bytes key;
    template <class F> void Fields(F &f) {
        f.Int32(handle), f.Int16(keyNumber);
        f.Counted(key, f.Length16(key));
    }
};

// 7: delete by key; 54: add dictionary data (its kind first). The bytes
// travel only when there are some.
struct KeyedBytesRequest {
    Opcode opcode = kRemove;
    int32_t handle = 0;
    int16_t kind = 0;
    Bytes bytes;
    template <class F> void Fields(F &f) {
        f.Int32(handle);
        if (opcode == kDictionaryAdd)
            f.Int16(kind);
        f.CountedWhenAny(bytes, f.Length16(bytes));
    }
};

// 16: echo, the content as it stands.
struct EchoRequest {
    Opcode opcode = kEcho;
    Bytes content;
    template <class F> void Fields(F &f) { f.Rest(content); }
};

// 17 and 18 carry an int16, 31 and 32 a text. No client sends them.
struct ReservedRequest {
    Opcode opcode = kReservedMode2;
    int16_t value = 0;
    std::string text;
    template <class F> void Fields(F &f) {
        if (opcode == kReservedMode7 || opcode == kReservedMode6)
            f.String(text, kModeTextRoom);
        else
            f.Int16(value);
    }
};

// 21: set restrict information: the restrict record's six integers, the
// sixth the expression's length.
struct RestrictInfoRequest {
    Opcode opcode = kPutRestrictInfo;
    int32_t handle = 0, number = 0;
    std::array<int32_t, 6> fields{};
    Bytes expression;
    template <class F> void Fields(F &f) {
        f.Int32(handle), f.Int32(number);
        for (int32_t &field : fields)
            f.Int32(field);
        f.CountedWhenAny(expression, fields[5]);
    }
};

// 24: a profile string on the server.
struct ProfileStringRequest {
    Opcode opcode = kProfileString;
    std::string section, key, fallback;
    int32_t ignored = 0;
    std::string file;
    template <class F> void Fields(F &f) {
        f.String(section, kProfileTextRoom), f.String(key, kProfileTextRoom);
        f.String(fallback, kProfileTextRoom), f.Int32(ignored), f.String(file, kPathRoom);
    }
};

// 25: start a directory search; 28: file mode bits. One text.
struct PathRequest {
    Opcode opcode = kFindFirst;
    std::string path;
    template <class F> void Fields(F &f) { f.String(path, kPathRoom); }
};

// 33: restricted read; 62: bulk restricted read (the count wanted first,
// the mode after the restriction).
struct RestrictedReadRequest {
    Opcode opcode = kRestrictedRead;
    int32_t handle = 0, wanted = 0, size = 0;
    int16_t mode = 0;
    Bytes restriction; // at most 255 bytes
    int32_t flags = 0;
    template <class F> void Fields(F &f) {
        const bool bulk = opcode == kBulkRead;
        f.Int32(handle);
        if (bulk)
            f.Int32(wanted);
        f.Int32(size);
        if (!bulk)
            f.Int16(mode);
        f.CountedWhenAny(restriction, f.Length8(restriction));
        if (bulk)
            f.Int16(mode);
        f.Int32(flags);
    }
};

// 35: write a record.
struct WriteRequest {
    Opcode opcode = kWrite;
    int32_t handle = 0;
    Bytes record, key;
    int32_t mode = 0, extra = 0;
    template <class F> void Fields(F &f) {
        f.Int32(handle);
        f.Counted(record, f.Length32(record));
        f.CountedWhenAny(key, f.Length16(key));
        f.Int32(mode), f.Int32(extra);
    }
};

// 37: set an environment mode; modes 6, 7, 8 and 12 carry a text.
struct SetEnvModeRequest {
    Opcode opcode = kSetEnvMode;
    int32_t env = 0, mode = 0, value = 0;
    std::string text;
    static bool CarriesText(int32_t mode) { return mode == 6 || mode == 7 || mode == 8 || mode == 12; }
    template <class F> void Fields(F &f) {
        f.Int32(env), f.Int32(mode);
        if (CarriesText(mode))
            f.String(text, kModeTextRoom);
        else
            f.Int32(value);
    }
};

// 40: open a file. The password travels only when it has 1 to 63
// characters; its length travels always.
struct OpenRequest {
    Opcode opcode = kOpen;
    int32_t env = 0;
    std::string path, password;
    int16_t flags = 0;
    int32_t extra = 0;
    template <class F> void Fields(F &f) {
        f.Int32(env), f.String(path, kPathRoom);
        const int32_t passwordLength = f.Length32(password);
        if (passwordLength >= 1 && passwordLength < int32_t(kPasswordRoom))
            f.String(password, kPasswordRoom);
        f.Int16(flags), f.Int32(extra);
    }
};

// 42: first restricted read: the extra bytes' length early, the bytes last.
struct ReadFirstRequest {
    Opcode opcode = kReadFirst;
    int32_t handle = 0, size = 0;
    int16_t mode = 0;
    Bytes restriction, extra;
    template <class F> void Fields(F &f) {
        f.Int32(handle), f.Int32(size);
        const int32_t extraLength = f.Length32(extra);
        f.Int16(mode);
        f.CountedWhenAny(restriction, f.Length16(restriction));
        f.CountedWhenAny(extra, extraLength);
    }
};

// 44: describe the keys of a file.
struct DescribeIndexRequest {
    Opcode opcode = kDescribeIndex;
    int32_t handle = 0, firstSegment = 0, segmentCount = 0, keyCount = 0;
    bool wantSegments = false, wantKeys = false;
    template <class F> void Fields(F &f) {
        f.Int32(handle), f.Int32(firstSegment), f.Int32(segmentCount), f.Int32(keyCount);
        f.ByteFlag(wantSegments), f.ByteFlag(wantKeys);
    }
};

// 51: raw read mode.
struct RawReadModeRequest {
    Opcode opcode = kRawReadMode;
    int32_t handle = 0;
    bool on = false;
    template <class F> void Fields(F &f) { f.Int32(handle), f.Flag(on); }
};

// 53: adjust a key (at most 256 key bytes are taken).
struct KeyAdjustRequest {
    Opcode opcode = kKeyAdjust;
    int32_t handle = 0;
    Bytes key;
    int16_t option = 0;
    template <class F> void Fields(F &f) {
        f.Int32(handle);
        f.CountedWhenAny(key, f.Length16(key), kKeyAdjustRoom);
        f.Int16(option);
    }
};

// 55: list tables (three texts and a number); 56: list columns (four texts).
struct CatalogListRequest {
    Opcode opcode = kGetTables;
    int32_t env = 0;
    std::array<std::string, 4> texts;
    int32_t option = 0;
    template <class F> void Fields(F &f) {
        f.Int32(env);
        for (int i = 0; i < (opcode == kGetTables ? 3 : 4); ++i)
            f.DoubledString(texts[i], kCatalogTextRoom);
        if (opcode == kGetTables)
            f.Int32(option);
    }
};

// 63: direct read.
struct ReadDirectRequest {
    Opcode opcode = kReadDirect;
    int32_t handle = 0, size = 0;
    int16_t mode = 0;
    int32_t position = 0, option = 0;
    template <class F> void Fields(F &f) {
        f.Int32(handle), f.Int32(size), f.Int16(mode), f.Int32(position), f.Int32(option);
    }
};

// 66: identify the client: user ID, company code, an unused text, data
// dictionary path, INI path, client name.
struct IdentifyRequest {
    Opcode opcode = kIdentify;
    std::array<std::string, 6> texts;
    template <class F> void Fields(F &f) {
        for (std::string &text : texts)
            f.OptionalString(text, kIdentifyTextRoom);
    }
};

} // namespace orx::wire
