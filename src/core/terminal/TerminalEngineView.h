#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/terminal/HostPathsDrop.h"

namespace quorvel {

// One entry of the 16-colour palette, 16 bits per channel.
struct PaletteColor {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    bool operator==(const PaletteColor&) const = default;
};

// A colour with components from 0.0 to 1.0 (sRGB).
struct TerminalColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
    bool operator==(const TerminalColor&) const = default;
};

// What the terminal reports to its owner. Every call arrives on the main thread.
class TerminalEventHandler {
  public:
    virtual ~TerminalEventHandler() = default;
    virtual void terminalResized(int columns, int rows) = 0;
    virtual void terminalTitleChanged(const std::string& title) = 0;
    // The shell's OSC 7 report (a file URI), absent when the terminal cleared it.
    virtual void terminalDirectoryChanged(const std::optional<std::string>& directory) = 0;
    // The child's wait status, absent when none is known. A child that could not be
    // launched at all is reported here too, without a status, so the tab never stays blank.
    virtual void terminalProcessEnded(std::optional<std::int32_t> waitStatus) = 0;
    // Rows of a host's file browser dropped on the terminal. True when the owner took them
    // as paths; otherwise the view fetches the files and hands them on as dropped files.
    virtual bool terminalHostPathsDropped(const HostPathsDrop&) { return false; }
    // Bytes the terminal sent to the child: keys, pastes and typed text. lineBuffered tells
    // whether the terminal was in line mode at that moment, where a reader gets text only
    // once its line is ended, rather than taking every key as it comes.
    virtual void terminalInputSent(std::string_view, bool /*lineBuffered*/) {}
    // The program's current-file report (OSC 6), absent when it was cleared. The shell
    // integration marks its prompts with it.
    virtual void terminalCurrentFileChanged(const std::optional<std::string>&) {}
    // The child's first output reached the screen (a shell's first prompt, as a rule). Only
    // views that report it (reportsFirstOutput) call it, once.
    virtual void terminalFirstOutput() {}
};

// The terminal emulator with its child process on a pseudo-terminal. Core talks only to
// this interface; the toolkit's widget implements it, and tests use a recording fake.
class TerminalEngineView {
  public:
    virtual ~TerminalEngineView() = default;

    // Held weakly: the view never keeps its owner alive.
    virtual void setEventHandler(std::weak_ptr<TerminalEventHandler> handler) = 0;

    // argv0 replaces the child's argv[0] (a login shell's "-bash"); absent keeps the
    // executable. An absent working directory keeps the program's own.
    virtual void launchChild(const std::string& executable,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment,
                             const std::optional<std::string>& argv0,
                             const std::optional<std::string>& workingDirectory) = 0;
    // Absent while no child runs (not launched yet, or ended).
    virtual std::optional<int> childProcessID() const = 0;
    virtual void endChild() = 0;

    // Sends the UTF-8 bytes to the child as if typed.
    virtual void typeText(std::string_view text) = 0;
    // Hands the text to the child as the user's paste: bracketed when the program in the
    // terminal asked for that, so a shell keeps it on its line, line breaks included, and
    // runs nothing until Return.
    virtual void pasteText(std::string_view text) = 0;
    // Whether a paste now reaches the program in one bracketed piece because it asked for
    // that, rather than as keys typed one by one. Finding out may hand the program an empty
    // paste, which changes nothing on its line and is not reported as input.
    virtual bool pasteIsBracketed() = 0;
    // Whether the program in the terminal reads a line that it does not echo, as a password
    // prompt does (the terminal takes whole lines and shows nothing typed). False where that
    // can't be told: a line editor, or ssh, takes keys one by one whatever the host shows.
    virtual bool readsHiddenLine() const { return false; }
    // Feeds the bytes to the display only; the child never sees them.
    virtual void writeToScreen(std::string_view text) = 0;
    // Shows one display-only line (it may wrap) above the line the cursor is on, which moves
    // down with what is typed on it: a shell's prompt stays where the user types. The child
    // never sees it.
    virtual void writeLineAbove(std::string_view line) = 0;
    // Every line of the active buffer, scroll-back included, as UTF-8 bytes.
    virtual std::string screenText() const = 0;

    virtual void setDefaultTextColor(const TerminalColor& color) = 0;
    virtual void setDefaultBackgroundColor(const TerminalColor& color) = 0;
    virtual void setInsertionCursorColor(const TerminalColor& color) = 0;
    virtual void setAnsiPalette(const std::array<PaletteColor, 16>& palette) = 0;

    virtual bool optionSendsMeta() const = 0;
    // Whether the view calls terminalFirstOutput; one that does not counts as having shown
    // output from the start.
    virtual bool reportsFirstOutput() const { return false; }
    virtual void setOptionSendsMeta(bool sendsMeta) = 0;

    // Looks a variable up in the program's own environment.
    using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
    static std::optional<std::string> programEnvironment(const std::string& name);

    // The base environment of a child, entries of the form NAME=value: the terminal name
    // (TERM), true colour, the locale, and the user's and desktop session's variables that
    // are set in the program's environment. Nothing else of the program's environment.
    static std::vector<std::string> defaultChildEnvironment(
        const std::string& terminalName = "xterm-256color",
        const EnvironmentLookup& lookup = programEnvironment);
};

// Builds the terminal view of a new session. The toolkit layer supplies it, since core
// cannot create widgets. onFileDrop receives the local paths of files dropped on the view,
// in the order of the drag, never an empty list.
using FileDropHandler = std::function<void(const std::vector<std::string>& paths)>;
using TerminalEngineFactory =
    std::function<std::unique_ptr<TerminalEngineView>(FileDropHandler onFileDrop)>;

}  // namespace quorvel
