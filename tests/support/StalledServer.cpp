/*
 * Stops each process below a listener with SIGSTOP, found by reading every process's parent id
 * under /proc, and sends SIGCONT to those it stopped when resume() runs or the object is
 * destroyed.
 */
#include "support/StalledServer.h"

#include <signal.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/SampleFiles.h"

namespace quorvel::test {

namespace {

std::vector<pid_t> descendantsOf(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = readFile(entry.path() / "stat");
        // The command name in stat sits in parentheses and may itself hold spaces or ')', so
        // fields are read after the last ')': the state, then the parent id.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent) children[parent].push_back(std::stoi(name));
    }
    std::vector<pid_t> found;
    // Walks the tree depth-first from the listener's children, so the listener itself is never
    // stopped and keeps accepting.
    std::vector<pid_t> next = children[root];
    while (!next.empty()) {
        const auto pid = next.back();
        next.pop_back();
        found.push_back(pid);
        next.insert(next.end(), children[pid].begin(), children[pid].end());
    }
    return found;
}

}  // namespace

StalledServer::StalledServer(pid_t listener) {
    for (const auto pid : descendantsOf(listener))
        if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
}

void StalledServer::resume() {
    for (const auto pid : stopped_) ::kill(pid, SIGCONT);
    stopped_.clear();
}

}  // namespace quorvel::test
