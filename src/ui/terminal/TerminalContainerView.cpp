/*
 * Lays out one session's terminal in an overlay: a scroller holding the terminal, a context menu,
 * and an upload pill and an ended-session card that are built on first need. The constructor
 * connects the session's signals and then shows the current state once. watchLayout ties the
 * session to mapping: each map starts the session, grants any focus request that came before the
 * terminal had a window, and follows frame-clock layout until the width is real. startAtSize is
 * the other way in: it works out the grid from a known container size and starts the session
 * placed. darkHandler_ links followAppearance to the destructor, which must remove the handler.
 */
#include "ui/terminal/TerminalContainerView.h"

#include <adwaita.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <utility>

#include "base/Translation.h"
#include "core/terminal/TerminalSession.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/StyleSheet.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContextMenu.h"

namespace quorvel {

namespace {

// Widths of 80 pixels or less count as not yet laid out. At 80 the layout watch keeps reporting,
// and at 81 it stops.
constexpr int kRealWidth = 80;

// The two background colours match TerminalColorScheme's light and dark backgrounds; for example,
// 0xfb/255 ≈ 0.984 and 0x14/255 ≈ 0.078. The dark class is switched by onDarkChanged.
constexpr const char* kStyles = R"css(
.quorvel-terminal-background { background-color: #fbfbfa; }
.quorvel-terminal-background.dark { background-color: #14161a; }
.quorvel-upload-pill { padding: 7px 14px; border-radius: 999px; }
.quorvel-ended-card { padding: 14px; border-radius: 14px; }
)css";

// Runs on the style manager's notify::dark and once directly from followAppearance with a null
// pspec. The pointer is the container upcast to Gtk::Widget.
void onDarkChanged(GObject* manager, GParamSpec*, gpointer widget) {
    auto* self = static_cast<Gtk::Widget*>(widget);
    if (adw_style_manager_get_dark(ADW_STYLE_MANAGER(manager)))
        self->add_css_class("dark");
    else
        self->remove_css_class("dark");
}

}  // namespace

TerminalContainerView::TerminalContainerView(TerminalSession& session)
    : session_(session),
      terminalView_(dynamic_cast<QuorvelTerminalView*>(&session_.terminalView())) {
    installStyleSheet(kStyles);
    add_css_class("quorvel-terminal-background");
    followAppearance();
    auto& terminal = terminalView_->widget();
    // startAtSize subtracts these margins to get the terminal's usable area, so changing them
    // changes the starting grid.
    terminal.set_margin_top(8);
    terminal.set_margin_start(12);
    terminal.set_margin_bottom(8);
    terminal.set_margin_end(4);
    // An overlay scrollbar over the scroll-back, as the desktop's terminals have.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(true);
    scroller_.set_child(terminal);
    // The terminal takes the keyboard, never the pane around it.
    scroller_.set_focusable(false);
    set_child(scroller_);
    // The menu's popover hangs from this container, while the right clicks are caught on the
    // terminal widget.
    contextMenu_ = std::make_unique<TerminalContextMenu>(terminal, *this);

    connections_.push_back(session_.signal_upload_status_changed().connect(
        sigc::mem_fun(*this, &TerminalContainerView::showUploadStatus)));
    connections_.push_back(session_.signal_exit_message_changed().connect(
        sigc::mem_fun(*this, &TerminalContainerView::showExitMessage)));
    // Before the terminal has a root, grab_focus cannot take effect. The request is kept in
    // focusPending_ and granted by the map handler in watchLayout.
    connections_.push_back(session_.signal_focus_requested().connect([this] {
        focusPending_ = !terminalView_->widget().get_root();
        if (!focusPending_) terminalView_->widget().grab_focus();
    }));
    connections_.push_back(session_.signal_alert_requested().connect(
        [this](const AlertText& text, const AlertCompletion& completion) {
            // With no window, the alert is presented with a null parent and a null application.
            // When returnCancels is set, the last button becomes the default.
            auto* root = dynamic_cast<Gtk::Window*>(get_root());
            AlertPresenter::present(root, root ? root->get_application() : nullptr, text,
                                    completion,
                                    text.returnCancels ? AlertDefault::last : AlertDefault::first);
        }));
    // The signals report only changes, so the state the session already has is shown once here.
    showUploadStatus();
    showExitMessage();
    watchLayout();
}

TerminalContainerView::~TerminalContainerView() {
    // The default style manager outlives this widget, so the handler connected in followAppearance
    // is removed to keep notify::dark from calling into a destroyed container.
    g_signal_handler_disconnect(adw_style_manager_get_default(), darkHandler_);
}

void TerminalContainerView::followAppearance() {
    darkHandler_ = g_signal_connect(adw_style_manager_get_default(), "notify::dark",
                                    G_CALLBACK(onDarkChanged), static_cast<Gtk::Widget*>(this));
    onDarkChanged(G_OBJECT(adw_style_manager_get_default()), nullptr,
                  static_cast<Gtk::Widget*>(this));
}

void TerminalContainerView::buildPill() {
    pillLabel_ = Gtk::make_managed<Gtk::Label>();
    pillLabel_->add_css_class("quorvel-upload-pill");
    pillLabel_->add_css_class("osd");
    pill_ = Gtk::make_managed<Gtk::Revealer>();
    pill_->set_child(*pillLabel_);
    pill_->set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    pill_->set_halign(Gtk::Align::CENTER);
    pill_->set_valign(Gtk::Align::START);
    pill_->set_margin_top(10);
    pill_->set_can_target(false);
    add_overlay(*pill_);
}

void TerminalContainerView::buildCard() {
    card_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    card_->add_css_class("quorvel-ended-card");
    card_->add_css_class("osd");
    cardLabel_ = Gtk::make_managed<Gtk::Label>();
    cardLabel_->set_valign(Gtk::Align::CENTER);
    auto* restart = Gtk::make_managed<Gtk::Button>(_("Restart Session"));
    restart->set_valign(Gtk::Align::CENTER);
    card_->append(*cardLabel_);
    card_->append(*restart);
    card_->set_halign(Gtk::Align::CENTER);
    restart->signal_clicked().connect([this] { session_.restart(); });
    add_overlay(*card_);
}

void TerminalContainerView::showUploadStatus() {
    const auto& status = session_.uploadStatus();
    // As long as nothing has been shown, the pill stays unbuilt. Once it is built, a missing
    // status only hides it.
    if (!pill_ && !status) return;
    if (!pill_) buildPill();
    if (status) pillLabel_->set_text(*status);
    pill_->set_reveal_child(status.has_value());
}

void TerminalContainerView::showExitMessage() {
    const auto& message = session_.exitMessage();
    if (!card_ && !message) return;
    if (!card_) buildCard();
    // value_or("") clears the label when the message goes away, before the card is hidden below.
    cardLabel_->set_text(message.value_or(""));
    // At the bottom, unless the last lines are there: then at the top, below the upload's
    // pill.
    constexpr int kCardMargin = 20;
    constexpr int kBelowPill = 56;
    // With the cursor in the lower half, the card moves to the top with a 56-pixel top margin.
    // Otherwise it sits at the bottom, 20 pixels up. With no message it falls back to the bottom
    // and is hidden.
    const bool atTop = message && terminalView_->cursorInLowerHalf();
    card_->set_valign(atTop ? Gtk::Align::START : Gtk::Align::END);
    card_->set_margin_top(atTop ? kBelowPill : 0);
    card_->set_margin_bottom(atTop ? 0 : kCardMargin);
    card_->set_visible(message.has_value());
}

// GTK 4 widgets have no size signal. From each mapping the container follows the frame
// clock's layout phase, after the window has allocated its children, until the terminal
// has a width the session can start in.
void TerminalContainerView::watchLayout() {
    auto& terminal = terminalView_->widget();
    // This runs on every map, and session_.start() is called each time.
    connections_.push_back(terminal.signal_map().connect([this] {
        // Asked for once the frame has taken the view, so that the first layout, before
        // the first paint, can already start the session.
        session_.start();
        if (std::exchange(focusPending_, false)) terminalView_->widget().grab_focus();
        auto clock = terminalView_->widget().get_frame_clock();
        // Returning here when a watch is already connected keeps repeated maps from stacking
        // layout handlers on the clock.
        if (!clock || layoutWatch_.connected()) return;
        // The true argument connects after the default handlers, so the width read by reportLayout
        // is the one just allocated.
        layoutWatch_ = clock->signal_layout().connect(
            [this] {
                reportLayout();
                if (terminalView_->widget().get_width() > kRealWidth) layoutWatch_.disconnect();
            },
            true);
        // Requesting the phase makes the handler run on the next frame even if nothing else queues
        // a layout.
        clock->request_phase(Gdk::FrameClock::Phase::LAYOUT);
    }));
    connections_.push_back(terminal.signal_unmap().connect([this] {
        // Unmapping stops the watch and reports the view unmapped with width 0. The next map
        // starts watching again.
        layoutWatch_.disconnect();
        session_.viewLayoutChanged(false, 0.0);
    }));
}

void TerminalContainerView::startAtSize(int width, int height) {
    // Once the session has started, the grid is left to the layout and the call does nothing.
    if (session_.started()) return;
    auto& terminal = terminalView_->widget();
    // VTE draws a pixel of padding on each side.
    constexpr int kTerminalPadding = 2;
    // Example: 800 × 600 minus margins and padding (12 + 4 + 2 across, 8 + 8 + 2 down) leaves 782
    // × 582. With 8 × 17 cells that gives 97 columns and 34 rows, because the casts truncate.
    width -= terminal.get_margin_start() + terminal.get_margin_end() + kTerminalPadding;
    height -= terminal.get_margin_top() + terminal.get_margin_bottom() + kTerminalPadding;
    auto [cellWidth, cellHeight] = terminalView_->cellSize();
    terminalView_->setGridSize(static_cast<int>(width / cellWidth),
                               static_cast<int>(height / cellHeight));
    // The grid is set first so that the placed start uses it.
    session_.startPlaced();
}

void TerminalContainerView::reportLayout() {
    auto& terminal = terminalView_->widget();

    // The int width is passed as the double the session takes. Together with the unmap report,
    // this keeps the session up to date with both the mapped state and the width.
    session_.viewLayoutChanged(terminal.get_mapped(), terminal.get_width());
}

}  // namespace quorvel
