#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>
#include <vte/vte.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "core/terminal/TerminalEngineView.h"

namespace quorvel {

class AppSettings;
class TerminalDropTarget;
class TerminalFont;

// The terminal of one session on VTE: the engine operations the session uses, the
// program's colour scheme following the light or dark style, the Alt-as-Meta mirror of the
// setting, and files dropped on the terminal.
class QuorvelTerminalView : public TerminalEngineView {
  public:
    explicit QuorvelTerminalView(FileDropHandler onFileDrop);
    ~QuorvelTerminalView() override;
    QuorvelTerminalView(const QuorvelTerminalView&) = delete;
    QuorvelTerminalView& operator=(const QuorvelTerminalView&) = delete;

    // The factory that sessions use to build their view.
    static TerminalEngineFactory factory();
    // The view whose terminal widget this is, if any.
    static QuorvelTerminalView* fromWidget(GtkWidget* widget);

    Gtk::Widget& widget() { return *widget_; }
    VteTerminal* terminal() const { return terminal_; }

    void setEventHandler(std::weak_ptr<TerminalEventHandler> handler) override;
    void launchChild(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment,
                     const std::optional<std::string>& argv0,
                     const std::optional<std::string>& workingDirectory) override;
    std::optional<int> childProcessID() const override;
    bool readsHiddenLine() const override;
    // The program the terminal's foreground job runs, when it is not the child itself (a
    // program started from the shell); empty when the name cannot be read.
    std::optional<std::string> foregroundProgram() const;
    void endChild() override;
    void typeText(std::string_view text) override;
    void pasteText(std::string_view text) override;
    bool pasteIsBracketed() override;
    void writeToScreen(std::string_view text) override;
    void writeLineAbove(std::string_view line) override;
    std::string screenText() const override;
    void setDefaultTextColor(const TerminalColor& color) override;
    void setDefaultBackgroundColor(const TerminalColor& color) override;
    void setInsertionCursorColor(const TerminalColor& color) override;
    void setAnsiPalette(const std::array<PaletteColor, 16>& palette) override;
    bool optionSendsMeta() const override { return optionSendsMeta_; }
    void setOptionSendsMeta(bool sendsMeta) override { optionSendsMeta_ = sendsMeta; }
    bool reportsFirstOutput() const override { return true; }

    // The size of one character cell in pixels, measured as VTE measures it, also before the
    // terminal is on screen.
    std::pair<double, double> cellSize() const;
    // Whether the line being typed on shows in the lower half of the view, where a note at
    // the bottom would cover it.
    bool cursorInLowerHalf() const;
    // The line being typed on moved, or the view scrolled.
    sigc::signal<void()>& signal_cursor_moved() { return cursorMoved_; }
    // Columns and rows, which the pty gets too. Layout changes them again.
    void setGridSize(int columns, int rows);
    std::pair<int, int> gridSize() const;

    // The Edit menu's commands while the terminal has the focus.
    void copyToClipboard();
    void pasteFromClipboard();
    void selectAll();

    void applyAppearance();
    // Copies the setting now and again on every change of it.
    void followOptionAsMetaSetting(AppSettings& settings);
    void applyOptionAsMetaSetting();

    // The key monitor's body: with Alt not the Meta key, Alt+Left and Alt+Right in a
    // focused terminal move by words (ESC b, ESC f). True when it consumed the key.
    static bool handleKeyDown(Gtk::Window& window, guint keyval, Gdk::ModifierType state);

  private:
    std::optional<int> spawnOnOwnPty(const std::string& executable,
                                     const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment,
                                     const std::optional<std::string>& workingDirectory);
    void spawnThroughVte(const std::string& executable, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, bool ownArgv0,
                         const std::optional<std::string>& workingDirectory);
    using SpawnDone = std::function<void(GPid, GError*)>;
    static void onSpawned(VteTerminal*, GPid pid, GError* error, gpointer data);
    static void onChildExited(VteTerminal*, int status, gpointer self);
    static void onTitleChanged(VteTerminal*, gpointer self);
    static void onDirectoryChanged(VteTerminal*, gpointer self);
    static void onCurrentFileChanged(VteTerminal*, gpointer self);
    static void onCommit(VteTerminal*, const gchar* text, guint size, gpointer self);
    static void onContentsChanged(VteTerminal*, gpointer self);
    static void onGridMaybeChanged(VteTerminal*, gpointer self);
    static void onCharSizeChanged(VteTerminal*, guint, guint, gpointer self);
    static void onCursorMoved(VteTerminal*, gpointer self);
    static void onDarkChanged(GObject*, GParamSpec*, gpointer self);
    void installDropTarget();
    bool rowWrapsOn(glong row) const;
    std::shared_ptr<TerminalEventHandler> handler() const;
    void spawned(GPid pid, GError* error);
    void childExited(int status);

    VteTerminal* terminal_ = nullptr;
    Gtk::Widget* widget_ = nullptr;  // wrapper of terminal_, owned by the GObject
    std::unique_ptr<TerminalFont> font_;
    FileDropHandler onFileDrop_;
    std::unique_ptr<TerminalDropTarget> dropTarget_;
    std::weak_ptr<TerminalEventHandler> handler_;
    std::optional<int> childPid_;
    bool optionSendsMeta_ = false;
    // Set while an empty paste finds out how pastes go; holds what the terminal sent for it.
    std::optional<std::string> probeInput_;
    int lastColumns_ = 0;
    int lastRows_ = 0;
    bool shownOutput_ = false;
    AppSettings* settings_ = nullptr;
    ScopedConnection settingsChanged_;
    gulong darkHandler_ = 0;
    sigc::signal<void()> cursorMoved_;
    // A spawn may finish after the view went.
    Lifeline lifeline_;
};

}  // namespace quorvel
