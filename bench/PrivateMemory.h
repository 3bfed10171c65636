#pragma once

// The private memory of this process, as the benchmarks that weigh memory read it.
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

}  // namespace quorvel::bench
