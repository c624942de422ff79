/*
 * Prints a keyed file's header and keys as labelled lines on standard output, with one function
 * for each format. Each function starts from the facts that its format's Describe call reads
 * through the file's handle. Lines that both formats show alike go through shared helpers:
 * PrintRecords for the record lines, and PrintSegment for each segment, which names its field and
 * flag bits in words. Format 1 keeps all segments in one list tagged with a key index, while
 * format 2 nests them inside each key.
 */
#include "stat_keyed.h"

#include "format1/face.h"
#include "format2/face.h"

#include <cstdio>
#include <string>

namespace orxutil {
namespace {

// Both 0xFF and 0xFFFF name the primary key area, so either format's value prints alike. 0 is the
// data, and any other number prints as it stands.
std::string FieldName(int field) {
    if (field == 0xFF || field == 0xFFFF)
        return "the primary key area";
    if (field == 0)
        return "the data";
    return "field " + std::to_string(field);
}

// Flag words are joined by commas in table order, so 0x0003 gives "unique, upper-case". Bits not
// in the table are dropped.
std::string FlagWords(uint32_t flags) {
    const std::pair<uint32_t, const char *> words[] = {
        {0x0001, "unique"},        {0x0002, "upper-case"},   {0x0004, "lower-case"},      {0x0008, "no accents"},
        {0x0010, "reversed"},      {0x0020, "sequence"},     {0x0040, "skip if empty"},   {0x0100, "single: skip if empty"},
        {0x0200, "binary number"}, {0x0400, "ends at zero"}, {0x0800, "zero-filled number"}, {0x1000, "text number"},
        {0x2000, "signed"},
    };
    std::string text;
    for (const auto &[bit, word] : words)
        if (flags & bit)
            text += (text.empty() ? "" : ", ") + std::string(word);
    return text;
}

void PrintSegment(int length, int field, int offset, bool descending, uint32_t flags) {
    const std::string words = FlagWords(flags);
    std::printf("  segment:     %d bytes of %s from offset %d%s%s%s\n", length, FieldName(field).c_str(), offset,
                descending ? ", descending" : "", words.empty() ? "" : ", ", words.c_str());
}

// The lines both formats show alike: the primary key area, the data, the
// record count and its limit, and the sequence counter.
void PrintRecords(int keyArea, int maxData, const char *unit, uint32_t count, uint32_t limit, uint32_t sequence) {
    std::printf("primary key:   %d-byte area\n", keyArea);
    // unit names what the size limit applies to: format 1 passes "record" and format 2 passes
    // "piece". A size of 0 adds "(keys only)".
    std::printf("data:          up to %d bytes a %s%s\n", maxData, unit, maxData == 0 ? " (keys only)" : "");
    std::printf("records:       %u", count);
    // A limit of 0 prints no bound.
    if (limit)
        std::printf(" of at most %u", limit);
    std::printf("\nsequence:      %u\n", sequence);
}

} // namespace

int32_t PrintFormat1(const DataFile &file) {
    orx::f1::Format1Facts facts;
    // A failed description returns its error before any output.
    if (const int32_t error = orx::f1::DescribeFormat1File(file.handle(), facts); error != 0)
        return error;
    const orx::f1::FilePlan &layout = facts.layout;
    std::printf("storage:       %s model, %u-byte blocks%s\n", layout.blockModel ? "block" : "slot", facts.blockSize,
                layout.compressed ? ", compressed data" : "");
    PrintRecords(layout.primaryKeyLength, layout.maxDataLength, "record", facts.recordCount, layout.recordLimit,
                 facts.sequenceCounter);
    std::printf("separator:     %s\n", facts.separator < 0 ? "fields carry length prefixes"
                                                          : DescribeSeparator(facts.separator).c_str());
    if (layout.blockModel)
        std::printf("fill:          %d%% (%d of %d bytes); %d segment file%s\n", layout.fillPercent,
                    facts.fillThreshold, facts.usable, facts.segmentFiles, facts.segmentFiles == 1 ? "" : "s");
    std::printf("change count:  %u\n", facts.changeCounter);
    for (size_t k = 0; k < facts.keys.size(); ++k) {
        const orx::f1::KeyFacts &key = facts.keys[k];
        std::printf("key %zu:         %d bytes%s%s, %s\n", k + 1, key.length, key.unique ? ", unique" : "",
                    key.sequence ? ", sequence suffix" : "", key.treePresent ? "tree present" : "empty");
        // Only segments tagged with this key's 0-based index k print here, while the key itself
        // shows as k + 1.
        for (const orx::f1::SegmentPlan &segment : layout.segments) {
            if (segment.key != static_cast<int>(k))
                continue;
            PrintSegment(segment.length, segment.field, segment.offset, segment.descending, segment.flags);
        }
    }
    return 0;
}

int32_t PrintFormat2(const DataFile &file) {
    orx::f2::Format2Facts facts;
    if (const int32_t error = orx::f2::DescribeFormat2File(file.handle(), facts); error != 0)
        return error;
    const orx::f2::FilePlan &layout = facts.layout;
    std::printf("storage:       %d KiB blocks through a block map%s%s\n", layout.blockSizeKiB,
                layout.compressed ? ", compressed data" : "", layout.largeFile ? ", 64-bit offsets" : "");
    PrintRecords(layout.primaryKeyLength, layout.maxDataLength, "piece", facts.recordCount, layout.recordLimit,
                 facts.sequenceCounter);
    // Format 2 takes the separator from its layout, and a negative value prints as "default".
    std::printf("separator:     %s\n", layout.separator < 0 ? "default" : DescribeSeparator(layout.separator).c_str());
    // endBlock is the last block number, so an endBlock of 9 prints as 10 blocks.
    std::printf("blocks:        %u in use at most, %u map group%s\n", facts.endBlock + 1, facts.mapGroups,
                facts.mapGroups == 1 ? "" : "s");
    std::printf("change count:  %u\n", facts.changeCounter);
    for (size_t k = 0; k < layout.keys.size(); ++k) {
        const orx::f2::KeyPlan &key = layout.keys[k];
        // Flag bit 0x0001 reads differently by position. On the first key it shows only a sequence
        // suffix. Every later key always shows a suffix and adds "unique" when the bit is set, so
        // key 2 with 0x0001 prints ", unique, sequence suffix".
        const bool suffix = k > 0 || (key.flags & 0x0001);
        // keyLengths and keyRoots are read at the plan's index k, so they need an entry for each
        // planned key. A zero root prints "empty".
        std::printf("key %zu:         %d bytes%s%s, %s\n", k + 1, facts.keyLengths[k],
                    k > 0 && (key.flags & 0x0001) ? ", unique" : "", suffix ? ", sequence suffix" : "",
                    facts.keyRoots[k] ? "tree present" : "empty");
        for (const orx::f2::SegmentPlan &segment : key.segments)
            PrintSegment(segment.length, segment.field, segment.offset, segment.descending, segment.flags);
    }
    return 0;
}

} // namespace orxutil
