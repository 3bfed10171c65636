#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <string>

namespace quorvel {

// The top of an agent sheet: a large symbol in its tone beside the title and the host the
// question is about.
class SheetHeader : public Gtk::Box {
  public:
    SheetHeader();

    // tone is the symbol's style class ("accent", "warning", "error").
    void show(const std::string& symbol, const char* tone, const std::string& title,
              const std::string& host);

    const Gtk::Image& symbol() const { return symbol_; }
    const Gtk::Label& title() const { return title_; }

  private:
    Gtk::Image symbol_;
    Gtk::Box titles_{Gtk::Orientation::VERTICAL, 1};
    Gtk::Label title_;
    Gtk::Label host_;
};

// Text shown whole in a small framed area that scrolls: what a file holds, what a result
// would send.
void showTextPreview(Gtk::ScrolledWindow& area, Gtk::Label& label, const std::string& text,
                     int heightPoints);

}  // namespace quorvel
