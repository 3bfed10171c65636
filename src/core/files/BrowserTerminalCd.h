#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/ScopedConnection.h"
#include "core/terminal/TypedPathQuoting.h"

namespace quorvel {

class TerminalSession;

// The terminal follows the folders opened in the browser. Its cd runs where the shell waits
// at an empty prompt, or as soon as the browser's own command running there is done. Anywhere
// else nothing is typed, since a cd left on the line would join what the user types next; the
// outcome says why, and the browser shows it. Main thread only.
class BrowserTerminalCd {
  public:
    enum class Outcome {
        ran,            // typed with Return
        waiting,        // runs once the browser's command before it is done
        notAtPrompt,    // a command runs, or the line holds text
        promptUnknown,  // the shell marks no prompts
        unreadable,     // the shell would not read the cd as typed (the folder's name)
    };
    // typed gets each folder whose cd went into the terminal, when it goes.
    using Typed = std::function<void(const std::string& folder)>;
    using GaveUp = std::function<void(Outcome)>;

    BrowserTerminalCd(Typed typed, GaveUp gaveUp);
    Outcome follow(TerminalSession& session, const std::string& folder);
    // A waiting cd is dropped: the browser follows the terminal instead.
    void cancel();

    // The text of a cd into folder for the shell that reads it, without Return; absent when
    // that shell can't be given the name as typed.
    static std::optional<std::string> command(const std::string& folder,
                                              TypedPathQuoting::Reader reader);
    // What the browser's status says when the terminal did not follow.
    static std::string statusText(Outcome outcome);

  private:
    void lineChanged();
    // Runs the cd at the shell's prompt; false where the shell would not read it as shown.
    static bool runCd(TerminalSession& session, const std::string& folder);

    Typed typed_;
    GaveUp gaveUp_;
    std::weak_ptr<TerminalSession> session_;
    std::optional<std::string> waiting_;
    ScopedConnection lineChanged_;
};

}  // namespace quorvel
