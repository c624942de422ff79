// The block caches' address table against a plain map: addresses that share
// their home slot, erasures inside a run of them, growth, and address 0.
#include "keyed/block_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

struct Buffer {};

TEST(BlockIndex, AgreesWithAMapThroughMixedChanges) {
    orx::keyed::BlockIndex<Buffer> index;
    std::map<uint32_t, Buffer *> model;
    Buffer buffers[8];
    std::mt19937 random(7);
    // Few distinct addresses, block-aligned like real ones, so that runs form
    // and erasures land inside them; enough of them to grow the table twice.
    for (int step = 0; step < 20000; ++step) {
        const uint32_t address = 512 + 1024 * (random() % 300);
        const uint32_t chosen = step % 113 == 0 ? 0 : address;
        Buffer *buffer = &buffers[random() % 8];
        if (random() % 3 == 0) {
            index.Erase(chosen);
            model.erase(chosen);
        } else {
            index.Set(chosen, buffer);
            model[chosen] = buffer;
        }
        if (step % 1000 == 999)
            for (uint32_t probe = 0; probe < 512 + 1024 * 310; probe += 512) {
                const auto found = model.find(probe);
                ASSERT_EQ(found == model.end() ? nullptr : found->second, index.Find(probe)) << probe;
            }
    }
    index.Clear();
    for (const auto &entry : model)
        EXPECT_EQ(nullptr, index.Find(entry.first));
}

} // namespace
