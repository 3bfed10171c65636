#pragma once

#include <adwaita.h>
#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"

namespace quorvel {
class TerminalFrameWindow;
class TerminalWindowController;
}  // namespace quorvel

namespace quorvel::test {

// What /proc says about a process.
std::vector<std::string> processArguments(int pid);
std::optional<std::string> processDirectory(int pid);
std::map<std::string, std::string> processEnvironment(int pid);
bool processRunning(int pid);
// Whether a running child of parent has the program name (as /proc/<pid>/comm shows it).
bool hasChildNamed(int parent, const std::string& name);

// The visible message dialog with this heading, or null.
AdwMessageDialog* findAlert(const std::string& heading);
// As a click on a button does: the answer, then the alert closes.
void answerAlert(AdwMessageDialog* alert, const char* response);

// The frame showing the controller's tab, or null.
TerminalFrameWindow* frameOf(TerminalWindowController& controller);
// The process id of the tab's child once it runs its own program (absent when it never
// started; the id of a child still starting when that takes too long).
std::optional<int> shellOf(TerminalWindowController& controller);

// The first descendant button whose label is text, or null.
Gtk::Widget* findButton(Gtk::Widget& root, const std::string& text);

// The columns of the tab's terminal as laid out.
int terminalColumns(TerminalWindowController& controller);

// Every combination of the sidebar, the file browser and File Info, asked for with the
// toolbar's buttons in that order, in the frame at each of the widths: where the terminal is
// left fewer than 60 columns, the window grew, the pane asked for last does not show, or a
// button says otherwise than what shows. Empty when nothing is wrong.
std::vector<std::string> paneCombinationFaults(TerminalFrameWindow& frame,
                                               TerminalWindowController& tab,
                                               const std::vector<int>& widths, int height);

}  // namespace quorvel::test
