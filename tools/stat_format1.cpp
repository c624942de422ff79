/*
 * Prints a format-1 file's header and keys as labelled lines on standard output, using the facts
 * that DescribeFormat1File reads through the file's handle. The facts' layout supplies the storage
 * model, the key areas and the segments, and the facts themselves add the counters, the block size
 * and the state of each key. Two local helpers turn a segment's field number and flag bits into
 * words.
 */
#include "stat_format1.h"

#include "format1/face.h"

#include <cstdio>
#include <string>

namespace orxutil {
namespace {

// Field 0xFF names the primary key area and 0 the data; any other number prints as it stands, so 3
// gives "field 3".
std::string FieldName(int field) {
    if (field == 0xFF)
        return "the primary key area";
    if (field == 0)
        return "the data";
    return "field " + std::to_string(field);
}

// Joins the words of the set bits with commas, in table order: 0x0041 gives "unique, skip if
// empty". Bits missing from the table add nothing, and flags with no known bit give an empty
// string.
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

} // namespace

int32_t PrintFormat1(const DataFile &file) {
    orx::f1::Format1Facts facts;
    // A nonzero error from the description is returned before any line is printed, so a failed
    // description prints nothing.
    if (const int32_t error = orx::f1::DescribeFormat1File(file.handle(), facts); error != 0)
        return error;
    const orx::f1::FilePlan &layout = facts.layout;
    std::printf("storage:       %s model, %u-byte blocks%s\n", layout.blockModel ? "block" : "slot", facts.blockSize,
                layout.compressed ? ", compressed data" : "");
    std::printf("primary key:   %d-byte area\n", layout.primaryKeyLength);
    std::printf("data:          up to %d bytes a record%s\n", layout.maxDataLength,
                layout.maxDataLength == 0 ? " (keys only)" : "");
    std::printf("records:       %u", facts.recordCount);
    if (layout.recordLimit)
        std::printf(" of at most %u", layout.recordLimit);
    std::printf("\nsequence:      %u\n", facts.sequenceCounter);
    std::printf("separator:     %s\n", facts.separator < 0 ? "fields carry length prefixes"
                                                          : DescribeSeparator(facts.separator).c_str());
    // The fill line appears only for the block model.
    if (layout.blockModel)
        std::printf("fill:          %d%% (%d of %d bytes); %d segment file%s\n", layout.fillPercent,
                    facts.fillThreshold, facts.usable, facts.segmentFiles, facts.segmentFiles == 1 ? "" : "s");
    std::printf("change count:  %u\n", facts.changeCounter);
    // Keys print numbered from 1, but segments name their key by a 0-based index, so a segment
    // with key 0 is listed under "key 1". Segments keep their order in layout.segments.
    for (size_t k = 0; k < facts.keys.size(); ++k) {
        const orx::f1::KeyFacts &key = facts.keys[k];
        std::printf("key %zu:         %d bytes%s%s, %s\n", k + 1, key.length, key.unique ? ", unique" : "",
                    key.sequence ? ", sequence suffix" : "", key.treePresent ? "tree present" : "empty");
        for (const orx::f1::SegmentPlan &segment : layout.segments) {
            if (segment.key != static_cast<int>(k))
                continue;
            const std::string flags = FlagWords(segment.flags);
            std::printf("  segment:     %d bytes of %s from offset %d%s%s%s\n", segment.length,
                        FieldName(segment.field).c_str(), segment.offset, segment.descending ? ", descending" : "",
                        flags.empty() ? "" : ", ", flags.c_str());
        }
    }
    return 0;
}

} // namespace orxutil
