#pragma once

#include <gtkmm/widget.h>

namespace quorvel {

// Holds one child and asks, along one axis, for a floor as the least it needs and for the
// size it wants as its natural size, so that a PaneFitLayout can give it anything between.
class ElasticPane : public Gtk::Widget {
  public:
    ElasticPane(Gtk::Orientation axis, Gtk::Widget& child);
    ~ElasticPane() override;
    ElasticPane(const ElasticPane&) = delete;
    ElasticPane& operator=(const ElasticPane&) = delete;

    void setSize(int floor, int wanted);
    int wanted() const { return wanted_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void release();

    Gtk::Orientation axis_;
    // Null once given back.
    Gtk::Widget* child_;
    int floor_ = 0;
    int wanted_ = 0;
};

}  // namespace quorvel
