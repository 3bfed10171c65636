// The host-status passes with nothing around them, for hoststatus.sh: the status script run
// by /bin/sh on the panel's schedule (one full pass, then a quick pass five seconds after each
// pass ends) for the given number of seconds; with "quick", the quick passes alone, as after
// the panel's first pass. Prints the CPU time of the passes in ms.
//
// usage: bench_host_status_passes SECONDS [quick]
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "core/hosttools/HostInfoMonitor.h"
#include "core/hosttools/HostInfoRunner.h"

using namespace quorvel;

namespace {

double childrenMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "quick")) {
        std::cerr << "usage: " << argv[0] << " SECONDS [quick]\n";
        return 2;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    const HostInfoRunner runner;
    const double before = childrenMilliseconds();
    const bool quickOnly = argc == 3;
    for (bool quick = quickOnly; std::chrono::steady_clock::now() < end; quick = true) {
        if (quick) std::this_thread::sleep_for(HostInfoMonitor::kRefreshInterval);
        if (std::chrono::steady_clock::now() >= end) break;
        runner.run(quick, CancellationToken());
    }
    std::cout << childrenMilliseconds() - before << "\n";
}
