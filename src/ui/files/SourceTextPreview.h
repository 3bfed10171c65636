#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <string>

namespace quorvel {

// Read-only text with syntax colours for the language its name and type suggest, in the
// colours of the light or dark style as that changes.
class SourceTextPreview : public Gtk::ScrolledWindow {
  public:
    SourceTextPreview(const std::string& text, const std::string& fileName,
                      const std::string& contentType);

    Gtk::TextView& view() { return *view_; }

  private:
    Gtk::TextView* view_;  // owned by the scrolled window
};

}  // namespace quorvel
