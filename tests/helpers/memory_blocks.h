// A format-2 block source held in memory, for testing the key trees and the
// record storage without a file: every block keeps its number for life,
// released blocks are reused, and a raised error throws as the engine's do.
#pragma once

#include "core/core.h"
#include "format2/block_source.h"
#include "keyed/byte_order.h"

#include <map>
#include <set>
#include <vector>

namespace orx::test {

class MemoryBlocks : public f2::BlockSource {
  public:
    explicit MemoryBlocks(uint32_t blockSize = 4096) : size_(blockSize) {}

    uint32_t BlockSize() const override { return size_; }

    const uint8_t *Read(uint32_t block, uint8_t type) override { return Checked(block, type); }
    uint8_t *Change(uint32_t block, uint8_t type) override { return Checked(block, type); }

    uint8_t *Add(uint8_t type, uint32_t *block) override {
        uint32_t number;
        if (!released_.empty()) {
            number = *released_.begin();
            released_.erase(released_.begin());
        } else {
            number = next_++;
        }
        std::vector<uint8_t> &image = blocks_[number];
        image.assign(size_, 0);
        image[0] = type;
        keyed::Put32(image.data() + 1, number);
        *block = number;
        return image.data();
    }

    void Release(uint32_t block) override {
        Checked(block, Image(block)[0]);
        blocks_.erase(block);
        released_.insert(block);
    }

    uint32_t FindDataBlock(int level) override {
        for (auto &[number, image] : blocks_)
            if (image[0] == f2::kDataBlock && image[f2::kBlockCount] < 0xFE &&
                16 * keyed::Get16(image.data() + f2::kBlockHeader) / (size_ - f2::kBlockHeader) >= uint32_t(level))
                return number;
        return 0;
    }

    void PublishFillLevel(uint32_t, int) override {}

    [[noreturn]] void Raise(int32_t number) override { throw RaisedError{number}; }

    // What tests look at: the blocks in use, by type.
    size_t CountOfType(uint8_t type) const {
        size_t n = 0;
        for (auto &entry : blocks_)
            n += entry.second[0] == type;
        return n;
    }
    const std::vector<uint8_t> &Image(uint32_t block) {
        auto found = blocks_.find(block);
        if (found == blocks_.end())
            Raise(20);
        return found->second;
    }

  private:
    uint8_t *Checked(uint32_t block, uint8_t type) {
        auto found = blocks_.find(block);
        if (found == blocks_.end())
            Raise(20);
        if (type != f2::kAnyBlock && found->second[0] != type)
            Raise(41);
        return found->second.data();
    }

    uint32_t size_;
    uint32_t next_ = 3; // blocks 1 and 2 hold the first map group's copies
    std::map<uint32_t, std::vector<uint8_t>> blocks_;
    std::set<uint32_t> released_;
};

} // namespace orx::test
