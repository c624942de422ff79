/*
 * Validates a file description and writes a new, empty format-1 file. DescriptionProblem runs
 * first and uses MostDataLength to bound the data length in the block model. The file is a
 * 512-byte prologue holding the header and the packed key description entries. In the block model,
 * one space map block follows the prologue, and the header's next-block address is moved past it.
 */
#include "face.h"

#include "format1.h"

#include <algorithm>
#include <string>

namespace orx::f1 {

std::string DescriptionProblem(const FilePlan &description) {
    if (description.blockSizeCode < 0 || description.blockSizeCode > 127)
        return "the block size code must be 0..127";
    if (description.maxDataLength < 0 || description.maxDataLength > 32767)
        return "the data length must be 0..32767";
    if (description.primaryKeyLength < 0 || description.primaryKeyLength > 127)
        return "the primary key area must be 0..127 bytes";
    if (description.fillPercent < 0 || description.fillPercent > 100)
        return "the fill percentage must be 0..100";
    if (description.compressed && !description.blockModel)
        return "only the block model compresses records";
    // The block size is (code + 1) KiB; code 3 gives a 4096-byte data block.
    if (description.blockModel && description.maxDataLength > MostDataLength(description))
        return "a data block of " + std::to_string((description.blockSizeCode + 1) * 1024) + " bytes holds at most " +
               std::to_string(MostDataLength(description)) + " bytes of data per record part";
    if (description.separator < -1 || description.separator > 255)
        return "the separator must be a byte 0..255";
    if (description.segments.empty() || description.segments.front().key != 0)
        return "key 0 needs a segment";
    int previous = 0;
    for (const SegmentPlan &s : description.segments) {
        // Segments of one key repeat its number, and each new key is one above the last. The
        // sequence 0, 0, 1, 2 passes, while 0, 2 fails.
        if (s.key < previous || s.key > previous + 1 || s.key > 15)
            return "keys must be numbered 0, 1, 2, ... in order";
        if (s.length < 1 || s.length > 127 || s.offset < 0 || s.offset > 4095 || s.field < 0 || s.field > 255)
            return "a segment's length must be 1..127, its offset 0..4095 and its field 0..255";
        // An entry's first byte packs the key into the low nibble and offset >> 8 into the high
        // nibble. Key 14 with offset 0xF00 would give 0xFE, and key 15 would give 0xFF, which are
        // the attribute and end markers.
        if (s.key >= 14 && s.offset >= 0xF00)
            return "keys 14 and 15 take offsets below 3840";
        previous = s.key;
    }
    const auto attributes = std::count_if(description.segments.begin(), description.segments.end(),
                                          [](const SegmentPlan &s) { return s.flags || s.pad; });
    // A segment with flags or a pad byte is followed by a second 4-byte attribute entry, so it
    // counts twice toward the limit.
    if (description.segments.size() + attributes > 95)
        return "at most 95 key description entries (a segment with flags or a pad byte takes two)";
    return {};
}

int MostDataLength(const FilePlan &description) {
    if (!description.blockModel)
        return 32767;
    // The largest part: the most data, stored plain behind a compression
    // marker at worst, with the next part's address behind it.
    const uint32_t blockSize = static_cast<uint32_t>(description.blockSizeCode + 1) * 1024;
    const int64_t marker = description.compressed ? 1 : 0;
    const int64_t most = LargestPart(blockSize) - RecordPartSize(description.primaryKeyLength, marker, true);
    // The result is clamped to 0..32767, so a block too small for even the part overhead yields 0.
    return static_cast<int>(std::clamp<int64_t>(most, 0, 32767));
}

std::string CreateFormat1File(const std::string &path, const FilePlan &description) {
    if (std::string problem = DescriptionProblem(description); !problem.empty())
        return problem;
    std::vector<uint8_t> entries;
    for (const SegmentPlan &s : description.segments) {
        // The first byte carries the key number plus the offset's high 4 bits; the third byte
        // carries the offset's low byte.
        entries.push_back(static_cast<uint8_t>(s.key | (s.offset >> 8) << 4));
        entries.push_back(static_cast<uint8_t>(s.field));
        entries.push_back(static_cast<uint8_t>(s.offset));
        entries.push_back(static_cast<uint8_t>(s.length | (s.descending ? 0x80 : 0)));
        // The attribute entry holds the 0xFE marker, the flag word low byte first, and then the
        // pad byte.
        if (s.flags || s.pad)
            for (uint8_t b : {uint8_t(0xFE), uint8_t(s.flags), uint8_t(s.flags >> 8), s.pad})
                entries.push_back(b);
    }
    entries.resize(entries.size() + 4, 0xFF); // the end of the entries

    std::vector<uint8_t> prologue(512, 0);
    uint8_t *header = prologue.data();
    std::copy_n("[Orxkey]", 8, header);
    Put16(header + 8, static_cast<uint16_t>(description.maxDataLength));
    Put32(header + 10, description.recordLimit);
    Put16(header + 18, static_cast<uint16_t>(description.primaryKeyLength));
    Put32(header + 32, static_cast<uint32_t>(kFirstBlock));
    header[36] = 1; // change counter, little-endian
    std::copy_n(description.identity, 4, header + 232);
    header[240] = static_cast<uint8_t>(description.blockSizeCode);
    // More than 128 bytes of entries (32 entries) overflow the header area, so the extension flag
    // is set.
    header[241] = static_cast<uint8_t>((description.blockModel ? kOptBlockModel : 0) | (description.separator >= 0 ? kOptSeparator : 0) |
                                       (entries.size() > 128 ? kOptExtension : 0) |
                                       (description.moreOptions1 & (kOptPaddedKeys | kOptLengthPrefixes)));
    header[242] = static_cast<uint8_t>(description.fillPercent);
    header[247] = static_cast<uint8_t>(description.separator >= 0 ? description.separator : 0);
    header[255] = static_cast<uint8_t>((description.compressed ? kOpt2Compressed : 0) |
                                       (description.moreOptions2 & kOpt2ReadsLock));
    // Unused entry slots in the header read as end markers.
    std::fill(header + 104, header + 232, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i)
        prologue[i < 128 ? 104 + i : 256 + (i - 128)] = entries[i];
    if (description.blockModel) {
        // The block model starts with the space map block of the first group.
        const uint32_t blockSize = static_cast<uint32_t>(description.blockSizeCode + 1) * 1024;
        prologue.resize(512 + blockSize, 0);
        uint8_t *map = prologue.data() + 512;
        map[0] = kBlockSpaceMap;
        Put32(map + 1, static_cast<uint32_t>(kFirstBlock));
        map[6] = kBlockSpaceMap;
        // Offset 32 was set to kFirstBlock above; the block model moves it past the space map
        // block just added.
        Put32(prologue.data() + 32, static_cast<uint32_t>(kFirstBlock) + blockSize);
    }

    int fd = platform::CreateDataFile(path);
    if (fd < 0)
        return "cannot create " + path;
    // A short write counts as failure; the descriptor is closed either way.
    const bool written = platform::WriteAt(fd, 0, prologue.data(), prologue.size()) == static_cast<int64_t>(prologue.size());
    platform::CloseDataFile(fd);
    return written ? std::string() : "cannot write " + path;
}

} // namespace orx::f1
