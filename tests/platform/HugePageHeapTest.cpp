#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/HugePageHeap.h"
#include "support/WaitLimit.h"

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

bool hugePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(setting, line);
    return line.find("[never]") == std::string::npos && !line.empty();
}

bool resident(std::uintptr_t address) {
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char state = 0;
    return mincore(reinterpret_cast<void*>(address & ~(pageSize - 1)), pageSize, &state) == 0 &&
           (state & 1U) != 0;
}

TEST(HugePageHeapTest, FaultsInTheRoomAheadWithoutTouchingWhatIsWritten) {
    if (!hugePagesOnRequest()) GTEST_SKIP() << "no transparent huge pages here";
    constexpr std::size_t room = 32 * 1024 * 1024;
    const auto start = programBreak();
    HugePageHeap heap(room);
    // Free room the heap already had (earlier tests' blocks) serves instead; nothing new is
    // faulted in then.
    if (programBreak() <= start + room / 2) GTEST_SKIP() << "the heap had its room already";
    // Written at once, while the room ahead is still being faulted in.
    std::vector<char*> blocks;
    for (int i = 0; i < 20000; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(96)));
        std::memset(blocks.back(), i % 251, 96);
    }
    // A page a quarter into the room, which nothing here writes: in only by the prefault.
    const auto ahead = start + room / 4;
    ASSERT_GT(ahead, reinterpret_cast<std::uintptr_t>(blocks.back()) + 4096);
    // Bounded, so a room that is never faulted in fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
    while (!resident(ahead) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(resident(ahead)) << "the room ahead was not faulted in";
    for (int i = 0; i < 20000; ++i) {
        const auto* block = blocks[static_cast<std::size_t>(i)];
        ASSERT_EQ(static_cast<unsigned char>(block[95]), static_cast<unsigned char>(i % 251));
    }
    for (char* block : blocks) std::free(block);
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
