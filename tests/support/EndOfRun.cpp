/*
 * Keeps a process-wide list of callbacks: atEndOfRun() appends, and finishRun() pops and runs them
 * newest first, so work registered during a call also runs.
 */
#include "support/EndOfRun.h"

#include <utility>
#include <vector>

namespace quorvel::test {

namespace {

std::vector<std::function<void()>>& pending() {
    static std::vector<std::function<void()>> work;
    return work;
}

}  // namespace

void atEndOfRun(std::function<void()> work) { pending().push_back(std::move(work)); }

void finishRun() {
    auto& work = pending();
    while (!work.empty()) {
        auto next = std::move(work.back());
        work.pop_back();
        next();
    }
}

}  // namespace quorvel::test
