/*
 * Runs script text the way a host's "sh -s" would. runOnHost builds a temporary folder where sh
 * links to the chosen shell, puts it on PATH behind any test folders, and starts env under a time
 * limit; with a login shell, that shell gets "exec sh -s" through -c. hostShells lists the pairs
 * the tests run over, and name, PrintTo and testName label them. sentAsRun takes the input that
 * RemoteToolRunner would send, and processEnds waits on a pidfd.
 */
#include "support/HostShell.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include "core/ssh/HostToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/util/RandomUUID.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel::test {

namespace fs = std::filesystem;

namespace {

// Where each sh lives; busybox answers as ash to the name sh.
fs::path programOf(const std::string& sh) {
    if (sh == "busybox ash") return "/bin/busybox";
    return fs::path("/bin") / sh;
}

}  // namespace

std::string HostShell::name() const {
    // {"dash","fish"} gives "dash as sh, fish to log in"; {"bash",""} gives "bash as sh".
    return login.empty() ? sh + " as sh" : sh + " as sh, " + login + " to log in";
}

void PrintTo(const HostShell& shell, std::ostream* out) { *out << shell.name(); }

std::string testName(const HostShell& shell) {
    // {"busybox ash","fish"} becomes "busybox ash_fish", then "busybox_ash_fish" once the loop
    // replaces the spaces.
    std::string name = shell.sh + (shell.login.empty() ? "" : "_" + shell.login);
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

const std::vector<HostShell>& hostShells() {
    // Built once on first call; the returned reference stays valid for the whole test run.
    static const std::vector<HostShell> shells = {
        {"dash", ""}, {"bash", ""},     {"busybox ash", ""},
        {"mksh", ""}, {"dash", "fish"}, {"mksh", "tcsh"},
    };
    return shells;
}

ProcessRunner::Result runOnHost(const HostShell& shell, const std::string& text,
                                const HostRunSetting& setting) {
    TempDir bin;
    // The link is named sh, so env's PATH lookup of "sh" finds it and the program starts under
    // that name.
    fs::create_symlink(programOf(shell.sh), bin / "sh");
    std::string path;
    for (const auto& folder : setting.programs) path += folder.string() + ":";
    // With programs {/p} the result is "/p:<bin>:/usr/local/bin:/usr/bin:/bin". The test folders
    // come first so their scripts take the place of real programs, and bin comes before the
    // system's own sh.
    path += bin.path().string() + ":/usr/local/bin:/usr/bin:/bin";
    // env -C moves into home before it starts the shell.
    std::vector<std::string> arguments = {"-C", setting.home.string(),
                                          "HOME=" + setting.home.string(), "PATH=" + path};
    if (shell.login.empty()) {
        arguments.insert(arguments.end(), {"sh", "-s"});
    } else {
        // SHELL names the login shell, and that shell is handed the command with -c, as sshd does.
        arguments.push_back("SHELL=/usr/bin/" + shell.login);
        arguments.insert(arguments.end(), {shell.login, "-c", "exec sh -s"});
    }
    const auto result = HostToolRunner::withTimeout(
        kWaitLimit, CancellationToken(), [&](const CancellationToken& token) {
            return ProcessRunner::run("/usr/bin/env", arguments, token, text, setting.group, 0,
                                      setting.inputHeld ? ProcessRunner::InputEnd::withTheRun
                                                        : ProcessRunner::InputEnd::afterWriting);
        });
    // A timeout becomes status -1 with the reason in standard error.
    if (!result) return {-1, "", "no end within the wait limit", false};
    return *result;
}

std::string sentAsRun(const std::string& script) { return sentAsRun(script, randomUUID()); }

std::string sentAsRun(const std::string& script, const std::string& runTag) {
    // Port 22 and the empty third argument only build the invocation; no connection is made.
    // value_or gives "" when the invocation has no input.
    return RemoteToolRunner("host", 22, {}).invocation(script, runTag).standardInput.value_or("");
}

bool processEnds(int pid) {
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (watch < 0) return true;  // gone already
    pollfd ready{watch, POLLIN, 0};
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitLimit);
    // poll returns 1 once the pidfd is readable, meaning the process exited, and 0 when kWaitLimit
    // passes.
    const bool ended = poll(&ready, 1, static_cast<int>(limit.count())) == 1;
    close(watch);
    return ended;
}

}  // namespace quorvel::test
