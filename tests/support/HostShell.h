#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ProcessRunner.h"

namespace quorvel::test {

// A host as its shells make it, on this computer: the program that answers to "sh" there
// (dash, bash, busybox ash or mksh, each started under the name sh, as /bin/sh is) and the
// account's login shell, which sshd hands the program's command "sh -s" to with -c (none: sh
// itself).
struct HostShell {
    std::string sh;
    std::string login;
    std::string name() const;
};

// For gtest's messages: "bash as sh, fish to log in".
void PrintTo(const HostShell& shell, std::ostream* out);

// The shell's name as a test's name takes it: "busybox_ash_fish".
std::string testName(const HostShell& shell);

// Every sh a host may have, with a plain login; and fish and tcsh as login shells.
const std::vector<HostShell>& hostShells();

// What a run on such a host is given besides its text.
struct HostRunSetting {
    // The account's home, where the run starts ($HOME too).
    std::filesystem::path home;
    // Folders searched for programs before the system's, for stand-ins of the host's programs.
    std::vector<std::filesystem::path> programs;
    // Held open until the run ends (as a run through RemoteToolRunner's has it), else closed
    // once the text is written.
    bool inputHeld = false;
    // What becomes of what the run left on this computer (ended: its process group goes).
    ProcessRunner::Group group = ProcessRunner::Group::ended;
};

// Runs text as sshd runs "sh -s" for the account, the text on standard input; ends its process
// group with it. Gives up at kWaitLimit (status -1 then).
ProcessRunner::Result runOnHost(const HostShell& shell, const std::string& text,
                                const HostRunSetting& setting);

// The text that RemoteToolRunner sends to a host's "sh -s" to run script (the run's program
// around it); such a run wants inputHeld. Each run has a mark of its own, as in the program:
// the clean-up of a run before may still be ending what carries its mark.
std::string sentAsRun(const std::string& script);
std::string sentAsRun(const std::string& script, const std::string& runTag);

// Whether the process is gone (or a zombie) within kWaitLimit; watched, not polled.
bool processEnds(int pid);

}  // namespace quorvel::test
