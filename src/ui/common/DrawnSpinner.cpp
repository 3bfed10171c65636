/*
 * Draws the spinner turned by an angle taken from the clock, with a timer that queues a redraw
 * while it should turn; the style sheet switches off the toolkit's own animation for this class.
 * Whether turning_ is connected is the only record of whether it turns. follow checks this again
 * whenever spinning, mapping or unmapping changes.
 */
#include "ui/common/DrawnSpinner.h"

#include <glibmm/main.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <cmath>

#include "ui/common/StyleSheet.h"

namespace quorvel {

namespace {

// One turn a second, as the toolkit's spinner turns; 30 pictures of it are smooth enough.
constexpr double kTurnMicroseconds = 1'000'000;
constexpr unsigned kRedrawMilliseconds = 33;

constexpr const char* kStyle = R"(
spinner.drawn-spinner, spinner.drawn-spinner:checked { animation: none; }
)";

}  // namespace

DrawnSpinner::DrawnSpinner() : Glib::ObjectBase("QuorvelDrawnSpinner") {
    installStyleSheet(kStyle);
    add_css_class("drawn-spinner");
    property_spinning().signal_changed().connect([this] { follow(); });
    signal_map().connect([this] { follow(); });
    signal_unmap().connect([this] { follow(); });
}

void DrawnSpinner::follow() {
    // Those who turned animations off see it stand still, as the toolkit's spinner does.
    const bool turning = get_spinning() && get_mapped() &&
                         get_settings()->property_gtk_enable_animations().get_value();
    // An unchanged state makes no new timer, so repeated calls do not stack timeouts.
    if (turning == turning_.connected()) return;
    if (!turning) return turning_.disconnect();
    turning_ = Glib::signal_timeout().connect(
        [this] {
            queue_draw();
            return true;
        },
        kRedrawMilliseconds);
}

void DrawnSpinner::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!turning_.connected()) return Gtk::Spinner::snapshot_vfunc(snapshot);
    // This is the fraction of the current second: at 2,250,000 microseconds the turn is 0.25,
    // drawn as 90 degrees.
    const double turn = std::fmod(static_cast<double>(g_get_monotonic_time()), kTurnMicroseconds) /
                        kTurnMicroseconds;
    const float halfWidth = static_cast<float>(get_width()) / 2;
    const float halfHeight = static_cast<float>(get_height()) / 2;
    const graphene_point_t centre{halfWidth, halfHeight};
    const graphene_point_t back{-halfWidth, -halfHeight};
    snapshot->save();
    // Moving to the centre, rotating and moving back turns the picture about its middle rather
    // than its top-left corner.
    gtk_snapshot_translate(snapshot->gobj(), &centre);
    snapshot->rotate(static_cast<float>(turn * 360));
    gtk_snapshot_translate(snapshot->gobj(), &back);
    Gtk::Spinner::snapshot_vfunc(snapshot);
    snapshot->restore();
}

}  // namespace quorvel
