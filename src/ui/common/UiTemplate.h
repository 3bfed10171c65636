#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/widget.h>

#include <memory>
#include <string>
#include <utility>

namespace quorvel {

// The views' static layouts: GtkBuilder files beside their views, compiled into the program.
// A view made from one has a private constructor taking (the C object, the builder, its own
// arguments), befriends Gtk::Builder, and is made through create(). A named child that the
// file lacks, or of another type, throws at construction rather than leaving a null behind.
class UiTemplate {
  public:
    // The file's path below src/ui, as "sidebar/HostEditorView.ui".
    static Glib::RefPtr<Gtk::Builder> load(const std::string& file);

    // The object named id, of type (or derived from) type.
    static GObject* object(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, GType type);

    template <class Widget>
    static Widget& widget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id) {
        auto* found = object(builder, id, Widget::get_base_type());
        return *dynamic_cast<Widget*>(Glib::wrap(GTK_WIDGET(found)));
    }

    // The view whose template is file, from the file's object named "view". A window is the
    // caller's; any other widget is managed, for a parent to own.
    template <class View, class... Args>
    static auto create(const std::string& file, Args&&... args) {
        View* view = nullptr;
        {
            auto builder = load(file);
            object(builder, kViewID, View::get_base_type());
            view = Gtk::Builder::get_widget_derived<View>(builder, kViewID,
                                                          std::forward<Args>(args)...);
            if constexpr (!std::is_base_of_v<Gtk::Window, View>) g_object_ref(view->gobj());
        }
        if constexpr (std::is_base_of_v<Gtk::Window, View>) {
            return std::unique_ptr<View>(view);
        } else {
            // The builder held the only reference; the view now stands as a new widget
            // does, floating until a parent takes it.
            g_object_force_floating(G_OBJECT(view->gobj()));
            return Gtk::manage(view);
        }
    }

  private:
    static constexpr const char* kViewID = "view";
};

}  // namespace quorvel
