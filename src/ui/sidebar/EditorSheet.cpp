/*
 * Builds the modal sheet's window, header bar and form grid, and sends every way out of it through
 * finish: Cancel, Escape and the close request. finish runs once. Confirm reaches the subclass's
 * confirm only while the button is sensitive. Subclasses add fields with addRow, each on the next
 * grid row.
 */
#include "ui/sidebar/EditorSheet.h"

#include <gtkmm/shortcutcontroller.h>
#include <pangomm/layout.h>

namespace quorvel {

EditorSheet::EditorSheet(Gtk::Window& parent, const Glib::ustring& title,
                         const Glib::ustring& confirmTitle, int widthPoints)
    : confirm_(confirmTitle) {
    set_title(title);
    set_transient_for(parent);
    set_modal(true);
    set_destroy_with_parent(true);
    set_resizable(false);
    // The width is fixed by both the default size and the size request, and the height is left to
    // the content; together with set_resizable(false) the sheet keeps this width.
    set_default_size(widthPoints, -1);
    set_size_request(widthPoints, -1);
    header_.set_show_title_buttons(false);
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->add_css_class("title");
    header_.set_title_widget(*heading);
    header_.pack_start(cancel_);
    header_.pack_end(confirm_);
    confirm_.add_css_class("suggested-action");
    set_titlebar(header_);
    form_.set_row_spacing(8);
    form_.set_column_spacing(12);
    form_.set_margin(16);
    set_child(form_);

    // As the default widget, the confirm button is what Return in a field activates.
    set_default_widget(confirm_);
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            finish();
            return true;
        })));
    add_controller(shortcuts);

    cancel_.signal_clicked().connect([this] { finish(); });
    confirm_.signal_clicked().connect([this] {
        // The subclass's confirm runs only while the button is enabled.
        if (confirm_.get_sensitive()) confirm();
    });
    // Connected before the default handler. Returning true stops the window from being closed the
    // usual way; finish hides it instead.
    signal_close_request().connect(
        [this] {
            finish();
            return true;
        },
        false);
}

void EditorSheet::addRow(const Glib::ustring& label, Gtk::Widget& field) {
    if (!label.empty()) {
        auto* title = Gtk::make_managed<Gtk::Label>(label);
        // Labels sit right-aligned in column 0 on the field's baseline; an empty label leaves
        // column 0 of that row blank.
        title->set_xalign(1);
        title->set_valign(Gtk::Align::BASELINE);
        form_.attach(*title, 0, rows_);
    }
    field.set_hexpand(true);
    form_.attach(field, 1, rows_);
    ++rows_;
}

void EditorSheet::fitLines(Gtk::ScrolledWindow& scroller, Gtk::TextView& view, int minLines,
                           int maxLines) {
    view.set_top_margin(4);
    view.set_bottom_margin(4);
    view.set_left_margin(4);
    view.set_right_margin(4);
    view.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    int width = 0;
    int lineHeight = 0;
    // "Xg" has both a tall letter and a descender, so its pixel height gives a full line; the
    // width is not used.
    view.create_pango_layout("Xg")->get_pixel_size(width, lineHeight);
    // With the 4-pixel margins this is 16. For a 17-pixel line, 2 to 4 lines gives a content
    // height of 50 to 84.
    int padding = view.get_top_margin() + view.get_bottom_margin() + 8;
    scroller.set_child(view);
    // Wrapping makes horizontal scrolling needless; the propagated natural height lets the field
    // grow with its text up to the maximum before it scrolls.
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller.set_propagate_natural_height(true);
    scroller.set_min_content_height(lineHeight * minLines + padding);
    scroller.set_max_content_height(lineHeight * maxLines + padding);
    scroller.set_has_frame(true);
}

void EditorSheet::finish() {
    // A close request that arrives after Cancel or Escape would otherwise report a second time.
    if (finished_) return;
    finished_ = true;
    set_visible(false);
    if (auto* parent = get_transient_for()) parent->activate_action("win.focus-terminal");
    if (onClosed_) onClosed_();
}

}  // namespace quorvel
