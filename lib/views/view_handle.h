// A view's handle: the runtime's view object and the records it handed over.
#pragma once

#include "record_block.h"

#include "core/core.h"

#include <memory>
#include <string>
#include <vector>

namespace orx {

constexpr int32_t kViewMaxDataLength = 8192;
constexpr int32_t kViewRecordBufferLength = 8201;
constexpr size_t kViewLongestKey = 255;

struct ViewHandle : Handle {
    int32_t object = 0; // the runtime's view object
    // The record block last received and its records; next is the index of
    // the record the next read takes.
    std::string block;
    std::vector<RecordSpan> held;
    size_t next = 0;
    size_t current = 0; // 1-based index into held of the current record; 0: none there
    std::string record; // the current record, at most kViewMaxDataLength bytes
    std::string key;    // the key GetKey last received
    std::unique_ptr<FileControlBlock> ownBlock; // never shared
};

inline ViewHandle &View(Handle &h) { return static_cast<ViewHandle &>(h); }
inline const ViewHandle &View(const Handle &h) { return static_cast<const ViewHandle &>(h); }

const Driver &TheViewDriver();

} // namespace orx
