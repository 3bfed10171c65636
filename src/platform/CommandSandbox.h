#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"

namespace quorvel {

// A bubblewrap sandbox for one command run on this computer, which the kernel holds to:
// - the file system read-only, with /dev and /tmp of its own (what it writes there goes with
//   the run), TMPDIR set to that /tmp;
// - the given places hidden: a folder is empty and cannot be listed, a file reads as empty;
// - the session's runtime folder (its bus, keyring and agents) hidden;
// - no capability, no ptrace, no io_uring;
// - no network: a network of its own, which reaches nothing (abstract sockets included); or,
//   for a command that reads the computer's network state, the computer's, where the kernel
//   refuses it every socket but a Unix or netlink one.
// The command runs as a child of bwrap, which ends with it; bwrap ends it too when its parent
// thread ends.
class CommandSandbox {
  public:
    // A place whose contents the command may not see. "~/" at its start stands for every home
    // folder the command can read (its own, and every one under /home for root), a glob for
    // what it matches. In a folder, the files whose names match `shownNames` (globs) stay
    // readable as they are.
    struct HiddenPlace {
        std::string path;
        std::vector<std::string> shownNames;
    };

    enum class Network {
        own,        // a network of its own, with nothing on it
        computers,  // the computer's, for reading its state; Unix and netlink sockets only
    };

    struct Setup {
        std::vector<HiddenPlace> hidden;
        // Files and folders under /tmp that the command works in or reads ("~" and "~user" at
        // the start as the shell reads them, a glob shown by the folder it searches), each
        // shown read-only where it is, with the links on the way to it; so are the folders of
        // PATH there. What else /tmp holds (the sockets of running programs among it) stays out
        // of sight; /tmp itself, and what a link leads to outside /tmp, is not shown.
        std::vector<std::string> shownFromTmp;
        Network network = Network::own;
    };

    // The command line that runs `program arguments` in the sandbox, and the system-call
    // filter that the command line expects at kFilterLine in the child.
    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
        FileDescriptor filter;
    };
    static constexpr int kFilterLine = 4;

    // Why no sandbox can be started on this computer (bwrap is not installed, or the kernel
    // refuses it the namespaces it needs); none when one can. Found out once, by starting one.
    static const std::optional<std::string>& unavailable();

    // Whether files and processes of other users show as owned by nobody inside: a sandbox
    // that an ordinary user starts knows no other user.
    static bool showsOtherUsersAsNobody();

    // Looks at the file system for the places to hide and show; throws std::system_error when
    // the filter cannot be made.
    static Launch launch(const Setup& setup, const std::string& program,
                         const std::vector<std::string>& arguments);
};

}  // namespace quorvel
