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
// first label). An ssh tab knows the saved address and what it resolved to, but shell
// integration reports $HOSTNAME, which is rarely either: what the host calls itself is asked
// of it over the tab's connection, and a report naming anything else stays unconfirmed until
// the answer is in. Nothing a report says is taken for the host's name. An empty host is
// always the reporting shell's own.
class DirectoryReportHost {
  public:
    enum class Verdict {
        own,
        other,
        // Named by no name known yet; the host's own names settle it.
        unconfirmed,
    };

    // knownNames: the names that are the tab's machine from the start (compared without case);
    // asksHost: its own names are to be asked of the machine, an ssh tab's host.
    DirectoryReportHost(std::vector<std::string> knownNames, bool asksHost);

    // The host part of a directory report; empty when it names none or is no URI.
    static std::string hostOf(const std::string& report);

    Verdict judge(const std::string& host) const;
    void setKnownNames(std::vector<std::string> names);
    // What the machine calls itself, as it answered over the tab's connection.
    void setOwnNames(std::vector<std::string> names);
    bool ownNamesKnown() const { return own_.has_value(); }
    // A new connection may reach a machine that calls itself differently.
    void forget() { own_.reset(); }

  private:
    std::vector<std::string> known_;
    std::optional<std::vector<std::string>> own_;
    bool asksHost_;
};

}  // namespace quorvel
