#include "ui/hosttools/HostInfoPopover.h"

#include "core/terminal/TerminalSession.h"
#include "ui/hosttools/HostInfoView.h"

namespace quorvel {

HostInfoPopover::HostInfoPopover(SessionSource selectedSession)
    : selectedSession_(std::move(selectedSession)) {
    set_position(Gtk::PositionType::BOTTOM);
    signal_show().connect(sigc::mem_fun(*this, &HostInfoPopover::opening));
    signal_closed().connect(sigc::mem_fun(*this, &HostInfoPopover::closed));
}

void HostInfoPopover::opening() {
    closed();
    // The button's tooltip would cover the panel's title for as long as the pointer rests on
    // the button, and keep the popover being placed again under it.
    if (auto* button = get_parent()) button->set_has_tooltip(false);
    TerminalSession* session = selectedSession_();
    if (!session) return;
    const std::string endpoint = session->endpointLabel();
    panel_ =
        HostInfoView::create(session->shortName(), endpoint.empty() ? _(kLocalSubtitle) : endpoint,
                             HostInfoRunner::of(*session));
    set_child(*panel_);
}

void HostInfoPopover::closed() {
    if (auto* button = get_parent(); button && !button->get_tooltip_text().empty())
        button->set_has_tooltip(true);
    if (!panel_) return;
    panel_ = nullptr;
    unset_child();
}

}  // namespace quorvel
