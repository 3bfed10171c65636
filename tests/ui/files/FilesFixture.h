#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileBrowserModel.h"
#include "core/terminal/TerminalEngineView.h"
#include "support/ui/MainLoopWait.h"
#include "ui/files/FileBrowserView.h"
#include "ui/files/FileCellText.h"

namespace quorvel {
class TerminalWindowController;
}

namespace quorvel::test {

// Local tabs that run a plain interactive bash with the prompt "ready> ".
TerminalEngineFactory plainBash();
// The same with the shell integration, which marks its prompts.
TerminalEngineFactory markedBash();

// The file-browser panel of the tab (the pane shows by default).
FileBrowserView& browserOf(TerminalWindowController& controller);
// The browser's Up button, found by its tooltip; nullptr when there is none.
Gtk::Button* upButtonOf(FileBrowserView& browser);

// The labels of menu items, separators as "-".
std::vector<std::string> labels(const std::vector<FileListView::MenuItem>& items);

// The index of the row named name, or -1.
int rowNamed(FileListView& table, const std::string& name);

bool screenHolds(TerminalWindowController& controller, const std::string& text);

// The table's text cells under root whose text is text, with any text when it is not given.
std::vector<FileCellText*> cellsWithText(Gtk::Widget& root, const std::optional<std::string>& text);
// Whether a cell's text is wider than the cell, so that the cell shows it cut short.
bool cutShort(FileCellText& cell);

}  // namespace quorvel::test
