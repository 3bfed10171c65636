#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/util/AlertText.h"

namespace quorvel {

class SSHHost;
class TerminalSession;
class UploadsInFlight;

// Files dropped on a terminal: a local tab types their quoted paths; an ssh tab copies them
// with scp over its shared connection into the directory its shell reported, and asks what
// to do when no directory is known. The copies are the tab's uploads (uploads), which a
// closing tab stops. Main thread only.
class TerminalFileDrop {
  public:
    static constexpr unsigned kStatusClearDelaySeconds = 4;

    // The answers of the unknown-directory question, in button order.
    enum Answer { uploadToHomeFolder = 0, installShellIntegration = 1, cancel = 2 };

    static void handleFileDrop(TerminalSession& session, const std::vector<std::string>& paths,
                               const std::shared_ptr<UploadsInFlight>& uploads);

    // A local tab's part: types the quoted paths for the shell at shellPath, or, when one of
    // them can't be written for that shell, types nothing and says why.
    static void typeDroppedPaths(TerminalSession& session, const std::vector<std::string>& paths,
                                 const std::string& shellPath);
    static AlertText untypableNameAlert(const std::string& path, const std::string& shellPath);

    // Where an upload goes; empty when no directory is known (the remote home folder).
    static std::string uploadDirectory(const TerminalSession& session);

    static void confirmUploadWithoutDirectory(TerminalSession& session,
                                              const std::vector<std::string>& paths,
                                              const std::shared_ptr<SSHHost>& host,
                                              const std::shared_ptr<UploadsInFlight>& uploads);
    static AlertText uploadWithoutDirectoryAlert(const SSHHost& host);

    // Starts the copy; the session's upload status follows it and clears itself afterwards.
    static void uploadDroppedFiles(TerminalSession& session, const std::vector<std::string>& paths,
                                   const std::shared_ptr<SSHHost>& host,
                                   const std::string& directory,
                                   const std::shared_ptr<UploadsInFlight>& uploads);

    // "name:directory" ("~" for the home folder), and the file name or "N items".
    static std::string uploadLabel(const SSHHost& host, const std::string& directory);
    static std::string uploadSubject(const std::vector<std::string>& paths);
};

}  // namespace quorvel
