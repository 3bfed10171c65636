/*
 * Provides helpers shared by the file-browser UI tests. Terminal engine factories return closures
 * that build a BashTerminalView, which launches /bin/bash with the factory's options in place of
 * the requested program. Lookup helpers reach into a window's browser, table rows, terminal screen
 * and text cells. markedBash writes its start-up file only once per process, into a temporary
 * folder kept in a function-local static.
 */
#include "FilesFixture.h"

#include <fstream>

#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel::test {

namespace {

class BashTerminalView : public QuorvelTerminalView {
  public:
    BashTerminalView(FileDropHandler onFileDrop, std::vector<std::string> options)
        : QuorvelTerminalView(std::move(onFileDrop)), options_(std::move(options)) {}
    // The requested program, its arguments and the fourth argument are ignored; only the
    // environment and the working directory reach the launched bash.
    void launchChild(const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>& environment, const std::optional<std::string>&,
                     const std::optional<std::string>& workingDirectory) override {
        // Works on a copy because the environment is passed as a const reference; PS1 goes last.
        auto withPrompt = environment;
        withPrompt.push_back("PS1=ready> ");
        QuorvelTerminalView::launchChild("/bin/bash", options_, withPrompt, std::nullopt,
                                         workingDirectory);
    }

  private:
    std::vector<std::string> options_;
};

TerminalEngineFactory bashWith(std::vector<std::string> options) {
    // Options are captured by value, so the returned factory can outlive this call and still hand
    // a copy to each view it makes.
    return [options](FileDropHandler onFileDrop) {
        return std::make_unique<BashTerminalView>(std::move(onFileDrop), options);
    };
}

}  // namespace

TerminalEngineFactory plainBash() { return bashWith({"--norc", "--noprofile", "-i"}); }

TerminalEngineFactory markedBash() {
    // Both statics are set up on the first call only, so later calls reuse the same bashrc instead
    // of writing a new one.
    static const TempDir folder;
    static const auto startup = [] {
        const auto path = folder / "bashrc";
        // After the system's start-up file, which sets a prompt of its own.
        std::ofstream(path) << "PS1='ready> '\n" << ShellIntegration::snippet() << "\n";
        return path.string();
    }();
    return bashWith({"--rcfile", startup, "-i"});
}

FileBrowserView& browserOf(TerminalWindowController& controller) {
    return *controller.rootView().fileBrowserView();
}

Gtk::Button* upButtonOf(FileBrowserView& browser) {
    for (auto* button : descendants<Gtk::Button>(browser))
        if (button->get_tooltip_text().raw().starts_with("Enclosing folder")) return button;
    return nullptr;
}

std::vector<std::string> labels(const std::vector<FileListView::MenuItem>& items) {
    std::vector<std::string> result;
    // A menu item with an empty label is reported as "-", which is how a separator shows in the
    // expected lists.
    for (const auto& item : items) result.push_back(item.label.empty() ? "-" : item.label);
    return result;
}

int rowNamed(FileListView& table, const std::string& name) {
    const auto& rows = table.rows();
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (rows[index].name == name) return static_cast<int>(index);
    return -1;
}

bool screenHolds(TerminalWindowController& controller, const std::string& text) {
    return controller.session().terminalView().screenText().find(text) != std::string::npos;
}

std::vector<FileCellText*> cellsWithText(Gtk::Widget& root,
                                         const std::optional<std::string>& text) {
    std::vector<FileCellText*> found;
    for (auto* cell : descendants<FileCellText>(root))
        if (!text || cell->text() == *text) found.push_back(cell);
    return found;
}

bool cutShort(FileCellText& cell) {
    auto layout = cell.create_pango_layout(cell.text());
    int width = 0;
    int height = 0;
    layout->get_pixel_size(width, height);
    // Only the natural width counts; a text that is taller than the cell is not reported.
    return width > cell.get_width();
}

}  // namespace quorvel::test
