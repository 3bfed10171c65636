#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/files/FileBrowserModel.h"
#include "core/terminal/TerminalEngineView.h"
#include "support/ui/MainLoopWait.h"
#include "ui/files/FileBrowserView.h"

namespace quorvel {
class TerminalWindowController;
}

namespace quorvel::test {

// Local tabs that run a plain interactive bash with the prompt "ready> ".
TerminalEngineFactory plainBash();

// The file-browser panel of the tab (the pane shows by default).
FileBrowserView& browserOf(TerminalWindowController& controller);

// The labels of menu items, separators as "-".
std::vector<std::string> labels(const std::vector<FileListView::MenuItem>& items);

// The index of the row named name, or -1.
int rowNamed(FileListView& table, const std::string& name);

bool screenHolds(TerminalWindowController& controller, const std::string& text);

}  // namespace quorvel::test
