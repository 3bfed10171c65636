#include "ui/sidebar/SidebarView.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <giomm/menu.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Translation.h"
#include "core/tabstate/WindowUIState.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/ContextMenu.h"
#include "ui/common/MenuButtonTooltip.h"
#include "ui/common/ReleaseWhenIdle.h"
#include "ui/common/SnippetEditorView.h"
#include "ui/common/StyleSheet.h"
#include "ui/common/SymbolIcons.h"
#include "ui/sidebar/GroupEditorView.h"
#include "ui/sidebar/HostEditorView.h"
#include "ui/sidebar/SidebarListCell.h"

namespace quorvel {

namespace {

// Sets the flag for its lifetime and restores what it was, so that guards nest.
class Updating {
  public:
    explicit Updating(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
    ~Updating() { flag_ = was_; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

  private:
    bool& flag_;
    bool was_;
};

// Its narrowest; the frame gives it its default width and lets the user widen it.
constexpr int kSidebarMinimumWidthPoints = 190;

constexpr const char* kStyle = R"(
.sidebar-list, .sidebar-list > row { background: none; padding: 0; }
.sidebar-list > row:hover, .sidebar-list > row:selected { background: none; }
.sidebar-row { padding: 3px 5px; border-radius: 6px; }
.sidebar-cell { border-radius: 6px; outline: 0 solid transparent; outline-offset: -2px; }
.sidebar-cell:focus-visible { outline: 2px solid alpha(@accent_color, 0.5); }
.sidebar-row:hover { background-color: alpha(currentColor, 0.08); }
.sidebar-host-row:drop(active) { box-shadow: none; }
.group-header { padding: 6px 5px 2px 5px; border-radius: 4px; }
.group-header.targeted { background-color: alpha(@accent_bg_color, 0.25); }
.group-header:drop(active), .sidebar-placeholder:drop(active) { box-shadow: none; }
.sidebar-section { padding: 6px 5px 2px 5px; }
.sidebar-message { padding: 6px 5px; }
.sidebar-placeholder { padding: 3px 5px; opacity: 0.45; }
.sidebar-tabs > button { padding-left: 6px; padding-right: 6px; }
.quorvel-sidebar { background-color: mix(@window_bg_color, @window_fg_color, 0.04); }
)";

}  // namespace

SidebarView::SidebarView(SidebarLibrary& library, WindowUIState& uiState, OpenHost openHost,
                         InsertSnippet insertSnippet)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    model_ = std::make_unique<SidebarModel>(library, uiState,
                                            actions(std::move(openHost), std::move(insertSnippet)));
    build();
}

SidebarView::SidebarView(ModelContext& context, WindowUIState& uiState, OpenHost openHost,
                         InsertSnippet insertSnippet, std::shared_ptr<UserDefaults> defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    model_ = std::make_unique<SidebarModel>(context, uiState, std::move(defaults),
                                            actions(std::move(openHost), std::move(insertSnippet)));
    build();
}

SidebarModel::Actions SidebarView::actions(OpenHost openHost, InsertSnippet insertSnippet) {
    return {std::move(openHost), std::move(insertSnippet),
            [this](const std::string& text) { get_clipboard()->set_text(text); }};
}

void SidebarView::build() {
    installStyleSheet(kStyle);
    set_size_request(kSidebarMinimumWidthPoints, -1);
    add_css_class("quorvel-sidebar");
    set_vexpand(true);
    buildHeader();
    buildList();
    buildBottomBar();
    trackFocusAndScroll();

    connections_.push_back(model_->signal_tab_changed().connect([this] { showTab(); }));
    connections_.push_back(model_->signal_filter_changed().connect([this] { showFilter(); }));
    connections_.push_back(model_->signal_filter_focus_requested().connect(
        [this](bool focus) { focusFilter(focus); }));
    connections_.push_back(
        model_->signal_editor_requested().connect([this] { presentPendingEditor(); }));
    connections_.push_back(model_->signal_rebound().connect([this] { rebound(); }));
    deletionToasts_ = std::make_unique<DeletionToasts>(*this, model_->library().pendingDeletions());
    connections_.push_back(model_->signal_deletion_offered().connect(
        [this](PendingDeletions::Id id) { deletionToasts_->offer(id); }));
    signal_map().connect([this] { presentPendingEditor(); });
}

SidebarView::~SidebarView() {
    if (editor_) editor_->setOnClosed({});
    deletionToasts_.reset();
}

// While the sidebar switches tabs, what the widgets report back is the switch itself, not
// something the user did in the new tab.
void SidebarView::bind(WindowUIState& uiState) {
    const Updating updating(updating_);
    model_->bind(uiState);
}

// The field's focus and the list's position are written to the tab as they change, and put
// back when the sidebar shows the tab again.
void SidebarView::trackFocusAndScroll() {
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] {
        if (!updating_) model_->uiState().setSidebarFilterFocused(true);
    });
    // A window that stops being active keeps its focus widget: only a real move counts.
    focus->signal_leave().connect([this] {
        if (!updating_ && !filterHasFocus()) model_->uiState().setSidebarFilterFocused(false);
    });
    filter_.add_controller(focus);

    // Scrolling by hand ends the hold on the tab's earlier position.
    auto userScroll = Gtk::EventControllerScroll::create();
    userScroll->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    userScroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    userScroll->signal_scroll().connect(
        [this](double, double) {
            pendingScroll_.reset();
            return false;
        },
        false);
    scroller_.add_controller(userScroll);

    auto adjustment = scroller_.get_vadjustment();
    adjustment->signal_value_changed().connect([this, adjustment] {
        if (!updating_ && !pendingScroll_)
            model_->uiState().setSidebarScrollOffset(adjustment->get_value());
    });
}

bool SidebarView::filterHasFocus() {
    auto* root = get_root();
    auto* focused = root ? root->get_focus() : nullptr;
    return focused && (focused == &filter_ || focused->is_ancestor(filter_));
}

// The list can only move to a position once it is laid out with the tab's lines, and GTK's
// list drops a position it cannot place yet (or goes back to the top when its lines are
// replaced a moment later), so the offset is held on every frame for a short while.
void SidebarView::restoreScroll() {
    if (scrollTick_) remove_tick_callback(scrollTick_);
    scrollDeadline_ = 0;
    scrollTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        if (applyPendingScroll(clock->get_frame_time())) return true;
        scrollTick_ = 0;
        return false;
    });
}

// True while the offset is still held: until the list has shown it on two frames in a row,
// for at most a moment.
bool SidebarView::applyPendingScroll(gint64 frameTimeMicroseconds) {
    constexpr gint64 kHoldMicroseconds = 1'500'000;
    constexpr int kSteadyFrames = 2;
    if (!pendingScroll_) return false;
    if (scrollDeadline_ == 0) {
        scrollDeadline_ = frameTimeMicroseconds + kHoldMicroseconds;
        scrollSteadyFrames_ = 0;
        return true;
    }
    auto adjustment = scroller_.get_vadjustment();
    if (std::abs(adjustment->get_value() - *pendingScroll_) <= 1) {
        if (++scrollSteadyFrames_ < kSteadyFrames) return true;
    } else {
        scrollSteadyFrames_ = 0;
        const Updating updating(updating_);
        adjustment->set_value(*pendingScroll_);
        if (frameTimeMicroseconds < scrollDeadline_) return true;
    }
    pendingScroll_.reset();
    return false;
}

void SidebarView::rebound() {
    auto& state = model_->uiState();
    showTab();
    showFilter();
    pendingScroll_ = state.sidebarScrollOffset();
    restoreScroll();
    {
        const Updating updating(updating_);
        focusFilter(state.sidebarFilterFocused());
    }
    presentPendingEditor();
}

void SidebarView::buildHeader() {
    header_.add_css_class("linked");
    // Narrow padding, so both tabs fit the sidebar at its narrowest.
    header_.add_css_class("sidebar-tabs");
    header_.set_homogeneous(true);
    header_.set_margin_start(10);
    header_.set_margin_end(10);
    header_.set_margin_top(6);
    header_.set_margin_bottom(6);
    setAccessibleName(header_, _("Library"));
    snippetsTab_.set_group(hostsTab_);
    header_.append(hostsTab_);
    header_.append(snippetsTab_);
    showTab();
    auto choose = [this](Gtk::ToggleButton& button, SidebarTab tab) {
        button.signal_toggled().connect([this, &button, tab] {
            if (!updating_ && button.get_active()) model_->uiState().setSidebarTab(tab);
        });
    };
    choose(hostsTab_, SidebarTab::hosts);
    choose(snippetsTab_, SidebarTab::snippets);
    append(header_);
}

void SidebarView::buildList() {
    shown_ = std::make_unique<PlacedLines>(model_->library().rowItems());
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_child(*Gtk::make_managed<SidebarListCell>(*model_, *shown_));
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = dynamic_cast<SidebarListCell*>(item->get_child());
        if (!cell) return;
        cell->bind(G_OBJECT(gtk_list_item_get_item(item->gobj())), standInHeight_);
        if (standInHeight_ > 0) {
            staleCells_ = true;
        } else if (cell->showsRow()) {
            // The first row built gives the height the cells after it stand in at.
            int minimum = 0, natural = 0, baseline = 0;
            cell->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
            standInHeight_ = natural;
        }
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* cell = dynamic_cast<SidebarListCell*>(item->get_child())) cell->unbind();
    });
    list_.set_factory(factory);
    list_.set_model(Gtk::NoSelection::create(shown_->listModel()));
    // Rows a new list moved into view are brought up to date before the frame is drawn: the
    // frame clock lays the window out again when they change size.
    list_.signal_realize().connect([this] {
        afterLayout_ =
            list_.get_frame_clock()->signal_layout().connect([this] { refreshSeenCells(); }, true);
    });
    list_.signal_unrealize().connect([this] { afterLayout_.disconnect(); });
    scroller_.get_vadjustment()->signal_value_changed().connect([this] { refreshSeenCells(); });
    list_.add_css_class("sidebar-list");
    installListKeys();
    list_.set_margin_start(6);
    list_.set_margin_end(6);
    scroller_.set_child(list_);
    // The list takes the keyboard, never the pane around it.
    scroller_.set_focusable(false);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(scroller_);

    // Its size never follows its text; it takes the list's place and wraps within it.
    message_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    message_.set_text_overflow(Gtk::Inscription::Overflow::ELLIPSIZE_END);
    message_.set_xalign(0);
    message_.set_yalign(0);
    message_.set_vexpand(true);
    message_.set_margin_start(6);
    message_.set_margin_end(6);
    message_.add_css_class("dim-label");
    message_.add_css_class("sidebar-message");
    message_.add_css_class("sidebar-cell");
    append(message_);
    connections_.push_back(model_->items()->signal_items_changed().connect(
        [this](guint, guint, guint) { showLines(); }));
    showLines();
}

void SidebarView::showLines() {
    if (auto message = model_->onlyMessage()) {
        message_.set_text(message->text());
        message_.set_visible(true);
        scroller_.set_visible(false);
        return;
    }
    shown_->show(model_->sharedLines());
    // GTK 4.8's list can keep rows of places it was told are gone and show them at other
    // places without binding them again (seen when a list scrolled far down loses all but
    // its first lines); it then binds every row again.
    for (auto* item = list_.get_first_child(); item; item = item->get_next_sibling()) {
        auto* cell = dynamic_cast<SidebarListCell*>(item->get_first_child());
        if (cell && cell->orphaned()) {
            shown_->renew();
            break;
        }
    }
    scroller_.set_visible(true);
    message_.set_visible(false);
    staleCells_ = true;
    refreshSeenCells();
}

// The list keeps rows far beyond those on screen; a row whose place took another line shows
// it once it comes near the view, and the rest wait.
void SidebarView::refreshSeenCells() {
    if (!staleCells_ || !list_.get_mapped()) return;
    staleCells_ = false;
    const double height = scroller_.get_height();
    const double margin = height / 4;
    for (auto* item = list_.get_first_child(); item; item = item->get_next_sibling()) {
        auto* cell = dynamic_cast<SidebarListCell*>(item->get_first_child());
        if (!cell) continue;
        if (cell->current()) continue;
        graphene_rect_t bounds;
        // A cell the list has not laid out yet has no place on screen to judge by.
        if (item->get_width() == 0 ||
            !gtk_widget_compute_bounds(item->gobj(), GTK_WIDGET(scroller_.gobj()), &bounds)) {
            staleCells_ = true;
            continue;
        }
        if (bounds.origin.y + bounds.size.height >= -margin && bounds.origin.y <= height + margin) {
            cell->refresh();
        } else {
            staleCells_ = true;
        }
    }
}

// The arrows, Home and End move between the lines that answer keys, over headers and
// placeholders; Return opens a host or types a snippet, the Menu key or Shift+F10 opens the
// line's menu, and Delete deletes a host or snippet as that menu's Delete does.
void SidebarView::installListKeys() {
    auto keys = Gtk::EventControllerKey::create();
    // Before the line's own item, which takes Return for activation that these lines lack.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            GtkWidget* item = gtk_widget_get_focus_child(GTK_WIDGET(list_.gobj()));
            GtkWidget* child = item ? gtk_widget_get_first_child(item) : nullptr;
            auto* cell = child ? dynamic_cast<SidebarListCell*>(Glib::wrap(child)) : nullptr;
            if (!cell) return false;
            const auto mods =
                state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                         Gdk::ModifierType::ALT_MASK);
            const bool plain = mods == Gdk::ModifierType{};
            if (plain && (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter ||
                          keyval == GDK_KEY_ISO_Enter))
                return cell->activate();
            if ((plain && keyval == GDK_KEY_Menu) ||
                (mods == Gdk::ModifierType::SHIFT_MASK && keyval == GDK_KEY_F10))
                return cell->showMenu();
            const auto line = cell->position();
            if (!plain || !line) return false;
            std::optional<unsigned> target;
            switch (keyval) {
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up:
                    target = model_->keyboardLineFrom(*line, -1);
                    break;
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down:
                    target = model_->keyboardLineFrom(*line, 1);
                    break;
                case GDK_KEY_Home:
                case GDK_KEY_KP_Home:
                    target = model_->keyboardEntryLine();
                    break;
                case GDK_KEY_End:
                case GDK_KEY_KP_End:
                    target =
                        model_->keyboardLineFrom(static_cast<unsigned>(model_->lines().size()), -1);
                    break;
                case GDK_KEY_Delete:
                case GDK_KEY_KP_Delete:
                    return deleteLine(*cell, *line);
                default:
                    return false;
            }
            // At either end the keyboard stays where it is.
            if (target) focusLine(*target);
            return true;
        },
        false);
    list_.add_controller(keys);
}

// The keyboard goes on to the line that takes the deleted one's place, else the one before.
bool SidebarView::deleteLine(SidebarListCell& cell, unsigned line) {
    if (!cell.deleteItem()) return false;
    const auto& lines = model_->lines();
    std::optional<unsigned> next;
    if (line < lines.size() && SidebarModel::answersKeys(lines[line].kind()))
        next = line;
    else
        next = model_->keyboardLineFrom(line, 1);
    if (!next && line > 0) next = model_->keyboardLineFrom(line, -1);
    if (next)
        focusLine(*next);
    else
        focusList();
    return true;
}

void SidebarView::buildBottomBar() {
    auto actions = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    int counter = 0;
    ContextMenu::build(model_->addMenu(), menu, actions, "sidebar", counter);
    insert_action_group("sidebar", actions);
    addMenu_.set_icon_name(SymbolIcons::iconName(SymbolIcons::kPlus));
    // The menu's popover is built when first opened, not with every tab.
    addMenu_.set_create_popup_func([this, menu] { addMenu_.set_menu_model(menu); });
    setMenuButtonTooltip(addMenu_, _("New host, group or snippet"));
    setAccessibleName(addMenu_, _("Add"));
    addMenu_.set_has_frame(false);
    addMenu_.add_css_class("circular");
    addMenu_.set_valign(Gtk::Align::CENTER);

    filter_.set_placeholder_text(_("Filter"));
    setAccessibleName(filter_, _("Filter hosts and snippets"));
    filter_.set_hexpand(true);
    filter_.set_valign(Gtk::Align::CENTER);
    filter_.signal_changed().connect([this] {
        if (!updating_) model_->setFilter(filter_.get_text());
    });
    filter_.signal_activate().connect([this] { model_->submitFilter(); });
    auto keys = Gtk::EventControllerKey::create();
    // Seen before the text inside the entry gets the keys.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key == GDK_KEY_Escape) {
                model_->cancelFilter();
                return true;
            }
            const auto chord = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                               Gdk::ModifierType::ALT_MASK;
            if ((key != GDK_KEY_Down && key != GDK_KEY_KP_Down) ||
                (state & chord) != Gdk::ModifierType{})
                return false;
            // Down from the filter enters the list it narrows.
            focusList();
            return true;
        },
        false);
    filter_.add_controller(keys);

    bottomBar_.set_margin_start(10);
    bottomBar_.set_margin_end(10);
    bottomBar_.set_margin_top(6);
    bottomBar_.set_margin_bottom(6);
    bottomBar_.append(addMenu_);
    bottomBar_.append(filter_);
    append(bottomBar_);
}

void SidebarView::showTab() {
    const Updating updating(updating_);
    bool hosts = model_->uiState().sidebarTab() == SidebarTab::hosts;
    hostsTab_.set_active(hosts);
    snippetsTab_.set_active(!hosts);
    setAccessibleName(list_, hosts ? _("Hosts") : _("Snippets"));
}

void SidebarView::showFilter() {
    if (filter_.get_text().raw() == model_->filter()) return;
    const Updating updating(updating_);
    filter_.set_text(model_->filter());
}

void SidebarView::focusFilter(bool focus) {
    if (focus)
        filter_.grab_focus();
    else if (filterHasFocus())  // the entry's focus sits on its inner text widget
        get_root()->unset_focus();
}

void SidebarView::focusList() {
    // The keyboard on its way into the list (to the line after a deleted one) keeps its way.
    if (focusTick_) return;
    focusSoon([this] { return focusListNow(); });
}

void SidebarView::focusLine(unsigned line) {
    focusSoon([this, line] { return focusLineNow(line); });
}

void SidebarView::focusSoon(std::function<bool()> focus) {
    if (focusTick_) remove_tick_callback(std::exchange(focusTick_, 0));
    if (focus()) return;
    // A sidebar just shown, or a line just scrolled to, is not laid out yet: the keyboard goes
    // in with the next frame that draws it.
    focusTick_ = add_tick_callback(
        [this, focus = std::move(focus), frames = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
            constexpr int kFramesToWait = 10;
            if (!focus() && ++frames < kFramesToWait) return true;
            focusTick_ = 0;
            return false;
        });
}

// With only a message to show, the keyboard goes where the message points: to the filter
// that matched nothing, else to the + button.
bool SidebarView::focusListNow() {
    auto* focus = get_root() ? get_root()->get_focus() : nullptr;
    if (message_.get_visible()) {
        Gtk::Widget& target = model_->filter().empty() ? static_cast<Gtk::Widget&>(addMenu_)
                                                       : static_cast<Gtk::Widget&>(filter_);
        if (focus && (focus == &target || focus->is_ancestor(target))) return true;
        return target.get_mapped() && target.grab_focus();
    }
    if (focus && focus->is_ancestor(list_)) return true;
    auto line = model_->keyboardEntryLine();
    return line && focusLineNow(*line);
}

bool SidebarView::focusLineNow(unsigned line) {
    if (!list_.get_mapped()) return false;
    // The list moves to the line; the tab's earlier scroll position gives way.
    pendingScroll_.reset();
    gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", line);
    for (auto* row = list_.get_first_child(); row; row = row->get_next_sibling()) {
        auto* cell = dynamic_cast<SidebarListCell*>(row->get_first_child());
        if (cell && cell->position() == line) {
            cell->refresh();
            return cell->grab_focus();
        }
    }
    return false;
}

// ---- Editor sheets -----------------------------------------------------------------------

std::unique_ptr<EditorSheet> SidebarView::makeEditor(Gtk::Window& parent,
                                                     const SidebarModel::EditorRequest& request) {
    auto& context = model_->modelContext();
    switch (request.kind) {
        case SidebarModel::EditorKind::host:
            return HostEditorView::create(parent, context, model_->library().pendingDeletions(),
                                          request.host, model_->groups());
        case SidebarModel::EditorKind::group:
            return GroupEditorView::create(parent, context, *request.groupTask, model_->groups());
        case SidebarModel::EditorKind::snippet:
            return SnippetEditorView::create(parent, context, request.snippet);
        case SidebarModel::EditorKind::none:
            break;
    }
    return nullptr;
}

void SidebarView::presentPendingEditor() {
    if (editor_) return;
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    if (!parent || !get_mapped()) return;
    auto request = model_->pendingEditor();
    editor_ = makeEditor(*parent, request);
    if (!editor_) return;
    editorRequest_ = request;
    editorState_ = &model_->uiState();
    editorStateGone_ = editorState_->signal_destroyed().connect([this] { editorState_ = nullptr; });
    editor_->setOnClosed([this] { editorClosed(editorRequest_); });
    editor_->present();
}

void SidebarView::editorClosed(SidebarModel::EditorRequest request) {
    // The sheet is inside its own signal handler here.
    releaseWhenIdle(std::move(editor_));
    editorRequest_ = {};
    // The sheet may have outlived a switch to another tab: the request is withdrawn from the
    // tab that made it, if that tab is still there.
    if (editorState_) request.withdraw(*editorState_);
    editorStateGone_.disconnect();
    editorState_ = nullptr;
    presentPendingEditor();
}

}  // namespace quorvel
