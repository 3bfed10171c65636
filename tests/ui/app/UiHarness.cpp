#include "UiHarness.h"

#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <unistd.h>
#include <vte/vte.h>

#include <filesystem>
#include <sstream>

#include "core/terminal/TerminalSession.h"
#include "support/SampleFiles.h"
#include "support/ui/ScreenWait.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel::test {

namespace {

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

std::optional<std::string> processDirectory(int pid) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    if (error) return std::nullopt;
    return path.string();
}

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
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

AdwMessageDialog* findAlert(const std::string& heading) {
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!ADW_IS_MESSAGE_DIALOG(window->gobj()) || !window->get_visible()) continue;
        auto* dialog = ADW_MESSAGE_DIALOG(window->gobj());
        if (heading == adw_message_dialog_get_heading(dialog)) return dialog;
    }
    return nullptr;
}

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
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z' && text.substr(open + 1, close - open - 1) == name)
            return true;
    }
    return false;
}

TerminalFrameWindow* frameOf(TerminalWindowController& controller) {
    return dynamic_cast<TerminalFrameWindow*>(controller.rootView().get_root());
}

// The id is known from the fork on, the child's program and arguments only once it has
// started it: until then /proc shows this program, or nothing. None when it ended first.
std::optional<int> shellOf(TerminalWindowController& controller) {
    std::optional<int> pid;
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    // Once the child has ended, its program never shows.
    const bool running = waitWhileRunning(controller.session(), [&] {
        pid = controller.session().terminalView().childProcessID();
        if (!pid) return false;
        std::error_code error;
        const auto program =
            std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", error);
        return !error && program != self && !processArguments(*pid).empty();
    });
    return running ? pid : std::nullopt;
}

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
    auto& view = dynamic_cast<QuorvelTerminalView&>(controller.session().terminalView());
    return static_cast<int>(vte_terminal_get_column_count(VTE_TERMINAL(view.widget().gobj())));
}

}  // namespace quorvel::test
