/*
 * A widget that holds one child and adds a floor and a wanted size along one axis to the child's
 * own measurement. The child gets the pane's whole box. The child is unparented once, on destroy
 * or in the destructor, whichever comes first.
 */
#include "ui/layout/ElasticPane.h"

#include <algorithm>

namespace quorvel {

ElasticPane::ElasticPane(Gtk::Orientation axis, Gtk::Widget& child)
    : Glib::ObjectBase("QuorvelElasticPane"), axis_(axis), child_(&child) {
    child_->set_parent(*this);
    // A managed pane is finalised before its C++ destructor runs, and GTK wants the child
    // gone by then.
    signal_destroy().connect([this] { release(); });
}

ElasticPane::~ElasticPane() { release(); }

// Clearing child_ makes a second call do nothing.
void ElasticPane::release() {
    if (child_) child_->unparent();
    child_ = nullptr;
}

void ElasticPane::setSize(int floor, int wanted) {
    // An unchanged size queues no resize.
    if (floor == floor_ && wanted == wanted_) return;
    floor_ = floor;
    wanted_ = wanted;
    queue_resize();
}

Gtk::SizeRequestMode ElasticPane::get_request_mode_vfunc() const {
    return child_ ? child_->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ElasticPane::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (child_)
        child_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation != axis_) return;
    // The floor raises the minimum, and the natural size becomes wanted but never less than the
    // minimum. A child measuring 40/120 with floor 100 and wanted 300 gives 100/300; with wanted 0
    // it gives 100/100.
    minimum = std::max(minimum, floor_);
    natural = std::max(minimum, wanted_);
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void ElasticPane::size_allocate_vfunc(int width, int height, int baseline) {
    if (child_) child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace quorvel
