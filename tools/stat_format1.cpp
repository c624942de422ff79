#include "stat_format1.h"

#include "core/core.h"
#include "format1/format1.h"

#include <cstdio>
#include <string>

namespace orxutil {
namespace {

std::string FieldName(int field) {
    if (field == 0xFF)
        return "the primary key area";
    if (field == 0)
        return "the data";
    return "field " + std::to_string(field);
}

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

void PrintFormat1(const DataFile &file) {
    const orx::f1::File &f = orx::f1::AsFormat1(*orx::FindHandle(file.handle())).file();
    const orx::f1::Layout &layout = f.layout;
    std::printf("storage:       %s model, %u-byte blocks%s\n", layout.blockModel ? "block" : "slot", layout.blockSize,
                layout.compressed ? ", compressed data" : "");
    std::printf("primary key:   %d-byte area\n", layout.primaryKeyLength);
    std::printf("data:          up to %d bytes a record%s\n", layout.maxDataLength,
                layout.maxDataLength == 0 ? " (keys only)" : "");
    std::printf("records:       %u", f.recordCount);
    if (f.recordLimit)
        std::printf(" of at most %u", f.recordLimit);
    std::printf("\nsequence:      %u\n", f.sequenceCounter);
    std::printf("separator:     %s\n", layout.separator < 0 ? "fields carry length prefixes"
                                                          : DescribeSeparator(layout.separator).c_str());
    if (layout.blockModel)
        std::printf("fill:          %d%% (%d of %d bytes); %u segment file%s\n", f.header[242], layout.fillThreshold,
                    layout.usable, f.header[248], f.header[248] == 1 ? "" : "s");
    std::printf("change count:  %u\n", f.ChangeCounter());
    for (int k = 0; k <= layout.highestKey; ++k) {
        const orx::f1::KeyDescription &key = layout.keys[k];
        std::printf("key %d:         %d bytes%s%s, %s\n", k + 1, key.length,
                    (key.flags & orx::f1::kKeyUnique) ? ", unique" : "",
                    (key.flags & orx::f1::kKeySequence) ? ", sequence suffix" : "",
                    f.Root(k) ? "tree present" : "empty");
        for (int s = 0; s < key.segmentCount; ++s) {
            const orx::f1::Segment &segment = layout.segments[key.firstSegment + s];
            const std::string flags = FlagWords(segment.flags);
            std::printf("  segment:     %d bytes of %s from offset %d%s%s%s\n", segment.length,
                        FieldName(segment.field).c_str(), segment.offset, segment.descending ? ", descending" : "",
                        flags.empty() ? "" : ", ", flags.c_str());
        }
    }
}

} // namespace orxutil
