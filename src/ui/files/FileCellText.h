#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// One line of text in a file table's cell, cut short at one end when it does not fit. The
// table keeps a couple of hundred rows; unlike a label, such a cell's size does not depend
// on its text, and the font's line height is worked out once per font for all the cells
// that share a FontLines (a label or an inscription works it out again for every cell).
class FileCellText : public Glib::ExtraClassInit, public Gtk::Widget {
  public:
    // The size of a line in each font the cells use, shared by a table's cells.
    class FontLines {
      public:
        struct Size {
            int height = 0;
            int characterWidth = 0;
        };
        Size of(const Glib::RefPtr<Pango::Context>& context);

      private:
        struct Known {
            Pango::FontDescription font;
            double resolution;
            Size size;
        };
        // A table uses two or three fonts.
        std::vector<Known> known_;
    };

    explicit FileCellText(std::shared_ptr<FontLines> lines);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    Pango::EllipsizeMode ellipsize() const { return ellipsize_; }
    void setEllipsize(Pango::EllipsizeMode mode);
    // 0 puts the text at the start, 1 at the end.
    void setXAlign(float xalign);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    std::shared_ptr<FontLines> lines_;
    std::string text_;
    Pango::EllipsizeMode ellipsize_ = Pango::EllipsizeMode::END;
    float xalign_ = 0;
};

}  // namespace quorvel
