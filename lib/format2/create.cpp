// Making an empty format-2 file: the header block, the two copies of the
// first map group and one block of key descriptions. The plan is checked by
// the same decoding an open does, before anything is written.
#include "face.h"
#include "format2.h"

#include "data_block.h"

#include "core/errors.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

// A new file is four blocks: the header at 0, map copies at 1 and 2, and the descriptions at 3.
constexpr uint32_t kMapCopy = 1, kDescriptions = 3; // physical = logical in a new file
// Next address (4 bytes), previous address (4) and total length (2), as built in the loop that
// adds the descriptions.
constexpr uint32_t kChainRecordHeader = 10;
constexpr int kDescriptionHead = 28, kSegmentDescription = 10;

// Byte 1 holds the segment count and bytes 26..27 the key flags. Each segment is its length byte
// (0x80 for descending), pad, 32-bit flags, field and offset. A key with two segments takes 28 + 2
// * 10 = 48 bytes.
std::vector<uint8_t> DescriptionOf(const KeyPlan &key) {
    std::vector<uint8_t> contents(kDescriptionHead + kSegmentDescription * key.segments.size(), 0);
    contents[1] = static_cast<uint8_t>(key.segments.size());
    keyed::Put16(contents.data() + 26, key.flags);
    uint8_t *at = contents.data() + kDescriptionHead;
    for (const SegmentPlan &segment : key.segments) {
        at[0] = static_cast<uint8_t>(segment.length | (segment.descending ? 0x80 : 0));
        at[1] = segment.pad;
        keyed::Put32(at + 2, segment.flags);
        keyed::Put16(at + 6, static_cast<uint16_t>(segment.field));
        keyed::Put16(at + 8, static_cast<uint16_t>(segment.offset));
        at += kSegmentDescription;
    }
    return contents;
}

// Returns the first rule the plan breaks, or an empty string when it keeps them all. A field of
// 0xFFFF names the key area.
std::string PlanProblem(const FilePlan &plan) {
    if (plan.blockSizeKiB < 4 || plan.blockSizeKiB > 128)
        return "the block size is 4..128 KiB";
    if (plan.keys.empty() || plan.keys.size() > size_t(keyed::kMaxKeys))
        return "a file has 1.." + std::to_string(keyed::kMaxKeys) + " keys";
    if (plan.maxDataLength < 0 || plan.maxDataLength > 32767 || plan.primaryKeyLength < 0 ||
        plan.primaryKeyLength > 32767)
        return "the data length and the primary key length are 0..32767";
    for (const KeyPlan &key : plan.keys) {
        if (key.segments.empty() || key.segments.size() > 255)
            return "each key has 1..255 segments";
        for (const SegmentPlan &segment : key.segments)
            if (segment.length < 1 || segment.length > 127 || segment.offset < 0 || segment.offset > 0xFFFF ||
                (segment.field != 0xFFFF && (segment.field < 0 || segment.field > 254)))
                return "a segment is 1..127 bytes of the key area (field 0xFFFF) or of field 0..254";
    }
    return "";
}

} // namespace

// Returns an empty string on success, otherwise a message. The file is made only after every check
// passes, and the whole image goes out in one write.
std::string CreateFormat2File(const std::string &path, const FilePlan &plan) {
    if (std::string problem = PlanProblem(plan); !problem.empty())
        return problem;
    // For 4 KiB blocks, 4096 bytes a block and a 16384-byte image.
    const uint32_t blockSize = static_cast<uint32_t>(plan.blockSizeKiB) * 1024;
    std::vector<uint8_t> image(4 * size_t(blockSize), 0);
    uint8_t *header = image.data();

    // The key descriptions, then the fixed header that counts them, decoded
    // as an open would, which finds the longest key for the key buffers.
    keyed::SlottedArea descriptions(image.data() + kDescriptions * blockSize);
    descriptions.SetFree(NewBlockFree(blockSize));
    Layout layout;
    std::vector<std::vector<uint8_t>> records;
    int segments = 0;
    for (size_t k = 0; k < plan.keys.size(); ++k) {
        records.push_back(DescriptionOf(plan.keys[k]));
        segments += int(plan.keys[k].segments.size());
    }
    std::memcpy(header, "[Orxky2]", 8);
    keyed::Put16(header + 8, static_cast<uint16_t>(plan.maxDataLength));
    keyed::Put32(header + 14, plan.recordLimit);
    keyed::Put16(header + 18, static_cast<uint16_t>(plan.primaryKeyLength));
    // The first description's address: block 3 in the high bytes, slot 1 in the low byte, the same
    // form the chain links use below.
    keyed::Put32(header + 20, kDescriptions << 8 | 1);
    std::memcpy(header + 36, plan.identity, 4);
    // Stored as KiB less one: 4 KiB becomes 3.
    header[48] = static_cast<uint8_t>(plan.blockSizeKiB - 1);
    if (plan.separator >= 0) {
        header[49] |= kOptSeparator;
        header[52] = static_cast<uint8_t>(plan.separator);
    }
    header[50] = plan.compressed ? kOptCompressed : 0;
    header[51] = plan.largeFile ? kOptLargeFile : 0;
    // 250 lets any key decode; the real longest length replaces it once the descriptions are
    // decoded.
    header[53] = 250; // the longest key any file takes, until the keys are known
    header[54] = static_cast<uint8_t>(plan.keys.size());
    keyed::Put16(header + 55, static_cast<uint16_t>(segments));
    if (DecodeFixedHeader(header, layout) != kErrOkay)
        return "the header cannot be made";
    int longest = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        if (DecodeKeyDescription(records[k].data(), int32_t(records[k].size()), int(k), layout) != kErrOkay)
            return "key " + std::to_string(k) + " cannot be described";
        longest = std::max(longest, layout.keys[k].length);
    }
    if (longest > 250)
        return "a key is " + std::to_string(longest) + " bytes long; at most 250 with its suffix";
    header[53] = static_cast<uint8_t>(longest);
    // The key buffer is the longest key plus 5 bytes.
    layout.keyBuffer = uint32_t(longest) + 5;
    if (CheckKeys(layout) != kErrOkay)
        return "a key's entries do not fit a block of " + std::to_string(plan.blockSizeKiB) + " KiB three times";

    uint32_t chainBytes = 0;
    for (const auto &record : records)
        chainBytes += kChainRecordHeader + uint32_t(record.size()) + 2;
    if (chainBytes > NewBlockFree(blockSize))
        return "the key descriptions do not fit one block";
    uint8_t *block = image.data() + kDescriptions * blockSize;
    block[0] = kKeyDescriptionBlock;
    keyed::Put32(block + 1, kDescriptions);
    for (size_t k = 0; k < records.size(); ++k) {
        std::vector<uint8_t> record(kChainRecordHeader, 0);
        if (k + 1 < records.size())
            keyed::Put32(record.data(), kDescriptions << 8 | uint32_t(k + 2));
        if (k > 0)
            keyed::Put32(record.data() + 4, kDescriptions << 8 | uint32_t(k));
        keyed::Put16(record.data() + 8, static_cast<uint16_t>(kChainRecordHeader + records[k].size()));
        record.insert(record.end(), records[k].begin(), records[k].end());
        descriptions.Add(record.data(), uint32_t(record.size()));
    }

    // The map group's two copies: their own entries and the descriptions'.
    for (uint32_t copy = kMapCopy; copy <= kMapCopy + 1; ++copy) {
        uint8_t *map = image.data() + copy * blockSize;
        map[0] = kMapBlock;
        keyed::Put32(map + 1, copy);
        // Each entry is type << 24 | physical block, for logical blocks 1, 2 and 3.
        const uint32_t entries[][2] = {{kMapBlock, kMapCopy}, {kMapBlock, kMapCopy + 1}, {kKeyDescriptionBlock, kDescriptions}};
        for (size_t e = 0; e < 3; ++e)
            keyed::Put32(map + kBlockHeader + 4 * e, entries[e][0] << 24 | entries[e][1]);
    }
    // Extension: counters 0, end block, one map group with free entries.
    uint8_t *extension = header + kExtensionOffset;
    // The end block is 3, the descriptions block.
    keyed::Put32(extension + 24, kDescriptions);
    keyed::Put16(extension + 28, 1);
    header[kDirectoryOffset] = kDirHasFree;

    const int fd = platform::CreateDataFile(path);
    if (fd < 0)
        return "the file cannot be made";
    const bool written = platform::WriteAt(fd, 0, image.data(), image.size()) == int64_t(image.size());
    // Closed whether or not the write succeeded; a short write counts as failure.
    platform::CloseDataFile(fd);
    return written ? "" : "the file cannot be written";
}

} // namespace orx::f2
