/*
 * Builds the file browser panel as a vertical stack of rows: a header with the Up button and
 * ancestor menu, a search field, the file list with a centred status overlay, an error row, a
 * status line and a path line. Every row is redrawn from one FileBrowserModel: each model change
 * runs refreshAll. bind() hands the panel to another tab's model and session and reconnects the
 * signals. Mapping marks the model shown and starts it, waiting first for the shell's output or a
 * time limit on a fresh tab. Unmapping cancels that wait and marks the model hidden.
 */
#include "ui/files/FileBrowserView.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "base/Translation.h"
#include "core/files/PathCrumbs.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"
#include "ui/common/AcceleratorLabel.h"
#include "ui/common/AccessibleName.h"

namespace quorvel {

namespace {

// The transfer bar pulses every 120 ms, and only while a transfer runs and the panel is mapped.
constexpr int kPulseIntervalMilliseconds = 120;
// How long the browser waits for a shell that shows nothing before it starts anyway.
constexpr int kShellStartLimitMilliseconds = 2000;
// The wrapping or cut labels ask for at most 16 characters of width, so their text never widens
// the pane; longer text wraps or is cut instead.
constexpr int kMostLabelChars = 16;
// The title asks for no more than a long folder name; where the pane is narrower it is cut.
constexpr int kMostTitleChars = 32;
// A name this short (home, etc, root) is never cut: a cut one says nothing.
constexpr long kWholeTitleChars = 6;
// Up a folder, as in GNOME Files.
constexpr const char* kUpAccelerator = "<Alt>Up";

// Sets the horizontal margin on both sides and the vertical margin on top and bottom.
void margins(Gtk::Widget& widget, int horizontal, int vertical) {
    widget.set_margin_start(horizontal);
    widget.set_margin_end(horizontal);
    widget.set_margin_top(vertical);
    widget.set_margin_bottom(vertical);
}

// A click leaves the keyboard where it was (the terminal), so a Space typed next is not
// taken as another press. A screen reader reads the name; the icon alone says nothing.
void flat(Gtk::Button& button, const char* icon, const char* name, const char* help) {
    button.set_icon_name(icon);
    button.set_has_frame(false);
    button.set_tooltip_text(help);
    button.set_focus_on_click(false);
    setAccessibleName(button, name);
}

// The hint in the empty field is also its name for a screen reader.
void showSearchHint(Gtk::Entry& field, bool ssh) {
    const std::string hint = ssh ? _("Search this host") : _("Search this computer");
    field.set_placeholder_text(hint);
    setAccessibleName(field, hint);
}

// The last component once trailing slashes are dropped: "/usr/lib/" gives "lib". "/" stays "/" and
// gives an empty name, and a text with no slash is returned whole, since npos + 1 wraps to 0.
std::string folderName(const std::string& path) {
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('/') + 1);
}

// The folder above path: "/usr/lib/" trims to "/usr/lib" and gives "/usr". "/usr" gives "/"
// because its only slash is at 0, and a path with no slash gives "/" as well.
std::string parentFolder(const std::string& path) {
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return trimmed.substr(0, slash);
}

}  // namespace

// The build calls fix the rows' order from top to bottom. Connecting and refreshAll come after
// them because their handlers write to widgets those calls set up.
FileBrowserView::FileBrowserView(std::shared_ptr<FileBrowserModel> model,
                                 std::weak_ptr<TerminalSession> session, FileListActions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(std::move(model)),
      session_(std::move(session)) {
    // The "view" style class gives the panel the theme's view background.
    add_css_class("view");
    buildHeader();
    separator();
    buildSearchRow();
    separator();
    buildListArea(std::move(actions));
    buildErrorRow();
    separator();
    buildStatusLine();
    separator();
    buildPathLine();
    connectModel();
    installKeys();
    // The model is started only while the panel is on screen, so mapping and unmapping drive
    // starting and the shown flag.
    signal_map().connect([this] { cameOnScreen(); });
    signal_unmap().connect([this] { wentOffScreen(); });
    refreshAll();
}

FileBrowserView::~FileBrowserView() = default;

void FileBrowserView::bind(std::shared_ptr<FileBrowserModel> model,
                           std::weak_ptr<TerminalSession> session, FileListActions actions) {
    // Binding to the model already shown returns at once, keeping the current session and the
    // table's actions.
    if (model == model_) return;
    // A pending start belongs to the old model, so it is dropped before the swap. The old model is
    // marked hidden only if the panel was mapped, matching the setShown(true) in cameOnScreen.
    stopWaitingForShell();
    if (get_mapped()) model_->setShown(false);
    model_ = std::move(model);
    session_ = std::move(session);
    // connectModel cuts the old model's and session's connections before making new ones.
    connectModel();
    showSearchHint(search_, model_->isSSH());
    ancestorPopover_.popdown();
    table_->bind(model_, std::move(actions));
    refreshAll();
    // A panel already on screen gets no new map signal, so it is started here for the new model as
    // if it had just been mapped.
    if (get_mapped()) cameOnScreen();
}

void FileBrowserView::connectModel() {
    // The connections are kept as members so a rebind can cut them; otherwise the old model's
    // signals would still redraw this panel.
    modelChanged_.disconnect();
    copyRequested_.disconnect();
    directoryChanged_.disconnect();
    modelChanged_ = model_->signal_changed().connect([this](auto) { refreshAll(); });
    copyRequested_ = model_->signal_copy_requested().connect(
        [this](const std::string& text) { copyToClipboard(text); });
    const auto session = session_.lock();
    // With the session gone, only the model's two signals stay connected and directoryChanged_ is
    // left disconnected.
    if (!session) return;
    // The value found when the panel comes on screen is not a change.
    directoryChanged_ =
        session->signal_current_directory_changed().connect([this, &terminal = *session] {
            // Only a mapped panel follows the terminal's folder. A hidden one catches up in
            // startModel, which passes the current folder each time the panel comes back on
            // screen.
            if (get_mapped()) model_->terminalDirectoryChanged(terminal.currentDirectory());
            // The shell integration hint goes once the shell reports a folder, even when the
            // browser shows that folder already and the model has nothing new to say.
            updateStatusLine();
        });
}

void FileBrowserView::cameOnScreen() {
    model_->setShown(true);
    const auto session = session_.lock();
    // An unstarted model on a tab whose terminal has printed nothing waits for the shell; any
    // other case starts at once. The status line is redrawn here because startModel, which would
    // redraw it, has not run.
    if (!model_->started() && session && !session->hasShownOutput()) {
        startAfterShell(*session);
        updateStatusLine();
        return;
    }
    startModel();
}

void FileBrowserView::startAfterShell(TerminalSession& session) {
    // A second map during the wait returns here, so only one set of triggers exists at a time.
    if (shellShown_.connected() || startWhenIdle_.connected()) return;
    // The session's first output and the 2000 ms limit race. Whichever fires first cuts both and
    // schedules the start at low idle priority.
    auto start = [this] {
        shellShown_.disconnect();
        shellLimit_.disconnect();
        // After the frame that shows the prompt.
        startWhenIdle_ = Glib::signal_idle().connect(
            [this] {
                // Checked again because the idle runs later; a panel no longer mapped does not
                // start.
                if (get_mapped()) startModel();
                return false;
            },
            Glib::PRIORITY_LOW);
    };
    shellShown_ = session.signal_first_output().connect(start);
    shellLimit_ = Glib::signal_timeout().connect(
        [start] {
            start();
            // Returning false removes the timeout after its one run.
            return false;
        },
        kShellStartLimitMilliseconds);
}

void FileBrowserView::startModel() {
    // The model is started before it is told the terminal's folder; with the session gone, only
    // the start runs.
    model_->start();
    if (const auto session = session_.lock())
        model_->terminalDirectoryChanged(session->currentDirectory());
    updateStatusLine();
}

void FileBrowserView::stopWaitingForShell() {
    // Cuts all three waiting connections, so no start fires after the panel leaves the screen or
    // changes models.
    shellShown_.disconnect();
    shellLimit_.disconnect();
    startWhenIdle_.disconnect();
}

void FileBrowserView::wentOffScreen() {
    stopWaitingForShell();
    model_->setShown(false);
    updateStatusLine();
}

// Appends a horizontal separator at the panel's current end, between two rows.
void FileBrowserView::separator() { append(*Gtk::make_managed<Gtk::Separator>()); }

// Alt+Up goes up a folder from anywhere in the panel; the keyboard stays where it was, on the
// folder the browser came from when it was in the list.
void FileBrowserView::installKeys() {
    // The accelerator text is parsed once into a key value and modifiers, which every panel
    // shares.
    static const auto kUp = [] {
        std::pair<guint, GdkModifierType> key{};
        gtk_accelerator_parse(kUpAccelerator, &key.first, &key.second);
        return key;
    }();
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase lets the panel see Alt+Up before a focused child such as the search field
    // or the list handles it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // Only Shift, Control, Alt and Super are compared, so lock states such as Caps Lock do
            // not stop the match.
            const auto mods = static_cast<GdkModifierType>(state) &
                              (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
            // Either the parsed key or keypad Up matches, but the modifiers must equal the parsed
            // ones exactly, so Shift+Alt+Up passes through.
            if ((keyval != kUp.first && keyval != GDK_KEY_KP_Up) || mods != kUp.second)
                return false;
            goUp();
            return true;
        },
        false);
    add_controller(keys);
}

// ---- rows ----

void FileBrowserView::buildHeader() {
    // The row holds Up, the folder title inside the ancestor menu button, an expanding spacer,
    // then the loading indicator and Reload at the far end.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    margins(*row, 8, 5);
    flat(up_, "go-up-symbolic", _("Up"),
         compose(_("Enclosing folder (%1)"), {acceleratorLabel(kUpAccelerator)}).c_str());
    up_.signal_clicked().connect([this] { goUp(); });
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* folder = Gtk::make_managed<Gtk::Image>();
    folder->set_from_icon_name("folder-symbolic");
    folder->add_css_class("dim-label");
    // Long texts are cut at their end rather than widen the pane past its set width: the
    // folder's name reads from its start, as in GNOME Files.
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_max_width_chars(kMostTitleChars);
    title_.set_single_line_mode(true);
    title_.add_css_class("heading");
    label->append(*folder);
    label->append(title_);
    ancestors_.set_child(*label);
    ancestors_.set_has_frame(false);
    ancestors_.set_focus_on_click(false);
    ancestors_.set_hexpand(false);
    // The description goes on the menu button through the C accessibility API, beside the name
    // that updateHeader sets.
    gtk_accessible_update_property(GTK_ACCESSIBLE(ancestors_.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   _("Choose an enclosing folder"), -1);
    ancestorPopover_.set_child(ancestorList_);
    ancestors_.set_popover(ancestorPopover_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    // The spacer keeps at least 4 pixels between the title and the controls, even in a narrow
    // pane.
    space->set_size_request(4, -1);
    flat(refresh_, "view-refresh-symbolic", _("Reload"),
         _("Reload the listing and recalculate folder sizes"));
    // Reload passes true to refresh, while Retry in the error row passes false.
    refresh_.signal_clicked().connect([this] { model_->refresh(true); });
    row->append(up_);
    row->append(ancestors_);
    row->append(*space);
    row->append(loading_);
    row->append(refresh_);
    append(*row);
}

void FileBrowserView::buildSearchRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    margins(*row, 8, 5);
    auto* glass = Gtk::make_managed<Gtk::Image>();
    glass->set_from_icon_name("system-search-symbolic");
    glass->add_css_class("dim-label");
    search_.set_hexpand(true);
    search_.add_css_class("caption");
    showSearchHint(search_, model_->isSSH());
    // Each edit passes the text to the model, and Enter submits the search.
    search_.signal_changed().connect([this] { model_->setSearchQuery(search_.get_text()); });
    search_.signal_activate().connect([this] { model_->submitSearch(); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            // Escape clears the search and hands focus back to the terminal; any other key goes on
            // to the entry.
            if (keyval != GDK_KEY_Escape) return false;
            model_->clearSearch();
            // Escape in a field hands the keyboard back to the terminal.
            if (const auto session = session_.lock()) session->signal_focus_requested().emit();
            return true;
        },
        false);
    search_.add_controller(keys);
    flat(clearSearch_, "edit-clear-symbolic", _("Clear Search"), _("Clear the search"));
    clearSearch_.add_css_class("dim-label");
    clearSearch_.signal_clicked().connect([this] { model_->clearSearch(); });
    row->append(*glass);
    row->append(search_);
    row->append(clearSearch_);
    append(*row);
}

void FileBrowserView::buildListArea(FileListActions actions) {
    // The table gets the model and the actions here; bind later rebinds both through it.
    table_ = Gtk::make_managed<FileListView>(model_, std::move(actions));
    // The list's rows take Tab for themselves, one row at a time; the keyboard moves on past
    // the table instead: back to the search field, or on to what follows the list and then
    // out of the panel, as F6 would take it.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // Tab, keypad Tab and Left Tab (Shift+Tab's key value) are handled here; any other key
            // goes on to the list.
            if (keyval != GDK_KEY_Tab && keyval != GDK_KEY_KP_Tab && keyval != GDK_KEY_ISO_Left_Tab)
                return false;
            const bool back =
                keyval == GDK_KEY_ISO_Left_Tab ||
                (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            // Backward always aims at the search field; grab_focus's result is returned, so a
            // failed grab lets the key go on.
            if (back) return search_.grab_focus();
            // Forward tries the error row, then the status row, only those on screen; the first
            // that takes focus ends the key.
            for (auto* row : {&errorRow_, &statusRow_})
                if (row->get_mapped() && row->child_focus(Gtk::DirectionType::TAB_FORWARD))
                    return true;
            // Neither row took focus, so the window action moves the keyboard on to the next
            // region.
            activate_action("win.focus-next-region");
            return true;
        },
        false);
    table_->add_controller(keys);
    listArea_.set_child(*table_);
    listArea_.set_vexpand(true);
    overlay_.set_halign(Gtk::Align::CENTER);
    overlay_.set_valign(Gtk::Align::CENTER);
    // Centred, the overlay covers only its own size, and it takes clicks so that Stop can be
    // pressed.
    overlay_.set_can_target(true);
    overlayLabel_.add_css_class("dim-label");
    stopSearch_.set_label(_("Stop"));
    stopSearch_.signal_clicked().connect([this] { model_->stopSearch(); });
    overlay_.append(overlaySpinner_);
    overlay_.append(overlayLabel_);
    overlay_.append(stopSearch_);
    listArea_.add_overlay(overlay_);
    append(listArea_);
}

void FileBrowserView::buildErrorRow() {
    margins(errorRow_, 6, 6);
    auto* warning = Gtk::make_managed<Gtk::Image>();
    warning->set_from_icon_name("dialog-warning-symbolic");
    warning->add_css_class("warning");
    // Read whole, however narrow the pane: a reason is no use cut short.
    errorLabel_.set_wrap(true);
    // WORD_CHAR breaks within a long word, such as a path, when no space fits.
    errorLabel_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    errorLabel_.set_xalign(0);
    errorLabel_.set_max_width_chars(kMostLabelChars);
    errorLabel_.set_hexpand(true);
    errorLabel_.add_css_class("caption");
    auto* retry = Gtk::make_managed<Gtk::Button>(_("Retry"));
    // Reloads with false, unlike the header's Reload.
    retry->signal_clicked().connect([this] { model_->refresh(false); });
    errorRow_.append(*warning);
    errorRow_.append(errorLabel_);
    errorRow_.append(*retry);
    append(errorRow_);
}

void FileBrowserView::buildStatusLine() {
    margins(statusRow_, 8, 4);
    status_.set_xalign(0);
    status_.set_hexpand(true);
    // Read whole, on further lines where the pane is narrow, a long file name included.
    status_.set_wrap(true);
    status_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    status_.set_max_width_chars(kMostLabelChars);
    status_.add_css_class("caption");
    status_.add_css_class("dim-label");
    transferProgress_.set_valign(Gtk::Align::CENTER);
    transferProgress_.set_size_request(48, -1);
    flat(cancelTransfer_, "process-stop-symbolic", _("Cancel Transfer"), _("Cancel the transfer"));
    cancelTransfer_.signal_clicked().connect([this] { model_->cancelTransfers(); });
    // The link has an empty URI. Its handler returns true, so no URI is opened and only the
    // model's exhaustive search runs.
    auto* exhaustive = Gtk::make_managed<Gtk::LinkButton>("", _("Search Exhaustively"));
    exhaustive->set_tooltip_text(_("Scan the filesystem with find instead of trusting the index"));
    exhaustive->add_css_class("caption");
    exhaustive->signal_activate_link().connect(
        [this] {
            model_->searchExhaustively();
            return true;
        },
        false);
    // Named, so that updateStatusLine can find it among the row's children and show it only beside
    // a search note.
    exhaustive->set_name("search-exhaustively");
    statusRow_.append(status_);
    statusRow_.append(*exhaustive);
    statusRow_.append(transferProgress_);
    statusRow_.append(cancelTransfer_);
    append(statusRow_);
}

void FileBrowserView::buildPathLine() {
    margins(pathLine_, 8, 3);
    pathLine_.set_xalign(0);
    pathLine_.set_selectable(true);
    pathLine_.set_single_line_mode(true);
    // Cut at its start, so the end of a long path, the current folder's part, stays in sight.
    pathLine_.set_ellipsize(Pango::EllipsizeMode::START);
    pathLine_.set_max_width_chars(kMostLabelChars);
    pathLine_.add_css_class("monospace");
    pathLine_.add_css_class("dim-label");
    pathLine_.add_css_class("caption");
    // Selectable but not focusable, so Tab does not stop on it.
    pathLine_.set_focusable(false);
    append(pathLine_);
}

// ---- following the model ----

void FileBrowserView::refreshAll() {
    // Redraws every row from the model; it runs after each model change and after a bind.
    updateHeader();
    updateOverlay();
    updateErrorRow();
    updateStatusLine();
    updatePathLine();
    // Clear is shown while there are results or any query text.
    clearSearch_.set_visible(model_->searchResults().has_value() || !model_->searchQuery().empty());
    // The text is set only when it differs, because set_text fires the changed signal, which
    // passes the query back to setSearchQuery.
    if (search_.get_text().raw() != model_->searchQuery()) search_.set_text(model_->searchQuery());
}

// The title counts as cut if Pango ellipsized it or if its given width is below the natural width
// from measure; the baselines are thrown away.
bool FileBrowserView::titleCut() {
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    title_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    return title_.get_layout()->is_ellipsized() || title_.get_width() < natural;
}

void FileBrowserView::updateHeader() {
    const auto& path = model_->path();
    // Up is off with no path or at the root, as goUp returns early in both cases.
    up_.set_sensitive(path && *path != "/");
    const auto crumbs = pathCrumbs(path);
    // With crumbs, the title is the last crumb's name; otherwise it reads Connecting…, or else
    // Remote for SSH and Files for a local browser.
    if (!crumbs.empty())
        title_.set_text(visibleNameText(crumbs.back().name));
    else if (model_->isConnecting())
        title_.set_text(_("Connecting\u2026"));
    else
        title_.set_text(model_->isSSH() ? _("Remote") : _("Files"));
    // A title of at most 6 characters, counted in UTF-8 characters, is never ellipsized: "home"
    // has 4 and stays whole, while a 7-character name may be cut.
    title_.set_ellipsize(g_utf8_strlen(title_.get_text().c_str(), -1) <= kWholeTitleChars
                             ? Pango::EllipsizeMode::NONE
                             : Pango::EllipsizeMode::END);
    // With no path, the tooltip is set to empty text.
    ancestors_.set_tooltip_text(visibleNameText(path.value_or("")));
    setAccessibleName(ancestors_,
                      compose(_("Folder \u201C%1\u201D"),
                              {path ? visibleNameText(*path) : title_.get_text().raw()}));
    // The menu needs at least one ancestor, so it is live only with two or more crumbs.
    ancestors_.set_sensitive(crumbs.size() >= 2);
    ancestors_.set_always_show_arrow(crumbs.size() >= 2);
    std::vector<std::pair<std::string, std::string>> items;
    // Ancestors nearest first: the crumbs reversed, without the current folder. For crumbs A, B,
    // C, with C current, the items are B, then A.
    for (auto it = crumbs.rbegin(); it != crumbs.rend(); ++it)
        if (it != crumbs.rbegin()) items.emplace_back(it->name, it->path);
    // Unchanged ancestors keep their existing buttons, so a change that leaves the path alone
    // rebuilds nothing; the loading state is still updated.
    if (items == ancestorItems_) {
        loading_.setWorking(model_->isLoading());
        return;
    }
    ancestorItems_ = std::move(items);
    while (auto* child = ancestorList_.get_first_child()) ancestorList_.remove(*child);
    for (std::size_t index = 0; index < ancestorItems_.size(); ++index) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("folder-symbolic");
        content->append(*icon);
        content->append(
            *Gtk::make_managed<Gtk::Label>(visibleNameText(ancestorItems_[index].first)));
        button->set_child(*content);
        button->set_has_frame(false);
        button->signal_clicked().connect([this, index] { chooseAncestor(index); });
        ancestorList_.append(*button);
    }
    loading_.setWorking(model_->isLoading());
}

void FileBrowserView::chooseAncestor(std::size_t index) {
    ancestorPopover_.popdown();
    // An index past the current list does nothing; a match loads that ancestor's path.
    if (index < ancestorItems_.size()) model_->load(ancestorItems_[index].second, true);
}

void FileBrowserView::goUp() {
    const auto& path = model_->path();
    if (!path || *path == "/") return;
    // The folder left behind is selected in its parent, as in GNOME Files.
    if (!model_->searchResults()) model_->setPendingSelectionName(folderName(*path));
    model_->load(parentFolder(*path), true);
}

std::string FileBrowserView::overlayText() const {
    // The overlay's text, or empty while the overlay is hidden.
    return overlay_.get_visible() ? overlayLabel_.get_text() : "";
}

void FileBrowserView::updateOverlay() {
    const auto& model = *model_;
    bool spinner = false;
    bool stop = false;
    std::string text;
    // The first case that holds wins: connecting, searching, an empty result set, then an empty
    // folder that is loaded, not loading and without an error. If none holds, the text stays empty
    // and the overlay is hidden.
    if (model.isConnecting()) {
        spinner = true;
        text = _("Waiting for connection\u2026");
    } else if (model.isSearching()) {
        // Only a running search offers Stop.
        spinner = stop = true;
        text = model.isSSH() ? _("Searching the host\u2026") : _("Searching this computer\u2026");
    } else if (model.searchResults() && model.searchResults()->empty()) {
        text = _("No Matches");
    } else if (!model.searchResults() && model.path() && model.entries().empty() &&
               !model.isLoading() && !model.errorMessage()) {
        text = _("Empty Folder");
    }
    overlaySpinner_.set_visible(spinner);
    overlaySpinner_.setActive(spinner);
    stopSearch_.set_visible(stop);
    overlayLabel_.set_text(text);
    overlay_.set_visible(!text.empty());
}

void FileBrowserView::updateErrorRow() {
    const auto& message = model_->errorMessage();
    errorRow_.set_visible(message.has_value());
    errorLabel_.set_text(message.value_or(""));
}

bool FileBrowserView::shellReportsDirectory() const {
    // True only with a live session that knows its current folder.
    const auto session = session_.lock();
    return session && session->currentDirectory().has_value();
}

void FileBrowserView::updateStatusLine() {
    const auto& model = *model_;
    std::string text;
    bool exhaustive = false;
    // The first case present wins: the model's status message, then a search note (the only case
    // that may offer exhaustive search), then the SSH shell-integration hint while the shell has
    // reported no folder, and otherwise the item count.
    if (model.statusMessage()) {
        text = *model.statusMessage();
    } else if (model.searchNote()) {
        text = *model.searchNote();
        exhaustive = model.canSearchExhaustively();
    } else if (model.isSSH() && model.path() && !shellReportsDirectory()) {
        text =
            _("Directory sync needs shell integration: Main Menu \u2192 Shell \u2192 Install "
              "Shell Integration on Host\u2026");
    } else {
        const auto count = model.entries().size();
        // ngettext picks the form by count: 1 gives "1 item", and 3 gives "3 items" in English.
        text = compose(ngettext("%1 item", "%1 items", count), {std::to_string(count)});
    }
    // The texts name files and folders, whose names may hold invisible characters.
    status_.set_text(visibleNameText(text));
    // The link is found by the widget name set in buildStatusLine.
    for (auto* child = statusRow_.get_first_child(); child; child = child->get_next_sibling())
        if (child->get_name() == "search-exhaustively") child->set_visible(exhaustive);
    const bool running = model.transferRunning();
    transferProgress_.set_visible(running);
    cancelTransfer_.set_visible(running);
    // The bar moves only while it can be seen.
    const bool pulsing = running && get_mapped();
    if (pulsing && !pulse_.connected())
        pulse_ = Glib::signal_timeout().connect(
            [this] {
                transferProgress_.pulse();
                return true;
            },
            kPulseIntervalMilliseconds);
    else if (!pulsing)
        pulse_.disconnect();
}

void FileBrowserView::updatePathLine() {
    // The model's path text is decoded with bad UTF-8 replaced, then made visible as a single
    // line.
    const auto text = visibleLineText(Utf8Text::decodedLossily(model_->statusPathText()));
    // Empty text is replaced by a space, so the label always holds a line of text, while the
    // tooltip takes the real text.
    pathLine_.set_text(text.empty() ? " " : text);
    pathLine_.set_tooltip_text(text);
}

// Answers the model's copy request by putting the text on the clipboard of this widget's display.
void FileBrowserView::copyToClipboard(const std::string& text) { get_clipboard()->set_text(text); }

}  // namespace quorvel
