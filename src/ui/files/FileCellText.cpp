#include "ui/files/FileCellText.h"

#include <gtkmm/snapshot.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace quorvel {

namespace {

// As short as an inscription of three characters may become.
constexpr int kMinimumCharacters = 3;

void initClass(void* klass, void*) {
    auto* widgetClass = static_cast<GtkWidgetClass*>(klass);
    // The theme's rules for labels apply, and assistive technologies read it as one.
    gtk_widget_class_set_css_name(widgetClass, "label");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_LABEL);
}

}  // namespace

FileCellText::FontLines::Size FileCellText::FontLines::of(
    const Glib::RefPtr<Pango::Context>& context) {
    const auto font = context->get_font_description();
    const double resolution = pango_cairo_context_get_resolution(context->gobj());
    for (const auto& known : known_)
        if (known.resolution == resolution && known.font == font) return known.size;
    const auto metrics = context->get_metrics(font);
    int height = metrics.get_height();
    if (height == 0) height = metrics.get_ascent() + metrics.get_descent();
    const Size size{PANGO_PIXELS_CEIL(height),
                    PANGO_PIXELS_CEIL(std::max(metrics.get_approximate_char_width(),
                                               metrics.get_approximate_digit_width()))};
    known_.push_back({font, resolution, size});
    return size;
}

FileCellText::FileCellText(std::shared_ptr<FontLines> lines)
    : Glib::ObjectBase("QuorvelFileCellText"),
      Glib::ExtraClassInit(initClass),
      lines_(std::move(lines)) {}

void FileCellText::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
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

Gtk::SizeRequestMode FileCellText::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FileCellText::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    const auto size = lines_->of(const_cast<FileCellText*>(this)->get_pango_context());
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL
                            ? kMinimumCharacters * size.characterWidth
                            : size.height;
    minimumBaseline = naturalBaseline = -1;
}

void FileCellText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (text_.empty()) return;
    auto layout = create_pango_layout(text_);
    layout->set_single_paragraph_mode(true);
    layout->set_ellipsize(ellipsize_);
    layout->set_width(get_width() * PANGO_SCALE);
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
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    const float xalign = rtl ? 1 - xalign_ : xalign_;
    // The layout's own width is the cell's; an end-aligned text sits against the end.
    layout->set_alignment(xalign > 0.5f ? Pango::Alignment::RIGHT : Pango::Alignment::LEFT);
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(gobj()), &color);
    graphene_point_t at{0, static_cast<float>(get_height() - height) / 2};
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &at);
    gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), &color);
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace quorvel
