/*
 * Gathers posix_spawn attributes and file actions in one object, then spawns with them. The
 * constructor fixes the signal mask, the signal defaults and the process group or session.
 * redirect, open, changeDirectory and closeOthers queue file actions that the child runs in the
 * order added, and each spawn uses everything collected so far.
 */
#include "platform/SpawnSetup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>

// The program's current environment, passed by the spawn overload that takes none.
extern char** environ;

namespace quorvel {

namespace {

// glibc's sigfillset leaves out the signals below SIGRTMIN that it keeps for itself, and
// posix_spawn then hands them to the child ignored; a terminal's child should see none
// ignored. The set is a plain bit mask, so they are added by hand.
void addReservedSignals(sigset_t& set) {
    constexpr int kFirstReservedSignal = 32;
    constexpr int kBitsPerWord = static_cast<int>(sizeof(unsigned long) * 8);
    // Treats sigset_t as an array of unsigned long in which signal n is bit n-1; with 64-bit
    // words, signal 33 sets word 0, bit 32.
    auto* words = reinterpret_cast<unsigned long*>(&set);
    for (int signal = kFirstReservedSignal; signal < SIGRTMIN; ++signal)
        words[(signal - 1) / kBitsPerWord] |= 1UL << ((signal - 1) % kBitsPerWord);
}

}  // namespace

// The pointers point into strings, and the const_cast only matches the char* array that spawn
// wants; the trailing null marks the end.
std::vector<char*> SpawnSetup::cStrings(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

SpawnSetup::SpawnSetup(Leader leader) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // The child starts with a clean signal state whatever this thread has blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // Every catchable signal is reset to its default in the child, so nothing ignored here stays
    // ignored there. KILL and STOP are taken out because they can be neither caught nor ignored.
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    addReservedSignals(all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (leader == Leader::session) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        // Group 0 makes the child the leader of a new group whose id is its own pid.
        posix_spawnattr_setpgroup(&attributes_, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes_, flags);
}

SpawnSetup::~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
}

void SpawnSetup::redirect(int fd, int target) {
    posix_spawn_file_actions_adddup2(&actions_, fd, target);
}

void SpawnSetup::open(int fd, const std::string& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0);
}

void SpawnSetup::openNullInput() { open(STDIN_FILENO, "/dev/null", O_RDONLY); }

void SpawnSetup::changeDirectory(const std::string& path) {
    posix_spawn_file_actions_addchdir_np(&actions_, path.c_str());
}

void SpawnSetup::closeOthers(int lowest) {
    posix_spawn_file_actions_addclosefrom_np(&actions_, lowest);
}

pid_t SpawnSetup::spawn(const std::string& path, const std::vector<std::string>& arguments) {
    // argv is kept in a local so that the pointers cStrings returns stay valid through the spawn.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvC = cStrings(argv);
    pid_t pid = 0;
    int error = posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argvC.data(), environ);
    if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn");
    return pid;
}

pid_t SpawnSetup::spawn(const std::string& path, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = 0;
    int error = trySpawn(pid, path, argv, environment);
    if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn");
    return pid;
}

int SpawnSetup::trySpawn(pid_t& pid, const std::string& path, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    // Both arrays live until posix_spawn returns, which is all the call needs. An error is
    // returned as a number, never thrown.
    auto argvC = cStrings(argv);
    auto envC = cStrings(environment);
    return posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argvC.data(), envC.data());
}

}  // namespace quorvel
