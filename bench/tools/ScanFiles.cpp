// Scans each file named for secrets, once or as often as asked, and prints what it found: the
// secret scan alone, for callgrind and perf beside other tools on the same bytes.
// Usage: bench_scan_files [--times N] FILE...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/assistant/SecretScan.h"

int main(int argc, char** argv) {
    int times = 1;
    int first = 1;
    if (argc > 2 && std::string_view(argv[1]) == "--times") {
        times = std::atoi(argv[2]);
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        std::size_t found = 0;
        for (int round = 0; round < times; ++round) found = quorvel::SecretScan::find(text).size();
        std::printf("%s: %zu bytes, %zu findings\n", argv[i], text.size(), found);
    }
    return 0;
}
