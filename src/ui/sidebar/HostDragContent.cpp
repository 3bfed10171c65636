/*
 * Carries a host's reference string in a boxed GType so that a drag holds it as a typed value. The
 * type is registered once, on first use. g_value_set_boxed copies the payload through copyPayload,
 * so the local payload in provider may go when the function returns; freePayload deletes each
 * copy.
 */
#include "ui/sidebar/HostDragContent.h"

#include <glibmm/value.h>

#include <string>

#include "core/sidebar/HostReference.h"
#include "core/store/SSHHost.h"

namespace quorvel {

namespace {

struct Payload {
    std::string json;
};

gpointer copyPayload(gpointer payload) { return new Payload(*static_cast<Payload*>(payload)); }
void freePayload(gpointer payload) { delete static_cast<Payload*>(payload); }

}  // namespace

GType HostDragContent::type() {
    // GType names allow no dots, so the drag type's identifier lives in HostReference.
    static const GType registered =
        g_boxed_type_register_static("QuorvelHostReference", copyPayload, freePayload);
    return registered;
}

Glib::RefPtr<Gdk::ContentProvider> HostDragContent::provider(const SSHHost& host) {
    Payload payload{HostReference::itemProvider(host)};
    Glib::ValueBase value;
    value.init(type());
    g_value_set_boxed(value.gobj(), &payload);
    return Gdk::ContentProvider::create(value);
}

Glib::RefPtr<Gtk::DropTarget> HostDragContent::makeDropTarget() {
    // Both move and copy are accepted.
    auto target = Gtk::DropTarget::create(type(), Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    return target;
}

}  // namespace quorvel
