#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace quorvel::test {

// What /proc tells of a running process.

// The fields of /proc/PID/stat after the command name: the state is the first, the session
// the fourth, the controlling terminal the fifth.
std::vector<std::string> statFields(pid_t pid);
// The numbers of its open file descriptors.
std::set<std::string> openDescriptors(pid_t pid);
// The processes of a process group that have not ended (zombies left out).
std::vector<pid_t> liveProcessesInGroup(pid_t group);
// The processes that have not ended whose argument list is exactly arguments, in any pid
// namespace this one sees (a test server's sandbox too).
std::vector<pid_t> liveProcessesRunning(const std::vector<std::string>& arguments);
// Waits on their process descriptors until every one of these processes has ended (a zombie
// has), or limit has passed; true when all have.
bool processesEnd(const std::vector<pid_t>& pids, std::chrono::milliseconds limit);

}  // namespace quorvel::test
