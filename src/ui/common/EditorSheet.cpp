#include "ui/common/EditorSheet.h"

#include <adwaita.h>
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
    form_.set_margin(16);
    rows_ = adw_preferences_group_new();
    form_.append(*Glib::wrap(rows_));
    set_child(form_);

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
        if (confirm_.get_sensitive()) confirm();
    });
    signal_close_request().connect(
        [this] {
            finish();
            return true;
        },
        false);
}

void EditorSheet::startIn(EntryRowField& field) { gtk_window_set_focus(gobj(), field.gobj()); }

void EditorSheet::addField(EntryRowField& field) {
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(rows_), GTK_WIDGET(field.widget().gobj()));
}

void EditorSheet::addControlRow(const Glib::ustring& title, Gtk::Widget& control) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    control.set_valign(Gtk::Align::CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), GTK_WIDGET(control.gobj()));
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), GTK_WIDGET(control.gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(rows_), row);
}

void EditorSheet::addBlock(const Glib::ustring& label, Gtk::Widget& block) {
    if (!label.empty()) {
        auto* heading = Gtk::make_managed<Gtk::Label>(label);
        heading->set_xalign(0);
        heading->add_css_class("heading");
        heading->set_margin_top(4);
        form_.append(*heading);
    }
    form_.append(block);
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
    view.create_pango_layout("Xg")->get_pixel_size(width, lineHeight);
    int padding = view.get_top_margin() + view.get_bottom_margin() + 8;
    scroller.set_child(view);
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller.set_propagate_natural_height(true);
    scroller.set_min_content_height(lineHeight * minLines + padding);
    scroller.set_max_content_height(lineHeight * maxLines + padding);
    scroller.set_has_frame(true);
}

void EditorSheet::finish() {
    if (finished_) return;
    finished_ = true;
    set_visible(false);
    if (auto* parent = get_transient_for()) parent->activate_action("win.focus-terminal");
    if (onClosed_) onClosed_();
}

}  // namespace quorvel
