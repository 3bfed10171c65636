#pragma once

// The private memory of this process, as the benchmarks that weigh memory read it.
#include <malloc.h>

#include <fstream>
#include <string>

namespace quorvel::bench {

// Private memory of the process, in KiB.
inline long privateKiB() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long total = 0;
    while (rollup >> key) {
        long value = 0;
        if (key == "Private_Clean:" || key == "Private_Dirty:") {
            rollup >> value;
            total += value;
        }
        rollup.ignore(1 << 10, '\n');
    }
    return total;
}

// The heap the allocator has handed out and not had back, over all its arenas, in KiB.
inline long heapKiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

}  // namespace quorvel::bench
