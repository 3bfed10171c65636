/*
 * A layout manager that lines children up along one axis. The first child is the main content and
 * the rest are panes. The main content keeps at least its minimum or mainRoom(), and each pane
 * gets its minimum. Spare room grows the panes toward their natural sizes, last pane first, and
 * the main content takes what remains. roomFor lets a widget inside a pane ask how large it could
 * grow.
 */
#include "ui/layout/PaneFitLayout.h"

#include <gtkmm/widget.h>

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

Gtk::Orientation across(Gtk::Orientation axis) {
    return axis == Gtk::Orientation::VERTICAL ? Gtk::Orientation::HORIZONTAL
                                              : Gtk::Orientation::VERTICAL;
}

int sizeAlong(const Gtk::Widget& widget, Gtk::Orientation axis) {
    return axis == Gtk::Orientation::VERTICAL ? widget.get_height() : widget.get_width();
}

}  // namespace

Glib::RefPtr<PaneFitLayout> PaneFitLayout::create(Gtk::Orientation axis,
                                                  std::function<int()> mainRoom) {
    return Glib::make_refptr_for_instance(new PaneFitLayout(axis, std::move(mainRoom)));
}

PaneFitLayout::PaneFitLayout(Gtk::Orientation axis, std::function<int()> mainRoom)
    : Glib::ObjectBase("QuorvelPaneFitLayout"), axis_(axis), mainRoom_(std::move(mainRoom)) {}

// Walks up from widget to the nearest ancestor that is a non-first child of a PaneFitLayout
// container, continuing past main-content ancestors. The answer is the widget's current size plus
// the room that pane could gain. With no such ancestor the answer is infinity.
double PaneFitLayout::roomFor(const Gtk::Widget& widget) {
    for (const Gtk::Widget* pane = &widget; const Gtk::Widget* container = pane->get_parent();
         pane = container) {
        auto layout =
            std::dynamic_pointer_cast<const PaneFitLayout>(container->get_layout_manager());
        if (!layout || pane == container->get_first_child()) continue;
        const double growth =
            layout->roomWithin(*container, *pane) - sizeAlong(*pane, layout->axis_);
        return sizeAlong(widget, layout->axis_) + growth;
    }
    return std::numeric_limits<double>::infinity();
}

double PaneFitLayout::roomWithin(const Gtk::Widget& container, const Gtk::Widget& pane) const {
    // Lays the container out again, with the pane's natural size made endless so it takes all
    // spare room. A pane that is not laid out returns its current size.
    auto laidOut = children(container, sizeAlong(container, across(axis_)));
    auto it = std::find_if(laidOut.begin(), laidOut.end(),
                           [&](const Child& child) { return child.widget == &pane; });
    if (it == laidOut.end()) return sizeAlong(pane, axis_);
    // The room a pane that wanted without end would get.
    it->natural = std::numeric_limits<int>::max();
    return sizes(laidOut, sizeAlong(container, axis_))[it - laidOut.begin()];
}

std::vector<PaneFitLayout::Child> PaneFitLayout::children(const Gtk::Widget& container,
                                                          int across) const {
    std::vector<Child> result;
    for (const Gtk::Widget* child = container.get_first_child(); child;
         child = child->get_next_sibling()) {
        if (!child->should_layout()) {
            // A hidden first child leaves a null placeholder, so index 0 is still the main slot;
            // later hidden children are skipped.
            if (result.empty()) result.push_back({nullptr, 0, 0});
            continue;
        }
        int minimum = 0;
        int natural = 0;
        int baseline = -1;
        child->measure(axis_, across, minimum, natural, baseline, baseline);
        result.push_back({child, minimum, natural});
    }
    return result;
}

// Example: total 1000, main minimum 200 with mainRoom 500, panes at minimum/natural 100/300 and
// 150/150. The panes' minimum is 250 and spare is 250. The last pane stays at 150, and the first
// grows by 200 to 300. The main content gets 1000−450 = 550.
std::vector<int> PaneFitLayout::sizes(const std::vector<Child>& children, int total) const {
    std::vector<int> result(children.size(), 0);
    if (children.empty()) return result;
    int panesMinimum = 0;
    for (auto it = children.begin() + 1; it != children.end(); ++it) panesMinimum += it->minimum;
    // A placeholder main slot reserves nothing.
    const int mainKeeps =
        children.front().widget ? std::max(children.front().minimum, mainRoom_()) : 0;
    int spare = std::max(total - mainKeeps - panesMinimum, 0);
    int panes = 0;
    // The pane at the far end grows first: it is the one that comes and goes at the edge, so
    // the one beside the main content gives way before it.
    for (std::size_t i = children.size() - 1; i >= 1; --i) {
        const int wish = std::max(children[i].natural - children[i].minimum, 0);
        const int grown = std::min(wish, spare);
        spare -= grown;
        result[i] = children[i].minimum + grown;
        panes += result[i];
    }
    // The main content can end below mainKeeps when panes' minimums leave less, but never below 0.
    result.front() = std::max(total - panes, 0);
    return result;
}

// The first laid-out child that does not have a constant size decides the mode.
Gtk::SizeRequestMode PaneFitLayout::get_request_mode_vfunc(const Gtk::Widget& container) const {
    for (const Gtk::Widget* child = container.get_first_child(); child;
         child = child->get_next_sibling())
        if (child->should_layout() &&
            child->get_request_mode() != Gtk::SizeRequestMode::CONSTANT_SIZE)
            return child->get_request_mode();
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PaneFitLayout::measure_vfunc(const Gtk::Widget& container, Gtk::Orientation orientation,
                                  int forSize, int& minimum, int& natural, int& minimumBaseline,
                                  int& naturalBaseline) const {
    minimum = 0;
    natural = 0;
    minimumBaseline = -1;
    naturalBaseline = -1;
    // Along the axis the children stand in a row, so their sizes add up.
    if (orientation == axis_) {
        for (const auto& child : children(container, forSize)) {
            minimum += child.minimum;
            natural += child.natural;
        }
        return;
    }
    // Across the axis each child is measured at the size it would be given along it.
    auto laidOut = children(container, -1);
    // With no size given along the axis (-1), each child is measured without constraint.
    auto given = forSize < 0 ? std::vector<int>(laidOut.size(), -1) : sizes(laidOut, forSize);
    for (std::size_t i = 0; i < laidOut.size(); ++i) {
        if (!laidOut[i].widget) continue;
        int childMinimum = 0;
        int childNatural = 0;
        int baseline = -1;
        laidOut[i].widget->measure(orientation, given[i], childMinimum, childNatural, baseline,
                                   baseline);
        minimum = std::max(minimum, childMinimum);
        natural = std::max(natural, childNatural);
    }
}

// Children are stacked from 0 in order, each spanning the full cross size. The placeholder is
// skipped and moves the offset by nothing.
void PaneFitLayout::allocate_vfunc(const Gtk::Widget& container, int width, int height, int) {
    const bool vertical = axis_ == Gtk::Orientation::VERTICAL;
    auto laidOut = children(container, vertical ? width : height);
    auto given = sizes(laidOut, vertical ? height : width);
    int at = 0;
    for (std::size_t i = 0; i < laidOut.size(); ++i) {
        if (!laidOut[i].widget) continue;
        Gtk::Allocation allocation = vertical ? Gtk::Allocation(0, at, width, given[i])
                                              : Gtk::Allocation(at, 0, given[i], height);
        // GTK hands the container over as const, yet placing its children is this call's work.
        const_cast<Gtk::Widget*>(laidOut[i].widget)->size_allocate(allocation, -1);
        at += given[i];
    }
}

}  // namespace quorvel
