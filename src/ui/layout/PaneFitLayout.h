#pragma once

#include <gtkmm/layoutmanager.h>

#include <functional>
#include <vector>

namespace quorvel {

// Lays out a container's children along one axis: the first is the main content, the ones
// after it are panes at its end. A pane gets its natural size while the main content keeps
// its room; with less space the panes give way down to their minimum, the one nearest the
// main content first, so a pane on its own never makes the window grow. Only then does the
// main content give way.
class PaneFitLayout : public Gtk::LayoutManager {
  public:
    // mainRoom gives, at each layout, the size the main content keeps before a pane may grow.
    static Glib::RefPtr<PaneFitLayout> create(Gtk::Orientation axis, std::function<int()> mainRoom);

    // The most the widget could take along the axis of the nearest such layout around it: its
    // size now plus what its pane could still grow. Unlimited outside such a layout.
    static double roomFor(const Gtk::Widget& widget);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget& container) const override;
    void measure_vfunc(const Gtk::Widget& container, Gtk::Orientation orientation, int forSize,
                       int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void allocate_vfunc(const Gtk::Widget& container, int width, int height, int baseline) override;

  private:
    struct Child {
        const Gtk::Widget* widget;
        int minimum;
        int natural;
    };

    PaneFitLayout(Gtk::Orientation axis, std::function<int()> mainRoom);

    // The main content first (null while hidden), then the shown panes, measured along the
    // axis for the given size across it.
    std::vector<Child> children(const Gtk::Widget& container, int across) const;
    std::vector<int> sizes(const std::vector<Child>& children, int total) const;
    double roomWithin(const Gtk::Widget& container, const Gtk::Widget& pane) const;

    Gtk::Orientation axis_;
    std::function<int()> mainRoom_;
};

}  // namespace quorvel
