#include "ui/terminal/QuorvelTerminalView.h"

#include <adwaita.h>
#include <gtkmm/scrollable.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/Translation.h"
#include "core/store/AppSettings.h"
#include "platform/LocalSystem.h"
#include "platform/PtySpawn.h"
#include "platform/SpawnSetup.h"
#include "ui/common/AccessibleName.h"
#include "ui/terminal/TerminalColorScheme.h"
#include "ui/terminal/TerminalDropTarget.h"
#include "ui/terminal/TerminalFont.h"

namespace quorvel {

namespace {

constexpr long kScrollbackLines = 10000;
constexpr const char* kViewKey = "quorvel-terminal-view";

GdkRGBA toRGBA(const TerminalColor& color) {
    return GdkRGBA{static_cast<float>(color.red), static_cast<float>(color.green),
                   static_cast<float>(color.blue), static_cast<float>(color.alpha)};
}

TerminalColor accentColor(GtkWidget* widget) {
    GdkRGBA rgba{0.208f, 0.518f, 0.894f, 1.0f};  // libadwaita's blue accent
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "accent_bg_color", &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return TerminalColor{rgba.red, rgba.green, rgba.blue, 1.0};
}

// The environment VTE's spawn gives a child: VTE_VERSION and COLORTERM set as VTE sets them,
// PWD naming the working directory, the rest as given.
std::vector<std::string> vteEnvironment(const std::vector<std::string>& environment,
                                        const std::optional<std::string>& workingDirectory) {
    const auto version =
        vte_get_major_version() * 10000 + vte_get_minor_version() * 100 + vte_get_micro_version();
    return PtySpawn::environment(
        environment, {{"VTE_VERSION", std::to_string(version)}, {"COLORTERM", "truecolor"}},
        workingDirectory);
}

// The cells a line takes on the terminal: its control sequences (ESC [ … letter) none, a wide
// character two, a combining one none.
glong columnsOf(std::string_view line) {
    glong columns = 0;
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end) {
        if (*at == '\x1b' && at + 1 < end && at[1] == '[') {
            at += 2;
            while (at < end && !g_ascii_isalpha(*at)) ++at;
            if (at < end) ++at;
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++columns;
            ++at;
            continue;
        }
        if (!g_unichar_iszerowidth(c)) columns += g_unichar_iswide(c) ? 2 : 1;
        at = g_utf8_next_char(at);
    }
    return columns;
}

}  // namespace

QuorvelTerminalView::QuorvelTerminalView(FileDropHandler onFileDrop)
    : onFileDrop_(std::move(onFileDrop)) {
    terminal_ = VTE_TERMINAL(g_object_ref_sink(vte_terminal_new()));
    widget_ = Glib::wrap(GTK_WIDGET(terminal_));
    g_object_set_data(G_OBJECT(terminal_), kViewKey, this);
    // Unnamed, a screen reader would read out the widget's type.
    setAccessibleName(*widget_, _("Terminal"));

    font_ = std::make_unique<TerminalFont>(terminal_);
    vte_terminal_set_scrollback_lines(terminal_, kScrollbackLines);
    gtk_widget_set_hexpand(GTK_WIDGET(terminal_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(terminal_), TRUE);

    g_signal_connect(terminal_, "child-exited", G_CALLBACK(onChildExited), this);
    g_signal_connect(terminal_, "window-title-changed", G_CALLBACK(onTitleChanged), this);
    g_signal_connect(terminal_, "current-directory-uri-changed", G_CALLBACK(onDirectoryChanged),
                     this);
    g_signal_connect(terminal_, "current-file-uri-changed", G_CALLBACK(onCurrentFileChanged), this);
    g_signal_connect(terminal_, "commit", G_CALLBACK(onCommit), this);
    g_signal_connect(terminal_, "contents-changed", G_CALLBACK(onContentsChanged), this);
    g_signal_connect(terminal_, "char-size-changed", G_CALLBACK(onCharSizeChanged), this);
    g_signal_connect(terminal_, "cursor-moved", G_CALLBACK(onCursorMoved), this);
    installDropTarget();

    darkHandler_ = g_signal_connect(adw_style_manager_get_default(), "notify::dark",
                                    G_CALLBACK(onDarkChanged), this);
    applyAppearance();
}

QuorvelTerminalView::~QuorvelTerminalView() {
    // Before the widget may go with the last reference below.
    dropTarget_.reset();
    g_signal_handler_disconnect(adw_style_manager_get_default(), darkHandler_);
    g_signal_handlers_disconnect_by_data(terminal_, this);
    g_object_set_data(G_OBJECT(terminal_), kViewKey, nullptr);
    endChild();
    g_object_unref(terminal_);
}

TerminalEngineFactory QuorvelTerminalView::factory() {
    return [](FileDropHandler onFileDrop) -> std::unique_ptr<TerminalEngineView> {
        return std::make_unique<QuorvelTerminalView>(std::move(onFileDrop));
    };
}

QuorvelTerminalView* QuorvelTerminalView::fromWidget(GtkWidget* widget) {
    if (!widget || !VTE_IS_TERMINAL(widget)) return nullptr;
    return static_cast<QuorvelTerminalView*>(g_object_get_data(G_OBJECT(widget), kViewKey));
}

void QuorvelTerminalView::setEventHandler(std::weak_ptr<TerminalEventHandler> handler) {
    handler_ = std::move(handler);
}

std::shared_ptr<TerminalEventHandler> QuorvelTerminalView::handler() const {
    return handler_.lock();
}

void QuorvelTerminalView::launchChild(const std::string& executable,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment,
                                      const std::optional<std::string>& argv0,
                                      const std::optional<std::string>& workingDirectory) {
    std::vector<std::string> argv{argv0.value_or(executable)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (auto pid = spawnOnOwnPty(executable, argv, environment, workingDirectory)) {
        childPid_ = *pid;
        return;
    }
    // VTE's own spawn reports what went wrong on the screen.
    spawnThroughVte(executable, argv, environment, argv0.has_value(), workingDirectory);
}

// VTE's spawn forks, which copies the page tables of the whole program; the child is started
// with posix_spawn instead, on a pty of VTE's that the terminal shows and sizes.
std::optional<int> QuorvelTerminalView::spawnOnOwnPty(
    const std::string& executable, const std::vector<std::string>& argv,
    const std::vector<std::string>& environment,
    const std::optional<std::string>& workingDirectory) {
    GError* error = nullptr;
    VtePty* pty = vte_pty_new_sync(VTE_PTY_DEFAULT, nullptr, &error);
    if (!pty) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // Sets the pty to the terminal's grid before the child reads it.
    vte_terminal_set_pty(terminal_, pty);
    const auto pid = PtySpawn::start(
        vte_pty_get_fd(pty),
        {executable, argv, vteEnvironment(environment, workingDirectory), workingDirectory});
    g_object_unref(pty);
    if (!pid) {
        vte_terminal_set_pty(terminal_, nullptr);
        return std::nullopt;
    }
    vte_terminal_watch_child(terminal_, *pid);
    return *pid;
}

void QuorvelTerminalView::spawnThroughVte(const std::string& executable,
                                          const std::vector<std::string>& argv,
                                          const std::vector<std::string>& environment,
                                          bool ownArgv0,
                                          const std::optional<std::string>& workingDirectory) {
    // With FILE_AND_ARGV_ZERO the first entry is the file and the rest the real argv, so a
    // login shell can be given "-bash" as its argv[0].
    std::vector<std::string> vteArgv{executable};
    vteArgv.insert(vteArgv.end(), argv.begin() + (ownArgv0 ? 0 : 1), argv.end());
    // VTE would otherwise merge the whole program environment into the child's.
    auto flags =
        static_cast<GSpawnFlags>((ownArgv0 ? G_SPAWN_FILE_AND_ARGV_ZERO : G_SPAWN_DEFAULT) |
                                 VTE_SPAWN_NO_PARENT_ENVV | VTE_SPAWN_NO_SYSTEMD_SCOPE);
    auto argvC = SpawnSetup::cStrings(vteArgv);
    auto envC = SpawnSetup::cStrings(environment);
    vte_terminal_spawn_async(
        terminal_, VTE_PTY_DEFAULT, workingDirectory ? workingDirectory->c_str() : nullptr,
        argvC.data(), envC.data(), flags, nullptr, nullptr, nullptr, -1, nullptr,
        &QuorvelTerminalView::onSpawned,
        new SpawnDone(lifeline_.guard([this](GPid pid, GError* error) { spawned(pid, error); })));
}

void QuorvelTerminalView::onSpawned(VteTerminal*, GPid pid, GError* error, gpointer data) {
    std::unique_ptr<SpawnDone> done(static_cast<SpawnDone*>(data));
    (*done)(pid, error);
}

void QuorvelTerminalView::spawned(GPid pid, GError* error) {
    if (error || pid <= 0) {
        // Reported as an end without status, so the tab offers a restart.
        if (error) writeToScreen(std::string(error->message) + "\r\n");
        if (auto h = handler()) h->terminalProcessEnded(std::nullopt);
        return;
    }
    childPid_ = pid;
}

std::optional<int> QuorvelTerminalView::childProcessID() const { return childPid_; }

// The pty's mode is the child's side of it: a master reads the slave's.
bool QuorvelTerminalView::readsHiddenLine() const {
    VtePty* pty = vte_terminal_get_pty(terminal_);
    termios mode{};
    return childPid_ && pty && tcgetattr(vte_pty_get_fd(pty), &mode) == 0 &&
           (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) == 0;
}

// The foreground job's process group is named for its first process.
std::optional<std::string> QuorvelTerminalView::foregroundProgram() const {
    VtePty* pty = vte_terminal_get_pty(terminal_);
    if (!childPid_ || !pty) return std::nullopt;
    const pid_t foreground = tcgetpgrp(vte_pty_get_fd(pty));
    if (foreground <= 0 || foreground == *childPid_) return std::nullopt;
    return LocalSystem::programNameOfProcess(foreground).value_or("");
}

void QuorvelTerminalView::endChild() {
    if (childPid_) kill(*childPid_, SIGHUP);
}

void QuorvelTerminalView::onChildExited(VteTerminal*, int status, gpointer self) {
    static_cast<QuorvelTerminalView*>(self)->childExited(status);
}

void QuorvelTerminalView::childExited(int status) {
    childPid_.reset();
    if (auto h = handler()) h->terminalProcessEnded(status);
}

void QuorvelTerminalView::onTitleChanged(VteTerminal* terminal, gpointer self) {
    const char* title = vte_terminal_get_window_title(terminal);
    if (auto h = static_cast<QuorvelTerminalView*>(self)->handler())
        h->terminalTitleChanged(title ? title : "");
}

void QuorvelTerminalView::onDirectoryChanged(VteTerminal* terminal, gpointer self) {
    const char* uri = vte_terminal_get_current_directory_uri(terminal);
    if (auto h = static_cast<QuorvelTerminalView*>(self)->handler())
        h->terminalDirectoryChanged(uri ? std::optional<std::string>(uri) : std::nullopt);
}

void QuorvelTerminalView::onCurrentFileChanged(VteTerminal* terminal, gpointer self) {
    const char* uri = vte_terminal_get_current_file_uri(terminal);
    if (auto h = static_cast<QuorvelTerminalView*>(self)->handler())
        h->terminalCurrentFileChanged(uri ? std::optional<std::string>(uri) : std::nullopt);
}

// VTE sends every byte for the child through here, synchronously, whether typed, pasted or
// fed by the program. The pty's mode is the child's side of it: a master reads the slave's.
void QuorvelTerminalView::onCommit(VteTerminal* terminal, const gchar* text, guint size,
                                   gpointer data) {
    auto* self = static_cast<QuorvelTerminalView*>(data);
    const std::string_view bytes(text, size);
    if (self->probeInput_) {
        self->probeInput_->append(bytes);
        return;
    }
    VtePty* pty = vte_terminal_get_pty(terminal);
    termios mode{};
    const bool lineBuffered =
        pty && tcgetattr(vte_pty_get_fd(pty), &mode) == 0 && (mode.c_lflag & ICANON) != 0;
    if (auto h = self->handler()) h->terminalInputSent(bytes, lineBuffered);
}

// VTE does not tell whether the program asked for bracketed paste; its paste of nothing shows
// it: the bare markers go out then, and nothing at all otherwise.
bool QuorvelTerminalView::pasteIsBracketed() {
    probeInput_.emplace();
    vte_terminal_paste_text(terminal_, "");
    const bool bracketed = !probeInput_->empty();
    probeInput_.reset();
    return bracketed;
}

// VTE has no size signal of its own; a resize always repaints, so compare there.
void QuorvelTerminalView::onContentsChanged(VteTerminal* terminal, gpointer data) {
    auto* self = static_cast<QuorvelTerminalView*>(data);
    if (!self->shownOutput_ && self->childPid_) {
        self->shownOutput_ = true;
        if (auto h = self->handler()) h->terminalFirstOutput();
    }
    onGridMaybeChanged(terminal, data);
}

void QuorvelTerminalView::onGridMaybeChanged(VteTerminal* terminal, gpointer data) {
    auto* self = static_cast<QuorvelTerminalView*>(data);
    // Output that scrolls moves the cursor's line on screen without a cursor-moved signal.
    self->cursorMoved_.emit();
    const int columns = static_cast<int>(vte_terminal_get_column_count(terminal));
    const int rows = static_cast<int>(vte_terminal_get_row_count(terminal));
    if (columns == self->lastColumns_ && rows == self->lastRows_) return;
    self->lastColumns_ = columns;
    self->lastRows_ = rows;
    if (auto h = self->handler()) h->terminalResized(columns, rows);
}

void QuorvelTerminalView::onCursorMoved(VteTerminal*, gpointer self) {
    static_cast<QuorvelTerminalView*>(self)->cursorMoved_.emit();
}

void QuorvelTerminalView::onCharSizeChanged(VteTerminal* terminal, guint, guint, gpointer self) {
    onGridMaybeChanged(terminal, self);
}

void QuorvelTerminalView::typeText(std::string_view text) {
    vte_terminal_feed_child(terminal_, text.data(), static_cast<gssize>(text.size()));
}

void QuorvelTerminalView::pasteText(std::string_view text) {
    vte_terminal_paste_text(terminal_, std::string(text).c_str());
}

void QuorvelTerminalView::writeToScreen(std::string_view text) {
    vte_terminal_feed(terminal_, text.data(), static_cast<gssize>(text.size()));
}

// The line goes in above the rows of the cursor's line (those that wrap into it, and those it
// wraps into), which move down with the cursor, so a shell's redrawing of its line still
// finds it where it was. VTE takes fed text in turn with the child's output, so every move
// is relative to the cursor, wherever that output has left it.
void QuorvelTerminalView::writeLineAbove(std::string_view line) {
    const auto columns = vte_terminal_get_column_count(terminal_);
    const auto rows = vte_terminal_get_row_count(terminal_);
    glong column = 0;
    glong row = 0;
    vte_terminal_get_cursor_position(terminal_, &column, &row);
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(terminal_));
    const auto top = static_cast<glong>(gtk_adjustment_get_upper(adjustment)) - rows;
    const glong cursor = row - top;
    glong above = 0;
    while (cursor - above > 0 && rowWrapsOn(row - above - 1)) ++above;
    glong below = 0;
    while (cursor + below < rows - 1 && rowWrapsOn(row + below)) ++below;
    const glong needed = std::max<glong>(1, (columnsOf(line) + columns - 1) / columns);
    if (cursor < 0 || cursor >= rows || above + 1 + below + needed > rows) {
        // A line taller than the screen: below it, as the terminal's own output would be.
        writeToScreen("\r\n" + std::string(line) + "\r\n");
        return;
    }
    const auto csi = [](glong count, char command) {
        return "\x1b[" + std::to_string(count) + command;
    };
    // Room below the line, scrolling the screen where it has none: line feeds, then back up.
    std::string text(static_cast<std::size_t>(below + needed), '\n');
    text += csi(below + needed, 'A') + "\r";
    if (above > 0) text += csi(above, 'A');
    text += csi(needed, 'L');
    text += line;
    text += "\x1b[0m\r" + csi(above + 1, 'B') + csi(column + 1, 'G');
    writeToScreen(text);
}

// Whether the row (counted as VTE counts the cursor's) runs on into the next one: VTE's text
// from it into the next has a line break only where the row ends.
bool QuorvelTerminalView::rowWrapsOn(glong row) const {
    char* text =
        vte_terminal_get_text_range(terminal_, row, 0, row + 1, 0, nullptr, nullptr, nullptr);
    const bool wraps = text && *text && !std::strchr(text, '\n');
    g_free(text);
    return wraps;
}

std::string QuorvelTerminalView::screenText() const {
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(terminal_));
    const auto first = static_cast<long>(gtk_adjustment_get_lower(adjustment));
    const auto end = static_cast<long>(gtk_adjustment_get_upper(adjustment));
    if (end <= first) return {};
    char* text = vte_terminal_get_text_range(terminal_, first, 0, end - 1,
                                             vte_terminal_get_column_count(terminal_), nullptr,
                                             nullptr, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void QuorvelTerminalView::setDefaultTextColor(const TerminalColor& color) {
    const auto rgba = toRGBA(color);
    vte_terminal_set_color_foreground(terminal_, &rgba);
}

void QuorvelTerminalView::setDefaultBackgroundColor(const TerminalColor& color) {
    const auto rgba = toRGBA(color);
    vte_terminal_set_color_background(terminal_, &rgba);
}

void QuorvelTerminalView::setInsertionCursorColor(const TerminalColor& color) {
    const auto rgba = toRGBA(color);
    vte_terminal_set_color_cursor(terminal_, &rgba);
}

void QuorvelTerminalView::setAnsiPalette(const std::array<PaletteColor, 16>& palette) {
    std::array<GdkRGBA, 16> colors{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colors[i] = GdkRGBA{palette[i].red / 65535.0f, palette[i].green / 65535.0f,
                            palette[i].blue / 65535.0f, 1.0f};
    }
    // Setting the palette resets the default colours, so they are given again with it.
    const bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    const auto fg = toRGBA(dark ? TerminalColorScheme::darkForegroundColor()
                                : TerminalColorScheme::lightForegroundColor());
    const auto bg = toRGBA(TerminalColorScheme::terminalBackgroundColor(dark));
    vte_terminal_set_colors(terminal_, &fg, &bg, colors.data(), colors.size());
}

bool QuorvelTerminalView::cursorInLowerHalf() const {
    glong column = 0;
    glong row = 0;
    vte_terminal_get_cursor_position(terminal_, &column, &row);
    // Rows count from the start of the scroll-back; the view shows those from its scroll
    // position on.
    auto* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(terminal_));
    const double top = adjustment ? gtk_adjustment_get_value(adjustment) : 0;
    return static_cast<double>(row) - top >= vte_terminal_get_row_count(terminal_) / 2.0;
}

std::pair<double, double> QuorvelTerminalView::cellSize() const {
    if (gtk_widget_get_realized(GTK_WIDGET(terminal_)))
        return {static_cast<double>(vte_terminal_get_char_width(terminal_)),
                static_cast<double>(vte_terminal_get_char_height(terminal_))};
    // VTE's own estimate: the average advance of the printable ASCII characters, and the
    // line height, in whole pixels.
    static constexpr const char* kSample =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
        "abcdefghijklmnopqrstuvwxyz{|}~";
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(terminal_), kSample);
    pango_layout_set_font_description(layout, vte_terminal_get_font(terminal_));
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    const int count = static_cast<int>(std::char_traits<char>::length(kSample));
    const int width = PANGO_PIXELS((logical.width + count - 1) / count);
    const int height = PANGO_PIXELS_CEIL(logical.height);
    return {static_cast<double>(std::max(width, 1)), static_cast<double>(std::max(height, 1))};
}

void QuorvelTerminalView::setGridSize(int columns, int rows) {
    vte_terminal_set_size(terminal_, std::max(columns, 2), std::max(rows, 1));
}

std::pair<int, int> QuorvelTerminalView::gridSize() const {
    return {static_cast<int>(vte_terminal_get_column_count(terminal_)),
            static_cast<int>(vte_terminal_get_row_count(terminal_))};
}

void QuorvelTerminalView::copyToClipboard() {
    vte_terminal_copy_clipboard_format(terminal_, VTE_FORMAT_TEXT);
}

void QuorvelTerminalView::pasteFromClipboard() { vte_terminal_paste_clipboard(terminal_); }

void QuorvelTerminalView::selectAll() { vte_terminal_select_all(terminal_); }

void QuorvelTerminalView::applyAppearance() {
    const bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    setDefaultBackgroundColor(TerminalColorScheme::terminalBackgroundColor(dark));
    setDefaultTextColor(dark ? TerminalColorScheme::darkForegroundColor()
                             : TerminalColorScheme::lightForegroundColor());
    const auto accent = accentColor(GTK_WIDGET(terminal_));
    setInsertionCursorColor(accent);
    // Selected text is drawn as the desktop draws selections: the accent colour under white.
    const auto selection = toRGBA(accent);
    const GdkRGBA selectedText{1.0f, 1.0f, 1.0f, 1.0f};
    vte_terminal_set_color_highlight(terminal_, &selection);
    vte_terminal_set_color_highlight_foreground(terminal_, &selectedText);
    setAnsiPalette(TerminalColorScheme::ansiPalette());
}

void QuorvelTerminalView::onDarkChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<QuorvelTerminalView*>(self)->applyAppearance();
}

void QuorvelTerminalView::followOptionAsMetaSetting(AppSettings& settings) {
    settings_ = &settings;
    settingsChanged_.disconnect();
    settingsChanged_ = settings.signal_option_as_meta_key_changed().connect(
        sigc::mem_fun(*this, &QuorvelTerminalView::applyOptionAsMetaSetting));
    applyOptionAsMetaSetting();
}

void QuorvelTerminalView::applyOptionAsMetaSetting() {
    if (settings_) setOptionSendsMeta(settings_->optionAsMetaKey());
}

void QuorvelTerminalView::installDropTarget() {
    dropTarget_ = std::make_unique<TerminalDropTarget>(
        GTK_WIDGET(terminal_),
        [this](const HostPathsDrop& drop) {
            auto h = handler();
            return h && h->terminalHostPathsDropped(drop);
        },
        [this](const std::vector<std::string>& paths) {
            if (onFileDrop_) onFileDrop_(paths);
        });
}

bool QuorvelTerminalView::handleKeyDown(Gtk::Window& window, guint keyval,
                                        Gdk::ModifierType state) {
    auto* focus = window.get_focus();
    auto* view = focus ? fromWidget(focus->gobj()) : nullptr;
    if (!view || view->optionSendsMeta()) return false;
    const auto kChordMask = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                            Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
    if ((state & kChordMask) != Gdk::ModifierType::ALT_MASK) return false;
    if (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right) {
        view->typeText(
            "\x1b"
            "f");
        return true;
    }
    if (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left) {
        view->typeText(
            "\x1b"
            "b");
        return true;
    }
    return false;
}

}  // namespace quorvel
