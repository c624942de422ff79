// Writes into a format-1 file, driven by the input: inserts, updates and
// replacements with data offsets (huge and negative ones among them), long
// records, removes, reads, transactions and reopens. The input is
//
//   [n] [n bytes of operations] [the file]
//
// where the file is either a raw image behind the "[Orxkey]" magic (first
// byte odd) or a description made into a fresh file (first byte even), whose
// maximum data length may then be set beyond what its blocks hold, as a file
// made elsewhere may have it. A file made from a description must still pass
// the engine's consistency walk afterwards: a write that reports an error has
// to leave it sound, and one that succeeds has to keep it so.
#include "helpers/temp_dir.h"

#include "core/core.h"
#include "format1/check.h"
#include "format1/format1.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace f1 = orx::f1;

constexpr int32_t kMostData = 1 << 18; // the longest data handed to a write
constexpr int kDistinctKeys = 40;

// The input read byte by byte; zeros once it is used up.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
    Input Take(size_t n) {
        const size_t taken = std::min<size_t>(n, static_cast<size_t>(end_ - p_));
        Input part(p_, taken);
        p_ += taken;
        return part;
    }
    std::string Rest() { return std::string(p_, end_); }

  private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// A fresh file from a description in the input. False when the description
// is one that no file can have.
bool MakeDescribedFile(Input &in, const std::string &path) {
    const uint8_t options = in.Byte();
    f1::FilePlan description;
    description.blockModel = options & 0x02;
    description.compressed = description.blockModel && (options & 0x04);
    description.blockSizeCode = (options >> 3) & 0x03;
    description.moreOptions2 = (options & 0x40) ? 0x08 : 0; // a replaced record moves
    description.separator = (options & 0x80) ? ';' : -1;
    const int wantedMax = in.Word() & 0x7FFF;
    description.primaryKeyLength = in.Byte() % 41;
    description.fillPercent = in.Byte() % 101;
    description.recordLimit = in.Byte() % 64;
    description.maxDataLength = std::min(wantedMax, f1::MostDataLength(description));
    const int keys = 1 + in.Byte() % 4;
    for (int k = 0; k < keys; ++k) {
        f1::SegmentPlan segment;
        segment.key = k;
        const uint8_t field = in.Byte();
        segment.field = k == 0 && description.primaryKeyLength > 0 ? 0xFF : field % 4;
        segment.offset = in.Byte() % 16;
        segment.length = 1 + in.Byte() % 20;
        if (segment.field == 0xFF) { // within the area: a key beyond it is empty for every record
            segment.offset %= description.primaryKeyLength;
            segment.length = std::min(segment.length, description.primaryKeyLength - segment.offset);
        }
        segment.descending = field & 0x80;
        segment.flags = in.Word();
        description.segments.push_back(segment);
    }
    if (!f1::CreateFormat1File(path, description).empty())
        return false;
    if (options & 0x20) { // a maximum data length beyond what the blocks hold
        std::FILE *file = std::fopen(path.c_str(), "r+b");
        if (!file)
            return false;
        const uint8_t most[2] = {static_cast<uint8_t>(wantedMax >> 8), static_cast<uint8_t>(wantedMax)};
        std::fseek(file, 8, SEEK_SET);
        std::fwrite(most, 1, 2, file);
        std::fclose(file);
    }
    return true;
}

struct Shape {
    int32_t area = 0;
    int32_t maxData = 0;
    int64_t mostData = 0;
    int32_t blockSize = 0;
};

Shape ShapeOf(ORK_HANDLE h) {
    const f1::Layout &layout = f1::AsFormat1(*orx::FindHandle(h)).layout();
    return {layout.primaryKeyLength, layout.maxDataLength, f1::MostRecordData(layout),
            static_cast<int32_t>(layout.blockSize)};
}

int32_t Clamp(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Data lengths around the edges of a part, a block and a record.
int32_t PickLength(Input &in, const Shape &s) {
    const int64_t M = s.maxData;
    const int64_t choices[] = {0, 1, 5, M - 1, M, M + 1, 2 * M + 7, 3 * M, s.blockSize - 10, 1100, -1, in.Word()};
    const int64_t length = choices[in.Byte() % (sizeof choices / sizeof choices[0])];
    return Clamp(std::min<int64_t>(length, kMostData));
}

// Data offsets (they count the primary key area first): inside the data, at
// part edges, at the most a record holds and beyond, and the extremes.
int32_t PickOffset(Input &in, const Shape &s, int32_t length) {
    const int64_t A = s.area, M = s.maxData;
    const bool smallRecord = s.mostData <= (1 << 16);
    const int64_t choices[] = {0,
                               A,
                               A + 1,
                               A - 1,
                               A + M - 1,
                               A + M,
                               A + M + 1,
                               A + 2 * M + 3,
                               A + s.mostData - length + 1,
                               smallRecord ? A + s.mostData - length : A + M,
                               -1,
                               INT32_MIN,
                               INT32_MAX,
                               int64_t(INT32_MAX) - length + 1,
                               60000,
                               in.Word()};
    return Clamp(choices[in.Byte() % (sizeof choices / sizeof choices[0])]);
}

int32_t PickKeyLength(Input &in, const Shape &s) {
    const int32_t choices[] = {s.area, s.area, s.area - 1, s.area + 1, -1, 0, 8};
    return choices[in.Byte() % (sizeof choices / sizeof choices[0])];
}

// A key of kDistinctKeys, long enough for every key length picked: up to one
// beyond the longest primary key area a file opens with (127 bytes), as a
// raw image may have it.
std::string PickKey(Input &in) {
    char number[16];
    std::snprintf(number, sizeof number, "K%07d", in.Byte() % kDistinctKeys);
    return number + std::string(128, ' ');
}

void Fill(std::vector<uint8_t> &data, uint8_t filler) {
    for (size_t i = 0; i < data.size(); ++i) // odd fillers give bytes that do not compress
        data[i] = (filler & 1) ? static_cast<uint8_t>(i * 131 + (i >> 7) * 17 + filler) : filler;
}

void Read(ORK_HANDLE h, Input &in) {
    static std::vector<char> buffer(kMostData + 4096);
    const std::string key = PickKey(in);
    const uint8_t how = in.Byte();
    if (how & 1)
        ORK_seek(h, key.data(), static_cast<int32_t>(in.Byte() % 12), 1 + (how >> 1) % 3);
    ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), ORK_READ_SAME + (how >> 3) % 3);
}

// Runs the operations; the handle may be reopened on the way.
ORK_HANDLE Run(ORK_ENV env, ORK_HANDLE h, const std::string &path, Input ops) {
    static std::vector<uint8_t> data(kMostData);
    for (int step = 0; step < 64; ++step) {
        const uint8_t op = ops.Byte();
        if (op == 0)
            break;
        const Shape shape = ShapeOf(h);
        switch (op % 8) {
        case 0:
        case 1:
        case 2: { // insert, update, either; with a data offset and mode bits
            const std::string key = PickKey(ops);
            const int32_t keyLength = PickKeyLength(ops, shape);
            const int32_t length = PickLength(ops, shape);
            const int32_t offset = (op & 0x40) ? PickOffset(ops, shape, length) : 0;
            const int32_t mode = (1 + op % 8) | ((op & 0x80) ? 0x1000 : 0) | ((op & 0x20) ? 0x0004 : 0);
            Fill(data, ops.Byte());
            ORK_ExtWrite(h, data.data(), length, keyLength == -1 ? nullptr : key.data(), keyLength, mode, offset);
            break;
        }
        case 3: {
            const std::string key = PickKey(ops);
            ORK_remove(h, key.data(), PickKeyLength(ops, shape));
            break;
        }
        case 4:
            ORK_remove(h, nullptr, 0);
            break;
        case 5:
            Read(h, ops);
            break;
        case 6:
            if (op & 0x10)
                ORK_BeginTX(env);
            else if (op & 0x20)
                ORK_CommitTX(env);
            else
                ORK_RollbackTX(env);
            break;
        case 7: {
            ORK_RollbackTX(env);
            ORK_close(h);
            const ORK_HANDLE again = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
            if (again <= 0)
                return again;
            h = again;
            break;
        }
        }
    }
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static orx::test::TempDir dir;
    static const std::string path = dir.File("fuzz.dat");
    Input in(bytes, size);
    Input ops = in.Take(in.Byte());
    const uint8_t kind = in.Byte();
    const bool described = !(kind & 1);
    if (described) {
        if (!MakeDescribedFile(in, path))
            return 0;
    } else {
        dir.Write("fuzz.dat", "[Orxkey]" + in.Rest());
    }
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    if (h > 0)
        h = Run(env, h, path, ops);
    ORK_DeAllocEnv(env);
    if (!described)
        return 0;

    // What the writes left must be sound.
    env = ORK_AllocEnv();
    h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    if (h <= 0) {
        std::fprintf(stderr, "a file made and written through the library no longer opens\n");
        std::abort();
    }
    const std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*orx::FindHandle(h)));
    for (const std::string &problem : problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    if (!problems.empty())
        std::abort();
    ORK_DeAllocEnv(env);
    return 0;
}
