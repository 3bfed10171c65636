/*
 * Reads Linux /proc so tests can inspect processes: stat fields, open descriptors, live members of
 * a process group, and processes found by exact command line. It also waits on pidfds for a set of
 * processes to end. Stat is parsed from the last ')' onward, because the command name in
 * parentheses may hold spaces or parentheses.
 */
#include "support/ProcessFacts.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/FileDescriptor.h"
#include "support/SampleFiles.h"

namespace quorvel::test {

std::vector<std::string> statFields(pid_t pid) {
    auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The +2 skips ") ", so "123 (my prog) S 1 123" gives {"S","1","123"}, with the state first.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

std::set<std::string> openDescriptors(pid_t pid) {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        names.insert(entry.path().filename());
    return names;
}

std::vector<pid_t> liveProcessesInGroup(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Only all-digit entries in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = readFile(entry.path() / "stat");  // empty when gone meanwhile
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent, processGroup;
        // After the command name come, in order, the state, the parent's number and the process
        // group.
        rest >> state >> parent >> processGroup;
        if (state != "Z" && processGroup == std::to_string(group))
            members.push_back(std::stoi(name));
    }
    return members;
}

std::vector<pid_t> liveProcessesRunning(const std::vector<std::string>& arguments) {
    std::string wanted;
    // cmdline ends each argument with a NUL, so {"sleep","5"} must match "sleep\0" "5\0" exactly,
    // every argument included.
    for (const auto& argument : arguments) wanted += argument + '\0';
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (readFile(entry.path() / "cmdline") != wanted) continue;
        const pid_t pid = std::stoi(name);
        const auto fields = statFields(pid);
        // Zombies are left out, as they are in liveProcessesInGroup.
        if (!fields.empty() && fields[0] != "Z") found.push_back(pid);
    }
    return found;
}

bool processesEnd(const std::vector<pid_t>& pids, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<FileDescriptor> handles;
    for (pid_t pid : pids) {
        // One that has gone already has no descriptor to take.
        FileDescriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (handle.isOpen()) handles.push_back(std::move(handle));
    }
    while (!handles.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is worked out again each round, so an early wake-up only shortens the
        // next poll.
        if (left.count() <= 0) return false;
        std::vector<pollfd> watches;
        for (const auto& handle : handles) watches.push_back({handle.get(), POLLIN, 0});
        ::poll(watches.data(), watches.size(), static_cast<int>(left.count()) + 1);
        // Going from the back means erasing index i moves no entry that has not been checked yet.
        // Any revents, hang-up or error included, counts as ended.
        for (std::size_t i = watches.size(); i-- > 0;)
            if (watches[i].revents) handles.erase(handles.begin() + static_cast<long>(i));
    }
    // Also true when no pidfd could be opened, meaning every process had already gone.
    return true;
}

}  // namespace quorvel::test
