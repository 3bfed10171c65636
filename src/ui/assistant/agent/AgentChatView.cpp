/*
 * Shows one AgentSession as a chat: a header with a permission mode menu and Clear, then the
 * transcript or an empty state with suggestions, a Working… row, the input with Send and Stop, and
 * a usage footer. observe() ties the agent's signals to the show methods, and each of these
 * redraws its part from the agent's current state. The transcript is a virtual list of
 * TranscriptItems that point into the agent's transcript by index; after each layout,
 * parkRowsOutOfSight lets cells far from the view release their rows. A pending approval or output
 * release appears as a sheet over the window, but only while the view is mapped. Key handlers
 * steer Tab, Shift+Tab and Escape between the header, the transcript, the input and the terminal.
 */
#include "ui/assistant/agent/AgentChatView.h"

#include <gdkmm/frameclock.h>
#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/window.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/Translation.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/terminal/TerminalSession.h"
#include "ui/assistant/agent/AgentStyle.h"
#include "ui/assistant/agent/ApprovalSheet.h"
#include "ui/assistant/agent/OutputReleaseSheet.h"
#include "ui/assistant/agent/TranscriptRows.h"
#include "ui/assistant/agent/UsageFooterText.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/ReleaseWhenIdle.h"

namespace quorvel {

namespace {

// The words and symbol the header and menu show for one permission mode.
struct ModeLook {
    const char* title;
    const char* symbol;
    const char* description;
};

// autoRun breaks out to the final return, so it, and any value outside the cases listed, gets the
// "Auto-run everything" look.
ModeLook lookOf(AgentPermissionMode mode) {
    switch (mode) {
        case AgentPermissionMode::ask:
            return {_("Ask every time"), "hand.raised",
                    _("Every command waits for your approval.")};
        case AgentPermissionMode::autoReadOnly:
            return {_("Auto-run read-only"), "eye",
                    _("Inspecting the host runs freely. Writes, installs and sudo ask first.")};
        case AgentPermissionMode::autoRun:
            break;
    }
    return {_("Auto-run everything"), "bolt",
            _("The agent works unattended. Only catastrophic commands stop for approval.")};
}

// Makes an icon-only button. The image is hidden from screen readers and the button is named by
// title instead, so it is announced once, by name.
void symbolButton(Gtk::Button& button, const char* symbol, const char* title) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    setSymbol(*image, symbol);
    hideFromScreenReaders(*image);
    button.set_child(*image);
    setAccessibleName(button, title);
}

}  // namespace

AgentChatView::AgentChatView(std::shared_ptr<AgentSession> agent, std::string hostDescription)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      agent_(std::move(agent)),
      hostDescription_(std::move(hostDescription)) {
    installAgentStyle();
    add_css_class("background");
    buildHeader();
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    buildTranscript();
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    buildInput();
    append(footerSeparator_);
    append(footer_);
    observe();

    // Makes rows for the events the transcript already holds. Later events arrive through
    // signal_event_appended in observe().
    for (std::size_t i = 0; i < agent_->transcript().size(); ++i) addRow(i);
    showSuggestions();
    showRunning();
    showMode();
    showFooter();
    // The same show methods that the agent's signals trigger set the starting state of each part.
    showSendState();

    // Shown: the keyboard goes to the input, and a pending approval gets its sheet.
    signal_map().connect([this] {
        input_.grab_focus();
        syncSheet();
        syncReleaseSheet();
    });
    signal_unmap().connect([this] {
        // Closed on unmap. If the request is still pending, the syncs on the next map open the
        // sheet again.
        closeSheet(sheet_);
        closeSheet(releaseSheet_);
    });
}

AgentChatView::~AgentChatView() {
    // Ended first: hiding a sheet may still answer the agent.
    connections_.clear();
    if (sheet_) sheet_->set_visible(false);
    if (releaseSheet_) releaseSheet_->set_visible(false);
}

void AgentChatView::buildHeader() {
    header_.set_margin_start(12);
    header_.set_margin_end(12);
    header_.set_margin_top(7);
    header_.set_margin_bottom(7);
    setSymbol(agentSymbol_, "sparkles");
    hideFromScreenReaders(agentSymbol_);
    agentSymbol_.add_css_class("accent");
    agentTitle_.add_css_class("heading");
    // Translators: %1 names the host the agent works on.
    plainLabel(host_, compose(_("on %1"), {hostDescription_}), false);
    host_.add_css_class("dim-label");
    host_.set_single_line_mode(true);
    host_.set_ellipsize(Pango::EllipsizeMode::END);
    host_.set_hexpand(true);

    hideFromScreenReaders(modeSymbol_);
    modeLabel_.append(modeSymbol_);
    modeLabel_.append(modeTitle_);
    modeMenu_.set_child(modeLabel_);
    modeMenu_.set_has_frame(false);
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (auto mode : kAllAgentPermissionModes) {
        auto item = Gio::MenuItem::create(lookOf(mode).title, "");
        item->set_action_and_target("agent.mode",
                                    Glib::Variant<Glib::ustring>::create(std::string(id(mode))));
        section->append_item(item);
    }
    menu->append_section(_("Permissions"), section);
    modeMenu_.set_menu_model(menu);
    actions_ = Gio::SimpleActionGroup::create();
    // A radio action whose state starts at the agent's current mode. showMode keeps it matching
    // after that, so the menu marks the active mode.
    modeAction_ = Gio::SimpleAction::create_radio_string("mode", std::string(id(agent_->mode())));
    modeAction_->signal_activate().connect([this](const Glib::VariantBase& value) {
        auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        // A string that names no mode is ignored, and the mode stays as it is.
        if (auto mode = agentPermissionModeFromRawValue(text.raw())) agent_->setMode(*mode);
    });
    actions_->add_action(modeAction_);
    // The "agent" prefix is what the menu items' "agent.mode" targets resolve against.
    insert_action_group("agent", actions_);

    symbolButton(clear_, "trash", _("Clear"));
    clear_.set_has_frame(false);
    clear_.set_tooltip_text(_("Clear this conversation"));
    // The agent answers with signal_transcript_cleared, which removes the rows and brings back the
    // empty state.
    clear_.signal_clicked().connect([this] { agent_->clear(); });

    header_.append(agentSymbol_);
    header_.append(agentTitle_);
    header_.append(host_);
    header_.append(modeMenu_);
    header_.append(clear_);
    append(header_);
}

void AgentChatView::buildTranscript() {
    auto* intro = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* tell = Gtk::make_managed<Gtk::Label>();
    // A local tab has no host and no connection: the words say where its commands run.
    const auto session = agent_->session();
    // A missing session counts as remote, so the remote wording is shown.
    const bool local = session && session->kind().isLocal();
    plainLabel(*tell, local ? _("Tell the agent what you want done on this computer.")
                            : _("Tell the agent what you want done on this host."));
    tell->add_css_class("dim-label");
    auto* runs = Gtk::make_managed<Gtk::Label>();
    plainLabel(
        *runs,
        local ? _("It runs commands on this computer and shows you each one. Which of them wait "
                  "for your approval depends on the permission mode you choose.")
              : _("It runs commands over this session’s own connection and shows you each one. "
                  "Which of them wait for your approval depends on the permission mode you "
                  "choose."));
    runs->add_css_class("dim-label");
    runs->add_css_class("agent-tertiary");
    runs->add_css_class("callout");
    intro->append(*tell);
    intro->append(*runs);
    emptyState_.append(*intro);
    // suggestions_ starts empty; showSuggestions fills it each time the transcript is empty.
    emptyState_.append(suggestions_);

    emptyState_.set_margin(12);
    // emptyArea_ and scroller_ take turns: showSuggestions shows exactly one of them, depending on
    // whether the transcript is empty.
    emptyArea_.set_child(emptyState_);
    emptyArea_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    emptyArea_.set_vexpand(true);
    append(emptyArea_);

    buildList();
    scroller_.set_child(list_);
    // The list takes the keyboard, never the pane around it.
    scroller_.set_focusable(false);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    append(scroller_);

    spinner_.set_spinning(true);
    // "Working…" beside it says it.
    hideFromScreenReaders(spinner_);
    auto* working = Gtk::make_managed<Gtk::Label>(_("Working…"));
    working->add_css_class("dim-label");
    working->add_css_class("callout");
    running_.append(spinner_);
    running_.append(*working);
    running_.set_margin_start(12);
    running_.set_margin_end(12);
    running_.set_margin_bottom(10);
    append(running_);

    // The bottom stays in view as the transcript grows, unless the user scrolled up to read.
    auto adjustment = scroller_.get_vadjustment();
    adjustment->signal_value_changed().connect([this, adjustment] {
        stickToBottom_ =
            adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
    });
    // Fires when the upper bound or the page size changes, as it does when rows are added or grow.
    adjustment->signal_changed().connect([this] { keepBottomInView(); });

    // Caught before the texts inside see them: they would move an invisible caret instead.
    auto keys = Gtk::EventControllerKey::create();
    // CAPTURE runs the handler on the way down, before the focused row's text sees the key.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) { return onTranscriptKey(key, state); },
        false);
    scroller_.add_controller(keys);
}

// Page Up and Down and Ctrl+Home and End scroll the transcript. Tab leaves it for the input
// (from a message's text, by way of its Copy button) and Shift+Tab for the header, so the
// keyboard never walks the rows one by one.
bool AgentChatView::onTranscriptKey(guint key, Gdk::ModifierType state) {
    // Only Control, Shift and Alt count. Other modifiers, such as Caps Lock, do not stop a key
    // from matching.
    const auto modifiers = state & (Gdk::ModifierType::CONTROL_MASK |
                                    Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::ALT_MASK);
    const bool none = modifiers == Gdk::ModifierType{};
    const bool control = modifiers == Gdk::ModifierType::CONTROL_MASK;
    auto adjustment = scroller_.get_vadjustment();
    // The largest value the adjustment can take, the one that shows the end of the transcript.
    const double bottom = adjustment->get_upper() - adjustment->get_page_size();
    switch (key) {
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            if (!none) return false;
            adjustment->set_value(
                std::max(0.0, adjustment->get_value() - adjustment->get_page_increment()));
            return true;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            if (!none) return false;
            adjustment->set_value(
                std::min(bottom, adjustment->get_value() + adjustment->get_page_increment()));
            return true;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            if (!control) return false;
            adjustment->set_value(0);
            return true;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            if (!control) return false;
            adjustment->set_value(bottom);
            // Jumping to the end turns sticking back on, so that later output keeps the end in
            // view.
            stickToBottom_ = true;
            keepBottomInView();
            return true;
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
            if (!none) return false;
            // Tab from a message's text moves to that message's Copy button. From anywhere else in
            // the transcript, it goes to the input.
            if (auto* row = focusedMessage(); row && row->text().has_focus())
                row->copyButton().grab_focus();
            else
                input_.grab_focus();
            return true;
        case GDK_KEY_ISO_Left_Tab:
            if (modifiers != Gdk::ModifierType::SHIFT_MASK) return false;
            if (auto* row = focusedMessage(); row && row->copyButton().has_focus())
                row->text().grab_focus();
            else
                header_.child_focus(Gtk::DirectionType::TAB_BACKWARD);
            return true;
        default:
            return false;
    }
}

// Walks up from the window's focus widget to the nearest MessageRow. It returns null when the
// focus lies outside any message.
MessageRow* AgentChatView::focusedMessage() const {
    const auto* root = get_root();
    for (const Gtk::Widget* widget = root ? root->get_focus() : nullptr; widget;
         widget = widget->get_parent())
        if (const auto* row = dynamic_cast<const MessageRow*>(widget))
            return const_cast<MessageRow*>(row);
    return nullptr;
}

// The keyboard comes into the transcript at the lowest entry in view that takes it.
void AgentChatView::focusTranscript() {
    // The top edge of each row in view, in scroller coordinates, paired with the row.
    std::vector<std::pair<float, Gtk::Widget*>> inView;
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
        graphene_rect_t bounds;
        if (child->get_mapped() &&
            gtk_widget_compute_bounds(child->gobj(), GTK_WIDGET(scroller_.gobj()), &bounds) &&
            bounds.origin.y < scroller_.get_height() && bounds.origin.y + bounds.size.height > 0)
            inView.emplace_back(bounds.origin.y, child);
    }
    std::sort(inView.begin(), inView.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [y, row] : inView)
        if (row->child_focus(Gtk::DirectionType::TAB_BACKWARD)) return;
    // When no row in view takes the keyboard, the list itself gets it.
    list_.grab_focus();
}

// Rows measure themselves over several layouts (wrapped text), so the scroll waits for the
// layout to settle.
void AgentChatView::keepBottomInView() {
    // bottomPending_ folds several requests that arrive before the idle into one scroll.
    if (!stickToBottom_ || bottomPending_) return;
    bottomPending_ = true;
    Glib::signal_idle().connect_once(lifeline_.guard([this] {
        bottomPending_ = false;
        auto adjustment = scroller_.get_vadjustment();
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        stickToBottom_ = true;
    }),
                                     Glib::PRIORITY_LOW);
}

void AgentChatView::buildInput() {
    inputRow_.set_margin_start(12);
    inputRow_.set_margin_end(12);
    inputRow_.set_margin_top(8);
    inputRow_.set_margin_bottom(8);

    input_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    input_.add_css_class("agent-input");
    input_.set_accepts_tab(false);
    setAccessibleName(input_, _("Message to the agent"));
    int width = 0;
    int lineHeight = 0;
    // The pixel height of a sample with an ascender and a descender gives one line's height. If
    // that is 17, the field is at least 17 high and grows up to 17 × kInputMaxLines before it
    // scrolls.
    input_.create_pango_layout("Xg")->get_pixel_size(width, lineHeight);
    inputArea_.set_child(input_);
    inputArea_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    inputArea_.set_propagate_natural_height(true);
    inputArea_.set_min_content_height(lineHeight);
    inputArea_.set_max_content_height(lineHeight * kInputMaxLines);
    inputArea_.set_hexpand(true);
    inputArea_.set_valign(Gtk::Align::CENTER);
    plainLabel(placeholder_, compose(_("What should I do on %1?"), {hostDescription_}), false);
    placeholder_.add_css_class("dim-label");
    // The placeholder lets clicks pass through it to the text view underneath.
    placeholder_.set_can_target(false);
    placeholder_.set_valign(Gtk::Align::START);
    placeholder_.set_ellipsize(Pango::EllipsizeMode::END);
    inputArea_.set_focusable(false);
    inputOverlay_.set_child(inputArea_);
    inputOverlay_.add_overlay(placeholder_);
    inputOverlay_.set_hexpand(true);

    onReturn(input_, [this] {
        submit();
        return true;
    });
    // Escape in the field hands the keyboard back to the terminal.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key == GDK_KEY_ISO_Left_Tab && scroller_.get_visible() &&
                (state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK) {
                focusTranscript();
                return true;
            }
            if (key != GDK_KEY_Escape) return false;
            activate_action("win.focus-terminal");
            return true;
        },
        false);
    input_.add_controller(keys);
    // Every edit updates the placeholder and whether Send can be pressed.
    input_.get_buffer()->signal_changed().connect([this] { showSendState(); });

    symbolButton(send_, "arrow.up.circle.fill", _("Send"));
    send_.add_css_class("circular");
    send_.add_css_class("suggested-action");
    send_.set_valign(Gtk::Align::CENTER);
    // A click on Send or Stop leaves the keyboard in the field.
    send_.set_focus_on_click(false);
    send_.signal_clicked().connect([this] { submit(); });
    symbolButton(stop_, "stop.fill", _("Stop"));
    stop_.add_css_class("circular");
    stop_.set_valign(Gtk::Align::CENTER);
    stop_.set_tooltip_text(_("Stop the agent"));
    stop_.set_focus_on_click(false);
    stop_.signal_clicked().connect([this] { agent_->stop(); });

    inputRow_.append(inputOverlay_);
    inputRow_.append(send_);
    inputRow_.append(stop_);
    append(inputRow_);
}

void AgentChatView::observe() {
    auto& a = *agent_;
    // A new event gets its row, and the empty state is rechecked, since the first event replaces
    // it.
    connections_.push_back(a.signal_event_appended().connect([this](std::size_t index) {
        addRow(index);
        showSuggestions();
    }));
    connections_.push_back(a.signal_transcript_cleared().connect([this] {
        clearRows();
        showSuggestions();
    }));
    connections_.push_back(a.signal_is_running_changed().connect([this] { showRunning(); }));
    // Usage, rate limits and usage model all feed the same footer, so any one of them redraws it.
    for (auto* signal : {&a.signal_usage_changed(), &a.signal_rate_limits_changed(),
                         &a.signal_usage_model_changed()})
        connections_.push_back(signal->connect([this] { showFooter(); }));
    connections_.push_back(a.signal_pending_approval_changed().connect([this] { syncSheet(); }));
    connections_.push_back(
        a.signal_pending_release_changed().connect([this] { syncReleaseSheet(); }));
    connections_.push_back(a.signal_mode_changed().connect([this] { showMode(); }));
}

// Rows are made for the items in view only and handed from item to item as the list scrolls.
void AgentChatView::buildList() {
    items_ = Gio::ListStore<TranscriptItem>::create();
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect(
        [pool = std::make_shared<TranscriptRowPool>()](const Glib::RefPtr<Gtk::ListItem>& item) {
            item->set_selectable(false);
            item->set_activatable(false);
            item->set_child(*Gtk::make_managed<TranscriptCell>(pool));
        });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = dynamic_cast<TranscriptCell*>(item->get_child());
        auto row = std::dynamic_pointer_cast<TranscriptItem>(item->get_item());
        // The cell gets both the item and the whole transcript, since the item refers to its event
        // by index.
        if (cell && row) cell->bind(*row, agent_->transcript());
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* cell = dynamic_cast<TranscriptCell*>(item->get_child());
        auto row = std::dynamic_pointer_cast<TranscriptItem>(item->get_item());
        if (cell && row) cell->unbind(*row);
    });
    list_.set_model(Gtk::NoSelection::create(items_));
    list_.set_factory(factory);
    // Checked once the window has placed the rows: a row made then is laid out in the same frame.
    list_.signal_map().connect([this] {
        // afterLayout_ exists only while the list is mapped; unmap disconnects it.
        afterLayout_ =
            list_.get_frame_clock()->signal_layout().connect([this] { parkRowsOutOfSight(); });
    });
    list_.signal_unmap().connect([this] { afterLayout_.disconnect(); });
    list_.add_css_class("agent-transcript");
    list_.set_margin_top(12);
    // The bottom margin is reduced by the room that cells keep for their focus ring, so that the
    // visible gap stays at 12.
    list_.set_margin_bottom(12 - TranscriptCell::kFocusRingRoom);
    setAccessibleName(list_, _("Conversation"));
}

// The list keeps cells for far more entries than are in view, and shows only those in view.
// Cells further than a few entries from those let go of their rows, which are made again before
// they come into view. A row that holds the keyboard stays.
void AgentChatView::parkRowsOutOfSight() {
    // Rows are made after each layout, before the frame is drawn: a margin of two entries is
    // enough for scrolling, and each row kept beyond the view weighs 10 to 30 KiB.
    constexpr std::size_t kEntriesKept = 2;
    std::vector<Gtk::Widget*> rows;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
        if (child->get_mapped()) {
            if (!first) first = rows.size();
            last = rows.size();
        }
        rows.push_back(child);
    }
    if (!first) return;
    const auto* root = get_root();
    const Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    const auto frame = list_.get_frame_clock()->get_frame_counter();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto* cell = dynamic_cast<TranscriptCell*>(rows[index]->get_first_child());
        if (!cell) continue;
        // Written as index + kEntriesKept >= first rather than index >= first - kEntriesKept, so
        // that an unsigned value cannot wrap below zero. For example, with children 4 to 6 mapped,
        // cells 2 to 8 are kept and the rest are parked.
        if (index + kEntriesKept >= *first && index <= last + kEntriesKept)
            cell->unpark(frame);
        else if (!(focus && focus->is_ancestor(*cell)))
            cell->park(list_.get_width());
    }
}

void AgentChatView::addRow(std::size_t index) {
    // An index beyond the transcript is ignored.
    if (index >= agent_->transcript().size()) return;
    const auto& event = agent_->transcript()[index];
    // The item keeps the event's index, plus event.run, for the cell to bind against.
    items_->append(TranscriptItem::create(index, event.run));
}

void AgentChatView::clearRows() { items_->remove_all(); }

void AgentChatView::showSuggestions() {
    bool empty = agent_->transcript().empty();
    emptyArea_.set_visible(empty);
    emptyState_.set_visible(empty);
    // Clear can be pressed only when there is a conversation to clear.
    clear_.set_sensitive(!empty);
    scroller_.set_visible(!empty);
    if (!empty) return;
    while (auto* child = suggestions_.get_first_child()) suggestions_.remove(*child);
    for (const auto& text : agent_->suggestions()) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* star = Gtk::make_managed<Gtk::Image>();
        setSymbol(*star, "sparkle");
        hideFromScreenReaders(*star);
        star->add_css_class("accent");
        star->set_pixel_size(10);
        auto* label = Gtk::make_managed<Gtk::Label>();
        plainLabel(*label, text);
        label->set_hexpand(true);
        label->add_css_class("callout");
        content->append(*star);
        content->append(*label);
        content->set_margin_start(10);
        content->set_margin_end(10);
        content->set_margin_top(6);
        content->set_margin_bottom(6);
        button->set_child(*content);
        button->set_has_frame(false);
        button->add_css_class("agent-suggestion");
        // text is captured by value, so the button keeps its own copy of the suggestion.
        button->signal_clicked().connect([this, text] { send(text); });
        suggestions_.append(*button);
    }
}

// Lists only the Button children of the suggestions box, in display order.
std::vector<Gtk::Button*> AgentChatView::suggestionButtons() const {
    std::vector<Gtk::Button*> buttons;
    for (auto* child = suggestions_.get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = dynamic_cast<Gtk::Button*>(const_cast<Gtk::Widget*>(child)))
            buttons.push_back(button);
    return buttons;
}

void AgentChatView::showRunning() {
    bool running = agent_->isRunning();
    running_.set_visible(running);
    spinner_.set_spinning(running);
    // The field keeps the keyboard while the turn runs, so what is typed meanwhile waits there
    // for the next Send instead of reaching Stop.
    send_.set_visible(!running);
    stop_.set_visible(running);
}

void AgentChatView::showMode() {
    auto look = lookOf(agent_->mode());
    setSymbol(modeSymbol_, look.symbol);
    modeTitle_.set_text(look.title);
    modeMenu_.set_tooltip_text(look.description);
    setAccessibleName(modeMenu_, compose(_("Permissions: %1"), {look.title}));
    // Keeps the radio state matching the mode when the mode changes elsewhere than the menu.
    modeAction_->change_state(
        Glib::Variant<Glib::ustring>::create(std::string(id(agent_->mode()))));
}

void AgentChatView::showFooter() {
    // usageFooterShown decides. The footer and its separator show or hide together.
    bool shown = usageFooterShown(agent_->usage(), agent_->rateLimits());
    footerSeparator_.set_visible(shown);
    footer_.set_visible(shown);
    if (shown)
        footer_.show(UsageFooterText::make(agent_->usage(), agent_->estimatedCost(),
                                           agent_->rateLimits().tightestWindow()));
}

void AgentChatView::showSendState() {
    auto text = input_.get_buffer()->get_text().raw();
    placeholder_.set_visible(text.empty());
    // Blanks and tabs do not count; line breaks do.
    send_.set_sensitive(text.find_first_not_of(" \t") != std::string::npos);
}

void AgentChatView::submit() {
    // One turn at a time: the text stays for the next.
    if (agent_->isRunning()) return;
    std::string text = input_.get_buffer()->get_text().raw();
    // Emptying the buffer fires the buffer's changed handler, which shows the placeholder again
    // and disables Send.
    input_.get_buffer()->set_text("");
    send(text);
}

// What is sent, and what comes of it, shows at the end of the transcript, also when the user
// had scrolled up to read.
void AgentChatView::send(const std::string& text) {
    stickToBottom_ = true;
    agent_->send(text);
    keepBottomInView();
}

void AgentChatView::syncSheet() {
    const auto& pending = agent_->pendingApproval();
    // The same pending request keeps its open sheet.
    if (sheet_ && sheet_->request() == pending) return;
    closeSheet(sheet_);
    // Any other sheet is closed first. A new sheet opens only for a pending request while the view
    // is mapped, and map() catches up on one that arrived while unmapped.
    if (!pending || !get_mapped()) return;
    auto* frame = dynamic_cast<Gtk::Window*>(get_root());
    if (!frame) return;
    sheet_ = std::make_unique<ApprovalSheet>(*frame, pending);
    sheet_->present();
}

void AgentChatView::syncReleaseSheet() {
    const auto& pending = agent_->pendingRelease();
    if (releaseSheet_ && releaseSheet_->release() == pending) return;
    closeSheet(releaseSheet_);
    if (!pending || !get_mapped()) return;
    auto* frame = dynamic_cast<Gtk::Window*>(get_root());
    if (!frame) return;
    releaseSheet_ = std::make_unique<OutputReleaseSheet>(*frame, pending);
    releaseSheet_->present();
}

// The answer that ends the sheet may come from one of its own buttons, so the window is
// hidden now and destroyed once that handler has returned.
template <class Sheet>
void AgentChatView::closeSheet(std::unique_ptr<Sheet>& sheet) {
    if (!sheet) return;
    // Read before hiding, since a hidden window is no longer active.
    bool hadKeyboard = sheet->is_active();
    sheet->set_visible(false);
    // The sheet now belongs to the idle release, and the member is null.
    releaseWhenIdle(std::move(sheet));
    if (!get_mapped() || !hadKeyboard) return;
    // The frame takes the keyboard back from the closed sheet (a window manager would, but
    // not every session has one that does).
    if (auto* frame = dynamic_cast<Gtk::Window*>(get_root())) frame->present();
    // The keyboard goes back to the input, as it does when the view is shown.
    input_.grab_focus();
}

}  // namespace quorvel
