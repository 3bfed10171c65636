#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"

namespace quorvel {

// How often a tab's master asks the host for a sign of life, and how many unanswered asks
// end it.
struct MasterKeepAlive {
    std::chrono::seconds interval = std::chrono::seconds(15);
    int countMax = 3;
};

// Every ssh tab is the master of a shared connection; its background jobs ride the master's
// control socket instead of logging in again.
class ConnectionSharing {
  public:
    // The variable that moves the socket folder elsewhere (tests give each run a private
    // one). An absolute path; anything else is ignored.
    static constexpr const char* kDirectoryVariable = "QUORVEL_MUX_DIR";

    // The folder named by kDirectoryVariable, else "/tmp/quorvel-mux-" followed by the
    // user id.
    static std::string socketDirectoryPath();

    // The socket folder, checked anew on every call, since it may be removed and replaced
    // while the program runs; absent when it is unusable, and then no session shares its
    // connection.
    static std::optional<std::string> muxSocketDirectory();

    // Creates the folder with mode 0700 (a failure is ignored) and gives its path only when
    // the item there, not following a link, is a directory owned by this user with mode
    // exactly 0700. The check reads the opened folder itself, so a link or folder swapped
    // in between the steps can't pass. A folder that fails is left as it is.
    static std::optional<std::string> checkedSocketDirectory(const std::string& path);

    // The folder, "/", the first 8 characters of the session identifier's text and ".sock";
    // absent without a usable folder.
    static std::optional<std::string> muxSocketPath(std::string_view sessionId);
    static std::optional<std::string> muxSocketPath(std::string_view sessionId,
                                                    const std::optional<std::string>& directory);

    // Options that make the interactive ssh the master of the socket. ControlPersist=no
    // overrides a user's config that would turn the tab's ssh into a client of a master
    // left running in the background after the tab closes. The keep-alives end a master whose
    // host stopped answering, and with it every job riding it: without them a stalled
    // network holds the tab and its jobs for as long as TCP does. The command line wins over
    // a user's config, so these hold even where the config asks for none.
    static std::vector<std::string> sshMasterOptions(const std::string& socketPath,
                                                     MasterKeepAlive keepAlive = {});

    // The socket path as long as its folder still passes the checks of
    // checkedSocketDirectory; absent otherwise, or when there is no path.
    static std::optional<std::string> checkedSocketPath(
        const std::optional<std::string>& socketPath);

    // Options every background ssh or scp job of a tab starts with: the batch options, then
    // the socket options when the tab has a socket path whose folder passes the checks now
    // (a job never talks to a socket in a folder someone else could have put there).
    static std::vector<std::string> sshHelperOptions(const std::optional<std::string>& socketPath);

    // Whether a master answers on the socket (ssh -O check). Any failure is false, and so is
    // a socket whose folder fails the checks of checkedSocketPath. Blocking form for worker
    // threads, and a form that delivers on the main thread.
    static bool isMuxMasterAlive(const std::string& socketPath, const std::string& destination,
                                 const CancellationToken& token);
    static Task isMuxMasterAliveAsync(std::string socketPath, std::string destination,
                                      std::function<void(bool)> onDone);

    // The arguments of the check, without the program path.
    static std::vector<std::string> checkArguments(const std::string& socketPath,
                                                   const std::string& destination);
    // The arguments that ask the master to exit (ssh -O exit), without the program path.
    static std::vector<std::string> exitArguments(const std::string& socketPath,
                                                  const std::string& destination);

    // Asks the master on the socket to exit, then removes the socket file. Failures are
    // ignored: the master may be gone already, and the file may never have been made. A
    // socket whose folder fails the checks is left alone: the file there is not ours. A
    // master that does not answer within a few seconds is given up on.
    static void endMaster(const std::string& socketPath, const std::string& destination);
    // The same on a worker (the caller is going away); the program's end waits for it.
    static void endMasterInBackground(std::string socketPath, std::string destination);
};

}  // namespace quorvel
