#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/HugePageHeap.h"

namespace quorvel {
namespace {

std::uintptr_t programBreak() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

TEST(HugePageHeapTest, GrowsTheHeapOnceSoALoadOfThatSizeNeedsNoMore) {
    constexpr std::size_t room = 32 * 1024 * 1024;
    constexpr std::size_t block = 96;
    std::vector<void*> blocks;
    blocks.reserve(room / 2 / block);
    HugePageHeap heap(room);
    const auto grown = programBreak();
    // Small blocks, as a store's objects are, up to half the room.
    while (blocks.size() < blocks.capacity()) blocks.push_back(std::malloc(block));
    EXPECT_EQ(programBreak(), grown);
    for (void* block : blocks) std::free(block);
}

TEST(HugePageHeapTest, LeavesTheHeapAloneForSmallOrAbsurdSizes) {
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1024 * 1024}, std::size_t{1} << 40}) {
        const auto before = programBreak();
        { HugePageHeap heap(bytes); }
        EXPECT_EQ(programBreak(), before) << bytes;
    }
}

}  // namespace
}  // namespace quorvel
