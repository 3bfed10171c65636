/*
 * Implements the helpers the UI tests share: reading /proc for a process's arguments, directory,
 * environment, state and children; finding and answering libadwaita message dialogs by heading;
 * finding a tab's frame, shell process, buttons and terminal column count; and
 * paneCombinationFaults, which tries every mix of sidebar, file browser and File Info at several
 * window widths and lists each rule broken. The helpers poll through waitUntil, waitWhileRunning
 * and waitForLayout rather than waiting on signals.
 */
#include "UiHarness.h"

#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <unistd.h>
#include <vte/vte.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/SampleFiles.h"
#include "support/ui/ScreenWait.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel::test {

namespace {

// Splits at each NUL; a part with no closing NUL is still kept, but no empty part is added at the
// end. For example "a\0b\0" gives {"a","b"} and "a\0\0b" gives {"a","","b"}.
std::vector<std::string> nulSeparated(const std::string& file) {
    const std::string data = readFile(file);
    std::vector<std::string> parts;
    std::string current;
    for (char c : data) {
        if (c == '\0') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace

std::vector<std::string> processArguments(int pid) {
    return nulSeparated("/proc/" + std::to_string(pid) + "/cmdline");
}

// None when the link cannot be read, as for a process that has ended or one this user may not
// inspect.
std::optional<std::string> processDirectory(int pid) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    if (error) return std::nullopt;
    return path.string();
}

// Each entry splits at its first '=', so values may hold '='; entries with none are skipped, and a
// repeated name keeps its last value.
std::map<std::string, std::string> processEnvironment(int pid) {
    std::map<std::string, std::string> result;
    for (const auto& entry : nulSeparated("/proc/" + std::to_string(pid) + "/environ")) {
        auto equals = entry.find('=');
        if (equals != std::string::npos) result[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return result;
}

// A reaped or never-started process; a zombie counts as ended too.
bool processRunning(int pid) {
    // The state follows the last ')' plus a blank, and the last one is taken because the command
    // name may hold parentheses. For "12 (a) b) S 1" the last ')' follows b and the character two
    // on is 'S'. An empty read finds no ')' and reads as ended.
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Only visible message dialogs count, the heading must match exactly, and the first match among
// the toplevels is returned.
AdwMessageDialog* findAlert(const std::string& heading) {
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!ADW_IS_MESSAGE_DIALOG(window->gobj()) || !window->get_visible()) continue;
        auto* dialog = ADW_MESSAGE_DIALOG(window->gobj());
        if (heading == adw_message_dialog_get_heading(dialog)) return dialog;
    }
    return nullptr;
}

// The response id must be one the dialog defines; the window is closed after responding so the
// dialog no longer counts as visible.
void answerAlert(AdwMessageDialog* alert, const char* response) {
    adw_message_dialog_response(alert, response);
    gtk_window_close(GTK_WINDOW(alert));
}

bool hasChildNamed(int parent, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = readFile(entry.path() / "stat");
        // pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        // The state, a blank and at least one more character must follow the ')', or the line is
        // too short to parse.
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        // Zombies do not count, and the command name must match exactly, everything between the
        // first '(' and the last ')'.
        if (ppid == parent && state != 'Z' && text.substr(open + 1, close - open - 1) == name)
            return true;
    }
    return false;
}

// Null when the root view is not inside a TerminalFrameWindow.
TerminalFrameWindow* frameOf(TerminalWindowController& controller) {
    return dynamic_cast<TerminalFrameWindow*>(controller.rootView().get_root());
}

// The id is known from the fork on, the child's program and arguments only once it has
// started it: until then /proc shows this program, or nothing. None when it ended first.
std::optional<int> shellOf(TerminalWindowController& controller) {
    std::optional<int> pid;
    // This test program's own path tells a child that has forked but not yet started its program
    // apart from one that has.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    // Once the child has ended, its program never shows.
    const bool running = waitWhileRunning(controller.session(), [&] {
        pid = controller.session().terminalView().childProcessID();
        if (!pid) return false;
        std::error_code error;
        const auto program =
            std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", error);
        // The child counts only when its program can be read, differs from this test program and
        // has arguments.
        return !error && program != self && !processArguments(*pid).empty();
    });
    // The id is returned only once the check passed; a session that ended first gives none.
    return running ? pid : std::nullopt;
}

// Searches depth first, the widget itself before its children, and returns the first button whose
// label is exactly text.
Gtk::Widget* findButton(Gtk::Widget& root, const std::string& text) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&root);
        button && button->get_label().raw() == text)
        return button;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findButton(*child, text)) return found;
    }
    return nullptr;
}

int terminalColumns(TerminalWindowController& controller) {
    // The reference cast throws std::bad_cast when the tab's view is not a QuorvelTerminalView.
    auto& view = dynamic_cast<QuorvelTerminalView&>(controller.session().terminalView());
    return static_cast<int>(vte_terminal_get_column_count(VTE_TERMINAL(view.widget().gobj())));
}

namespace {

bool actionState(TerminalFrameWindow& frame, const char* name) {
    bool value = false;
    // False when the window has no such action.
    if (auto action = frame.lookup_action(name)) action->get_state(value);
    return value;
}

}  // namespace

std::vector<std::string> paneCombinationFaults(TerminalFrameWindow& frame,
                                               TerminalWindowController& tab,
                                               const std::vector<int>& widths, int height) {
    // action is the name without the "win." prefix, and shows tells whether the pane is really on
    // screen.
    struct Pane {
        const char* name;
        const char* action;
        std::function<bool()> shows;
    };
    auto& root = tab.rootView();
    // Visible alone is not enough; a folded place can be visible with no width.
    auto laidOut = [](Gtk::Widget& place) { return place.get_visible() && place.get_width() > 0; };
    const Pane panes[] = {
        {"sidebar", "toggle-sidebar", [&] { return frame.sidebar().get_visible(); }},
        {"browser", "toggle-file-browser", [&] { return laidOut(root.fileBrowserPlace()); }},
        {"File Info", "toggle-file-info", [&] { return laidOut(root.fileInfoPlace()); }},
    };
    auto& state = tab.uiState();
    std::vector<std::string> faults;
    for (int width : widths) {
        frame.set_default_size(width, height);
        // The frame's own width leaves out its window decorations.
        waitUntil([&] { return std::abs(frame.get_width() - width) < 20; });
        // Each value of asked from 0 to 7 is a set of panes: bit 0 the sidebar, bit 1 the browser,
        // bit 2 File Info. For asked = 5, the sidebar and File Info are asked for, and File Info
        // counts as last because the panes are toggled in index order.
        for (unsigned asked = 0; asked < 8; ++asked) {
            // Every combination starts from this same reset state, so each toggle below asks for
            // its pane.
            state.setShowFileBrowser(false);
            state.setShowFileInfo(false);
            state.setSidebarVisibility(SidebarVisibility::detailOnly);
            waitForLayout();
            std::string what = std::to_string(width) + " wide, asked for";
            const Pane* last = nullptr;
            for (unsigned index = 0; index < 3; ++index) {
                if (!(asked & (1U << index))) continue;
                frame.activate_action(std::string("win.") + panes[index].action);
                what += std::string(" ") + panes[index].name;
                last = &panes[index];
            }
            if (!last) what += " nothing";
            // Laid out, and the terminal's grid follows its new width.
            waitForLayout();
            waitForLayout();
            int defaultWidth = 0;
            int defaultHeight = 0;
            frame.get_default_size(defaultWidth, defaultHeight);
            // Checked by the default width rather than the frame's width, so the fault reports the
            // size the window was asked to become.
            if (defaultWidth != width)
                faults.push_back(what + ": the window became " + std::to_string(defaultWidth));
            // The 60-column floor must hold for every width and every combination.
            if (const int columns = terminalColumns(tab); columns < 60)
                faults.push_back(what + ": " + std::to_string(columns) + " columns");
            // The pane asked for last must show, even where it has taken another pane's place.
            if (last && !last->shows())
                faults.push_back(what + ": the " + last->name + " does not show");
            // Each toolbar button's state must match what really shows; the fault names what the
            // button wrongly claims.
            for (const auto& pane : panes)
                if (actionState(frame, pane.action) != pane.shows())
                    faults.push_back(what + ": the " + pane.name + " button says " +
                                     (pane.shows() ? "hidden" : "shown"));
        }
    }
    // Empty when every check held, which the tests compare against an empty list.
    return faults;
}

}  // namespace quorvel::test
