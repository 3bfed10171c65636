#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/terminal/TerminalEngineView.h"

namespace quorvel::test {

// A terminal engine that runs nothing: it records every call and lets a test play the
// engine's events to its handler.
class RecordingTerminalEngine : public TerminalEngineView {
  public:
    struct Launch {
        std::string executable;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::optional<std::string> argv0;
        std::optional<std::string> workingDirectory;
    };

    // A factory whose views report themselves in *built (overwritten on each build).
    static TerminalEngineFactory factory(RecordingTerminalEngine** built);

    void setEventHandler(std::weak_ptr<TerminalEventHandler> handler) override;
    void launchChild(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment,
                     const std::optional<std::string>& argv0,
                     const std::optional<std::string>& workingDirectory) override;
    std::optional<int> childProcessID() const override;
    void endChild() override;
    void typeText(std::string_view text) override;
    void pasteText(std::string_view text) override;
    bool pasteIsBracketed() override { return bracketedPaste; }
    bool readsHiddenLine() const override { return hiddenLine; }
    void writeToScreen(std::string_view text) override;
    // Recorded with writeToScreen's, as the line and a line end.
    void writeLineAbove(std::string_view line) override;
    std::string screenText() const override { return screen; }
    void setDefaultTextColor(const TerminalColor& color) override;
    void setDefaultBackgroundColor(const TerminalColor& color) override;
    void setInsertionCursorColor(const TerminalColor& color) override;
    void setAnsiPalette(const std::array<PaletteColor, 16>& palette) override;
    bool optionSendsMeta() const override { return sendsMeta; }
    void setOptionSendsMeta(bool value) override;

    // Plays an engine event; does nothing once the handler is gone.
    void emitResized(int columns, int rows);
    void emitTitle(const std::string& title);
    void emitDirectory(const std::optional<std::string>& directory);
    void emitProcessEnded(std::optional<std::int32_t> waitStatus);
    // What the user types reaches the handler as input, as typed and pasted text does.
    void emitInput(std::string_view bytes);
    void emitCurrentFile(const std::optional<std::string>& uri);

    // Operation names in call order ("launchChild", "endChild", "typeText", …).
    mutable std::vector<std::string> calls;
    std::vector<Launch> launches;
    std::string typed;
    std::string pasted;
    std::string written;
    std::string screen;
    std::optional<int> childPID;
    std::optional<TerminalColor> textColor;
    std::optional<TerminalColor> backgroundColor;
    std::optional<TerminalColor> cursorColor;
    std::optional<std::array<PaletteColor, 16>> palette;
    bool sendsMeta = false;
    // What pasteIsBracketed answers.
    bool bracketedPaste = false;
    // Whether the program reads a line it does not echo (a password prompt).
    bool hiddenLine = false;
    // The terminal's line mode that input is reported with.
    bool lineBuffered = false;
    // Runs inside endChild, so a test can look at its owner at that moment.
    std::function<void()> onEndChild;
    // What the view would call for files dropped on it.
    FileDropHandler fileDropHandler;
    std::weak_ptr<TerminalEventHandler> handler;
};

}  // namespace quorvel::test
