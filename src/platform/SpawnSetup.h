#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quorvel {

// How a child is started with posix_spawn: a clean signal state whatever the spawning thread
// has blocked or ignored, the child leading its own process group or session, and the file
// actions collected before the spawn.
class SpawnSetup {
  public:
    enum class Leader {
        processGroup,  // signalled as a whole, on the program's terminal if any
        session,       // a new session, whose first terminal opened becomes its terminal
    };

    explicit SpawnSetup(Leader leader = Leader::processGroup);
    // The strings as the null-terminated array that exec and spawn calls take; valid while
    // the strings are.
    static std::vector<char*> cStrings(const std::vector<std::string>& strings);
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    void redirect(int fd, int target);
    void open(int fd, const std::string& path, int flags);
    void openNullInput();
    void changeDirectory(const std::string& path);
    // A descriptor leaked from elsewhere in the process would keep our pipes or the user's
    // terminal open in the child: those from lowest on are closed.
    void closeOthers(int lowest = STDERR_FILENO + 1);

    // argv[0] is path; the program's environment. Throws std::system_error.
    pid_t spawn(const std::string& path, const std::vector<std::string>& arguments);
    // The same with this environment (entries NAME=value) instead of the program's.
    pid_t spawn(const std::string& path, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment);
    // argv and environment as given. The errno of a failure, else 0 with pid set.
    int trySpawn(pid_t& pid, const std::string& path, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment);

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace quorvel
