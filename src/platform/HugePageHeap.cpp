#include "platform/HugePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quorvel {

namespace {

constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
// The C library's own top padding.
constexpr int defaultTopPad = 128 * 1024;
// Below the C library's threshold for mapping a block on its own, so it comes from the heap.
constexpr std::size_t probeBlock = 64 * 1024;

std::uintptr_t programBreak() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

}  // namespace

HugePageHeap::HugePageHeap(std::size_t bytes) {
    if (bytes < 4 * hugePage || bytes > 1024 * hugePage) return;
    if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return;
    padded_ = true;
    // The next block the heap cannot serve from free room grows it by the padding. Where it
    // has that much room free already, that room serves the load (its pages are in).
    const auto start = programBreak();
    std::vector<void*> probes;
    probes.reserve(bytes / probeBlock);
    while (programBreak() == start && probes.size() < probes.capacity()) {
        void* block = std::malloc(probeBlock);
        if (!block) break;
        probes.push_back(block);
    }
    for (void* block : probes) std::free(block);
    // Read after the frees: they may trim the top, and advice past the break fails whole.
    const auto end = programBreak();
    const auto first = (start + hugePage - 1) & ~(hugePage - 1);
    const auto last = end & ~(hugePage - 1);
    if (last <= first) return;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0) return;
    // The load fills the stretch from its start; half of it is about what a large store's
    // start-up uses, so little is faulted in that stays unused.
    const auto prefaultEnd = first + (((last - first) / 2) & ~(hugePage - 1));
    prefault_ = std::jthread([first, prefaultEnd](const std::stop_token& stop) {
        for (auto page = first; page < prefaultEnd && !stop.stop_requested(); page += hugePage)
            madvise(reinterpret_cast<void*>(page), hugePage, MADV_POPULATE_WRITE);
    });
}

HugePageHeap::~HugePageHeap() {
    prefault_ = {};
    if (padded_) mallopt(M_TOP_PAD, defaultTopPad);
}

}  // namespace quorvel
