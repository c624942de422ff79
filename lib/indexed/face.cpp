/*
 * Reports an open indexed file's header and size, and writes a new, empty indexed file from a
 * plan. Describing re-reads the header from the file inside the file section instead of using the
 * handle's copy. Creating checks the plan, then writes the encoded header zero-padded up to where
 * record 0 starts.
 */
#include "face.h"

#include "indexed_driver.h"
#include "indexed_header.h"

#include "core/entry_frame.h"

#include <cstring>

namespace orx {

int32_t DescribeIndexedFile(ORK_HANDLE handle, IndexedFacts &out) {
    return RunFaceFrame(handle, TheIndexedDriver(), [&](Handle &h) {
        FileSection section(h);
        const IndexedHeader header = ReadHeaderNow(Indexed(h));
        out.magic.assign(header.magic, sizeof header.magic);
        out.recordLength = header.recordLength;
        out.recordLimit = header.recordLimit;
        out.recordCount = header.recordCount;
        out.flags = header.flags;
        out.separator = SeparatorOf(header);
        out.fileSize = platform::FileSize(h.fcb->fd);
        // With L = 100 and 250 bytes past record 0's offset this gives 2; a file no longer than
        // that offset gives 0.
        out.recordsHeld =
            out.fileSize > kIndexedFirstRecord ? (out.fileSize - kIndexedFirstRecord) / header.recordLength : 0;
        // Widened before the multiply so count times L cannot overflow 32 bits.
        out.countedEnd = kIndexedFirstRecord + int64_t{header.recordCount} * header.recordLength;
    });
}

std::string CreateIndexedFile(const std::string &path, const IndexedFilePlan &plan) {
    // Zero is the only value of the uint16_t outside 1..65535.
    if (plan.recordLength == 0)
        return "the record length must be 1..65535";
    // Runs before the file is created, so a refused plan leaves any existing file untouched.
    if (plan.recordLimit > IndexedAddressableRecords(plan.recordLength))
        return "a record limit of " + std::to_string(plan.recordLimit) + " is more records of " +
               std::to_string(plan.recordLength) + " bytes than fit below 2 GiB";
    IndexedHeader header;
    if (plan.lemind)
        std::memcpy(header.magic, "[Lemind]", sizeof header.magic);
    header.recordLength = plan.recordLength;
    header.recordLimit = plan.recordLimit;
    if (plan.separator == IndexedSeparator::Byte) {
        header.flags |= kIndexedFlagSeparator;
        header.separatorByte = plan.separatorByte;
    } else if (plan.separator == IndexedSeparator::None) {
        header.flags |= kIndexedFlagNoSeparator;
    }
    // The header, zero-filled to where record 0 starts.
    uint8_t block[kIndexedFirstRecord] = {};
    EncodeIndexedHeader(header, block);
    const int fd = platform::CreateDataFile(path);
    if (fd < 0)
        return "cannot create " + path;
    // A short write counts as failure; the file is closed either way.
    const bool written = platform::WriteAt(fd, 0, block, sizeof block) == static_cast<int64_t>(sizeof block);
    platform::CloseDataFile(fd);
    return written ? std::string() : "cannot write " + path;
}

} // namespace orx
