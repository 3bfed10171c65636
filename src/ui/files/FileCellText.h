#pragma once

#include <giomm/icon.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// One line of text in a file table's cell, cut short at one end when it does not fit, after
// an icon where the cell has room for one. The table keeps a couple of hundred rows; unlike
// a label, such a cell's size does not depend on its text, the font's line height is worked
// out once per font for all the cells that share a FontLines (a label or an inscription works
// it out again for every cell), and the icon is drawn by the cell itself rather than by two
// more widgets.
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

    enum class Icon { none, leading };

    FileCellText(std::shared_ptr<FontLines> lines, Icon icon);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    Pango::EllipsizeMode ellipsize() const { return ellipsize_; }
    void setEllipsize(Pango::EllipsizeMode mode);
    // 0 puts the text at the start, 1 at the end.
    void setXAlign(float xalign);
    const Glib::RefPtr<Gio::Icon>& icon() const { return icon_; }
    // In a cell made with room for an icon.
    void setIcon(const Glib::RefPtr<Gio::Icon>& icon);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void drawIcon(GtkSnapshot* snapshot, bool rtl, const GdkRGBA& color);

    std::shared_ptr<FontLines> lines_;
    bool iconRoom_ = false;
    Glib::RefPtr<Gio::Icon> icon_;
    std::string text_;
    Pango::EllipsizeMode ellipsize_ = Pango::EllipsizeMode::END;
    float xalign_ = 0;
};

}  // namespace quorvel
