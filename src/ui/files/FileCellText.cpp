/*
 * Draws one line of text, with a themed icon before it in cells made with room for one, straight
 * into a snapshot instead of through child widgets. Its size comes only from font metrics: a
 * FontLines cache shared by a table's cells maps each font and resolution to a line height and
 * character width, so a change of text never changes the cell's size. Each setter stores the value
 * and queues a redraw. snapshot_vfunc builds a new Pango layout as wide as the cell, so cutting
 * the text short follows whatever width the table gives. Under right-to-left direction the icon
 * moves to the far edge and the alignment flips.
 */
#include "ui/files/FileCellText.h"

#include <gtkmm/snapshot.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace quorvel {

namespace {

// As short as an inscription of three characters may become.
constexpr int kMinimumCharacters = 3;
// In pixels; both measure_vfunc and drawIcon use these, so the room reserved for the icon is the
// room it is drawn in.
constexpr int kIconSize = 16;
constexpr int kIconSpacing = 5;

// Runs once, when the type's class is set up through ExtraClassInit.
void initClass(void* klass, void*) {
    auto* widgetClass = static_cast<GtkWidgetClass*>(klass);
    // The theme's rules for labels apply, and assistive technologies read it as one.
    gtk_widget_class_set_css_name(widgetClass, "label");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_LABEL);
}

}  // namespace

// Searches the few fonts seen so far; only a miss asks Pango for metrics, and the answer is kept.
// Resolution is part of the key because one font description covers different pixel sizes at
// different resolutions.
FileCellText::FontLines::Size FileCellText::FontLines::of(
    const Glib::RefPtr<Pango::Context>& context) {
    const auto font = context->get_font_description();
    const double resolution = pango_cairo_context_get_resolution(context->gobj());
    for (const auto& known : known_)
        if (known.resolution == resolution && known.font == font) return known.size;
    const auto metrics = context->get_metrics(font);
    int height = metrics.get_height();
    // When the metrics give no line height, ascent plus descent stands in.
    if (height == 0) height = metrics.get_ascent() + metrics.get_descent();
    // Pango units rounded up to whole pixels. The wider of the average letter and the average
    // digit is taken, so three of either fit: widths of 7.2 and 8.0 px give 8.
    const Size size{PANGO_PIXELS_CEIL(height),
                    PANGO_PIXELS_CEIL(std::max(metrics.get_approximate_char_width(),
                                               metrics.get_approximate_digit_width()))};
    known_.push_back({font, resolution, size});
    return size;
}

FileCellText::FileCellText(std::shared_ptr<FontLines> lines, Icon icon)
    : Glib::ObjectBase("QuorvelFileCellText"),
      Glib::ExtraClassInit(initClass),
      lines_(std::move(lines)),
      iconRoom_(icon == Icon::leading) {}

void FileCellText::setIcon(const Glib::RefPtr<Gio::Icon>& icon) {
    // RefPtr equality compares the pointed-to object, so setting the same icon object again skips
    // the redraw.
    if (icon == icon_) return;
    icon_ = icon;
    queue_draw();
}

void FileCellText::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    // The text is painted rather than held by a label, so the accessible name is kept in step
    // here.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   text_.c_str(), -1);
    queue_draw();
}

void FileCellText::setEllipsize(Pango::EllipsizeMode mode) {
    if (mode == ellipsize_) return;
    ellipsize_ = mode;
    queue_draw();
}

void FileCellText::setXAlign(float xalign) {
    xalign_ = xalign;
    queue_draw();
}

// Width never depends on height or the other way round, so measure_vfunc ignores forSize.
Gtk::SizeRequestMode FileCellText::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FileCellText::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    // get_pango_context is not const in gtkmm, hence the cast.
    const auto size = lines_->of(const_cast<FileCellText*>(this)->get_pango_context());
    const bool across = orientation == Gtk::Orientation::HORIZONTAL;
    // With characterWidth 8 and room for an icon, the minimum width is 3 * 8 + 16 + 5 = 45 px, and
    // the height is the larger of the line height and 16. Natural equals minimum, so any extra
    // width comes from the table, not from the text.
    if (across)
        minimum =
            kMinimumCharacters * size.characterWidth + (iconRoom_ ? kIconSize + kIconSpacing : 0);
    else
        minimum = iconRoom_ ? std::max(size.height, kIconSize) : size.height;
    natural = minimum;
    // -1 means the cell reports no baseline.
    minimumBaseline = naturalBaseline = -1;
}

// As an image would draw it: a symbolic icon takes the text's colour.
void FileCellText::drawIcon(GtkSnapshot* snapshot, bool rtl, const GdkRGBA& color) {
    // Looked up at the widget's scale factor so the icon is sharp on scaled displays; the returned
    // paintable is released at the end.
    GtkIconPaintable* paintable = gtk_icon_theme_lookup_by_gicon(
        gtk_icon_theme_get_for_display(get_display()->gobj()), icon_->gobj(), kIconSize,
        get_scale_factor(), rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR, GtkIconLookupFlags{});
    if (!paintable) return;
    // Foreground, then the toolkit's own error, warning and success colours.
    const GdkRGBA colors[] = {color,
                              {0.8f, 0.0f, 0.0f, 1.0f},
                              {0.9607843f, 0.4745098f, 0.0f, 1.0f},
                              {0.3058824f, 0.6039216f, 0.0235294f, 1.0f}};
    // Centred vertically; under right-to-left it sits against the right edge.
    graphene_point_t at{rtl ? static_cast<float>(get_width() - kIconSize) : 0.0f,
                        static_cast<float>(get_height() - kIconSize) / 2};
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &at);
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, kIconSize,
                                             kIconSize, colors, G_N_ELEMENTS(colors));
    gtk_snapshot_restore(snapshot);
    g_object_unref(paintable);
}

void FileCellText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    GdkRGBA color;
    // One colour, from the "label" CSS node, serves both the icon and the text.
    gtk_style_context_get_color(gtk_widget_get_style_context(gobj()), &color);
    if (icon_) drawIcon(snapshot->gobj(), rtl, color);
    if (text_.empty()) return;
    const int textStart = iconRoom_ ? kIconSize + kIconSpacing : 0;
    // Clamped so a cell narrower than the icon room gets a zero-width layout rather than a
    // negative one.
    const int textWidth = std::max(0, get_width() - textStart);
    auto layout = create_pango_layout(text_);
    layout->set_single_paragraph_mode(true);
    layout->set_ellipsize(ellipsize_);
    layout->set_width(textWidth * PANGO_SCALE);
    // The layout is as wide as the cell's room; an end-aligned text sits against its end.
    const float xalign = rtl ? 1 - xalign_ : xalign_;
    // Only two alignments: an xalign above 0.5 goes right, anything else, 0.5 included, goes left.
    layout->set_alignment(xalign > 0.5f ? Pango::Alignment::RIGHT : Pango::Alignment::LEFT);
    // Digits of equal width, as the theme's numeric labels have them.
    if (has_css_class("numeric")) {
        Pango::AttrList attributes;
        auto features = Pango::Attribute::create_attr_font_features("tnum=1");
        attributes.insert(features);
        layout->set_attributes(attributes);
    }
    int width = 0;
    int height = 0;
    layout->get_pixel_size(width, height);
    // The layout's pixel height is centred in the cell. Under left-to-right, x starts after the
    // icon room; under right-to-left it starts at 0, because the icon is on the right.
    graphene_point_t at{static_cast<float>(rtl ? 0 : textStart),
                        static_cast<float>(get_height() - height) / 2};
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &at);
    gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), &color);
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace quorvel
