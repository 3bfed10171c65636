/*
 * Loads builder layouts from the resource bundle compiled into the program and fetches named
 * objects from them. Each object is checked for presence and type, so a bad template throws a
 * logic_error at once.
 */
#include "ui/common/UiTemplate.h"

#include <stdexcept>

extern "C" void quorvel_ui_register_resource(void);

namespace quorvel {

namespace {
constexpr const char* kResourceFolder = "/com/dravo/quorvel/ui/";
}

Glib::RefPtr<Gtk::Builder> UiTemplate::load(const std::string& file) {
    // Registered on first use, so that views made outside the application (tests) find it too.
    static const bool registered = [] {
        // The static's initializer runs once, before the first builder is made from the bundle.
        quorvel_ui_register_resource();
        return true;
    }();
    (void)registered;
    // The file's path below src/ui is joined to the resource folder, so
    // "sidebar/HostEditorView.ui" is looked up inside it.
    return Gtk::Builder::create_from_resource(kResourceFolder + file);
}

GObject* UiTemplate::object(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, GType type) {
    GObject* found = gtk_builder_get_object(builder->gobj(), id);
    if (!found) throw std::logic_error(std::string("the ui template has no object named ") + id);
    // An instance type check, so an object of a subclass of type passes as well.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(found, type))
        throw std::logic_error(std::string("the ui template's ") + id + " is a " +
                               G_OBJECT_TYPE_NAME(found) + ", not a " + g_type_name(type));
    return found;
}

}  // namespace quorvel
