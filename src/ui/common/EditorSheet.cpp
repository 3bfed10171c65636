/*
 * Gives an editor sheet built from a template its title and heading, its shortcuts, its button
 * handlers and a single close path. Cancel, Escape and the window's close request all end in
 * finish. finish hides the sheet, returns the keyboard to the parent's terminal and calls onClosed
 * only the first time. confirm is left to the subclass and runs only while the confirm button is
 * sensitive.
 */
#include "ui/common/EditorSheet.h"

#include <gtkmm/shortcutcontroller.h>
#include <pangomm/layout.h>

#include <vector>

#include "ui/common/AccessibleName.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {

namespace {

std::vector<Gtk::TextView*> descendantTextViews(Gtk::Widget& root) {
    std::vector<Gtk::TextView*> found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* view = dynamic_cast<Gtk::TextView*>(child)) found.push_back(view);
        // Searches every branch depth-first, including the children of text views it has already
        // found.
        auto deeper = descendantTextViews(*child);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

}  // namespace

EditorSheet::EditorSheet(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                         Gtk::Window& parent, const Glib::ustring& title,
                         const Glib::ustring& confirmTitle)
    : Gtk::Window(window),
      cancel_(UiTemplate::widget<Gtk::Button>(builder, "cancel")),
      confirm_(UiTemplate::widget<Gtk::Button>(builder, "confirm")) {
    set_title(title);
    set_transient_for(parent);
    UiTemplate::widget<Gtk::Label>(builder, "heading").set_label(title);
    nameUntitledGroupLists(*this, title);
    confirm_.set_label(confirmTitle);

    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            finish();
            return true;
        })));
    add_controller(shortcuts);
    // Ctrl+Return saves from every field, a multi-line one too, where Return starts a line.
    auto save = Gtk::ShortcutController::create();
    // In the capture phase the shortcut runs before a focused text view can insert a line for
    // Return.
    save->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter})
        save->add_shortcut(Gtk::Shortcut::create(
            Gtk::KeyvalTrigger::create(key, Gdk::ModifierType::CONTROL_MASK),
            Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                if (confirm_.get_sensitive()) confirm();
                return true;
            })));
    add_controller(save);
    // Tab goes on to the next field, as in every form, rather than into a command or a note:
    // a tab typed into a snippet's command would complete in the shell it is pasted into.
    for (auto* view : descendantTextViews(*this)) view->set_accepts_tab(false);

    cancel_.signal_clicked().connect([this] { finish(); });
    confirm_.signal_clicked().connect([this] {
        if (confirm_.get_sensitive()) confirm();
    });
    signal_close_request().connect(
        [this] {
            finish();
            // Returning true keeps the toolkit from closing the window itself; finish hides it
            // instead.
            return true;
        },
        false);
}

void EditorSheet::startIn(EntryRowField& field) { gtk_window_set_focus(gobj(), field.gobj()); }

void EditorSheet::fitLines(Gtk::ScrolledWindow& scroller, Gtk::TextView& view, int minLines,
                           int maxLines) {
    int width = 0;
    int lineHeight = 0;
    // Measures one line of the view's font using a tall letter and a descending one. With a 17
    // pixel line and no margins, 2 to 6 lines give heights of 42 to 110.
    view.create_pango_layout("Xg")->get_pixel_size(width, lineHeight);
    int padding = view.get_top_margin() + view.get_bottom_margin() + 8;
    scroller.set_min_content_height(lineHeight * minLines + padding);
    scroller.set_max_content_height(lineHeight * maxLines + padding);
}

void EditorSheet::finish() {
    // This guard keeps the hide, focus return and report to a single run.
    if (finished_) return;
    finished_ = true;
    set_visible(false);
    if (auto* parent = get_transient_for()) parent->activate_action("win.focus-terminal");
    if (onClosed_) onClosed_();
}

}  // namespace quorvel
