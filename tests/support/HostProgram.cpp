/*
 * Writes a shell script under a host program's name into the fixture's folder for host programs,
 * and removes it again in the destructor. The script's first line records its process number in a
 * pid file in scratch, so ran, ranAndEnded and endsWithin learn anything only once the script has
 * started. The static builders return script text to pass as body: each wraps the real program in
 * /bin and leaves files the test can wait on.
 */
#include "support/HostProgram.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "support/SampleFiles.h"

namespace quorvel::test {

namespace fs = std::filesystem;

// The pid file is named after the program, so "ls" gives scratch/ls.pid.
HostProgram::HostProgram(SshdFixture& sshd, const std::string& name, const std::string& body)
    : path_(sshd.hostPrograms() / name), pidFile_(sshd.scratch() / (name + ".pid")) {
    fs::create_directories(sshd.scratch());
    // An old pid file from an earlier script of the same name would make ran() true before this
    // one starts.
    fs::remove(pidFile_);
    const auto staged = path_.string() + ".new";
    // $$ is the script's own shell. The pid file's path is single-quoted here, so it must not
    // contain a single quote.
    std::ofstream(staged) << "#!/bin/sh\necho $$ > '" << pidFile_.string() << "'\n" << body;
    // owner_all replaces the bits with rwx for the owner alone; sessions need the execute bit to
    // run the script.
    fs::permissions(staged, fs::perms::owner_all);
    // Put in place whole: a session must never run half a script.
    fs::rename(staged, path_);
}

// Only the script goes; the pid file stays in scratch until the next script of this name replaces
// it.
HostProgram::~HostProgram() { fs::remove(path_); }

bool HostProgram::ran() const { return !readFile(pidFile_).empty(); }

bool HostProgram::ranAndEnded() const { return ended(pidFile_); }

// "$*" joins the arguments with spaces, and runOn is tested first, so a match there wins. Example:
// runOn "-a*", hangOn "*" hangs on every call except those starting with -a. Both branches exec,
// so the recorded number stays that of the running process.
std::string HostProgram::hangingBody(const std::string& program, const std::string& runOn,
                                     const std::string& hangOn, const fs::path& hungFile) {
    return "case \"$*\" in " + runOn + ") ;; " + hangOn + ") echo $$ > '" + hungFile.string() +
           "'; exec sleep 100000 ;; esac\nexec /bin/" + program + " \"$@\"\n";
}

std::string HostProgram::pausingBody(const std::string& program, const std::string& pattern,
                                     const fs::path& marker) {
    // The status s is kept and returned, so the pause is seen only as delay. The empty for loop
    // leaves the last argument in last; with no arguments last is empty.
    return "/bin/" + program +
           " \"$@\"; s=$?\n"
           "for last; do :; done\n"
           "case \"$last\" in " +
           pattern + ") : > '" + marker.string() +
           "'; sleep 3 ;; esac\n"
           "exit $s\n";
}

std::string HostProgram::heldBody(const std::string& program, const std::string& pattern,
                                  const fs::path& marker, const fs::path& release) {
    // The loop checks every 0.1 s and stops after 3000 rounds, so 300 s at most, then exits with
    // the program's status.
    return "/bin/" + program +
           " \"$@\"; s=$?\n"
           "for last; do :; done\n"
           "case \"$last\" in " +
           pattern + ")\n  : > '" + marker.string() +
           "'\n"
           "  i=0\n"
           "  while [ ! -e '" +
           release.string() +
           "' ] && [ \"$i\" -lt 3000 ]; do sleep 0.1; i=$((i + 1)); done ;;\n"
           "esac\n"
           "exit $s\n";
}

std::string HostProgram::lsBody(const std::string& body) {
    // Any first argument beginning --quoting-style= ends the script with status 0 and no output;
    // every other call runs body.
    return "case \"$1\" in --quoting-style=*) exit 0 ;; esac\n" + body;
}

bool HostProgram::ended(const fs::path& pidFile) {
    const auto text = readFile(pidFile);
    if (text.empty()) return false;
    const pid_t pid = std::stoi(text);
    // Signal 0 only checks that the process exists; any failure counts as ended.
    if (::kill(pid, 0) != 0) return true;
    // A zombie has ended; its parent has not read it yet.
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The state field follows the parenthesised command name, so ") Z " marks a zombie.
    return stat.find(") Z ") != std::string::npos;
}

bool HostProgram::endsWithin(std::chrono::milliseconds limit) const {
    const auto text = readFile(pidFile_);
    if (text.empty()) return false;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(text), 0));
    // Gone and reaped already.
    if (handle < 0) return errno == ESRCH;
    // Readable once the process has ended, whoever its parent is.
    pollfd ended{handle, POLLIN, 0};
    // A pidfd turns readable when its process exits, so poll sleeps up to limit instead of
    // checking in a loop.
    const int ready = ::poll(&ended, 1, static_cast<int>(limit.count()));
    ::close(handle);
    // After a timeout, the /proc check still counts a process that is gone or a zombie.
    return ready == 1 || ranAndEnded();
}

}  // namespace quorvel::test
