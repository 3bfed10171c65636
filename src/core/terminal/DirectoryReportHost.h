#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Decides whether a shell's directory report (a file URI) comes from the tab's own machine,
// so that a report printed by a nested ssh session, or one naming another host on purpose,
// moves neither the browser nor drops. Main thread only.
//
// A local tab knows its names: empty, "localhost" and this computer's host name (also its
// first label). An ssh tab cannot know in advance what the host calls itself, and shell
// integration reports $HOSTNAME, which is rarely the saved address: the first named report
// after connecting is taken as the host's own name, and later reports must name it, the saved
// address or its resolved name. An empty host is always the reporting shell's own.
class DirectoryReportHost {
  public:
    // knownNames: the names that are the tab's machine from the start (compared without case).
    explicit DirectoryReportHost(std::vector<std::string> knownNames, bool learnsFirstName);

    // The host part of a directory report; empty when it names none or is no URI.
    static std::string hostOf(const std::string& report);

    // Whether a report naming host is followed; the first name an ssh tab sees is learned.
    bool accepts(const std::string& host);
    // A new connection may reach a machine that calls itself differently.
    void forget() { learned_.reset(); }
    void setKnownNames(std::vector<std::string> names);

  private:
    std::vector<std::string> known_;
    std::optional<std::string> learned_;
    bool learnsFirstName_;
};

}  // namespace quorvel
