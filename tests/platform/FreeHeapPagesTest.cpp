#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FreeHeapPages.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_OWN_ALLOCATOR 1
#endif

namespace quorvel {
namespace {

// Pages wholly inside [begin, end) that are in memory.
std::size_t residentPages(std::uintptr_t begin, std::uintptr_t end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    begin = (begin + page - 1) & ~(page - 1);
    end &= ~(page - 1);
    if (end <= begin) return 0;
    std::vector<unsigned char> map((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, map.data()) != 0) return 0;
    std::size_t resident = 0;
    for (unsigned char entry : map) resident += entry & 1;
    return resident;
}

TEST(FreeHeapPagesTest, GivesBackTheWrittenPagesOfFreedBlocksInsideTheHeap) {
#ifdef QUORVEL_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps its freed blocks apart from the C library";
#endif
    // Blocks below the size the C library maps apart, so they come from the heap; every other
    // one is kept, so the freed ones stay inside the heap rather than at its top.
    constexpr std::size_t blockSize = 64 * 1024;
    std::vector<char*> freed;
    std::vector<char*> kept;
    for (int i = 0; i < 16; ++i) {
        auto* block = static_cast<char*>(std::malloc(blockSize));
        std::memset(block, 1, blockSize);
        (i % 2 == 0 ? freed : kept).push_back(block);
    }
    // Past the first page of each block, where a freed chunk keeps its bookkeeping.
    auto residentInFreed = [&freed] {
        std::size_t resident = 0;
        for (char* block : freed) {
            const auto start = reinterpret_cast<std::uintptr_t>(block);
            resident += residentPages(start + 4096, start + blockSize);
        }
        return resident;
    };
    for (char* block : freed) std::free(block);
    const auto before = residentInFreed();

    releaseFreeHeapPages();

    EXPECT_GE(before, 8u * 14u);
    EXPECT_EQ(residentInFreed(), 0u);
    for (char* block : kept) std::free(block);
}

// A window's drawing takes and frees a buffer the size of the terminal at every frame; the
// next frame's buffer should be pages already in memory, not fresh ones to fault in and zero.
TEST(FreeHeapPagesTest, AFrameSizedBlockFreedAndTakenAgainIsStillInMemory) {
#ifdef QUORVEL_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps its freed blocks apart from the C library";
#endif
    // In a process of its own: what earlier tests left in the heap decides where a freed
    // block goes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mapLargeBlocksApart();
            bool inMemory = true;
            for (const std::size_t frameBytes :
                 {std::size_t{1280} * 1024, std::size_t{1920} * 1080 * 4}) {
                auto* buffer = static_cast<char*>(std::malloc(frameBytes));
                std::memset(buffer, 1, frameBytes);
                // Drawn into, as far as the compiler knows, so that it keeps the block.
                asm volatile("" : : "r"(buffer) : "memory");
                std::free(buffer);
                buffer = static_cast<char*>(std::malloc(frameBytes));
                const auto start = reinterpret_cast<std::uintptr_t>(buffer);
                const std::size_t pages = frameBytes / 4096;
                inMemory = inMemory && residentPages(start, start + frameBytes) > pages * 9 / 10;
                std::free(buffer);
            }
            std::_Exit(inMemory ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FreeHeapPagesTest, ABlockLargerThanAnyFrameIsGivenBackWhenFreed) {
#ifdef QUORVEL_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps its freed blocks apart from the C library";
#endif
    mapLargeBlocksApart();
    constexpr std::size_t listingBytes = 48 * 1024 * 1024;
    auto* block = static_cast<char*>(std::malloc(listingBytes));
    std::memset(block, 1, listingBytes);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    ASSERT_GT(residentPages(start + 4096, start + listingBytes), 0u);
    std::free(block);
    EXPECT_EQ(residentPages(start + 4096, start + listingBytes), 0u);
}

}  // namespace
}  // namespace quorvel
