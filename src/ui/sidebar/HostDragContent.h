#pragma once

#include <gdkmm/contentprovider.h>
#include <glib-object.h>
#include <gtkmm/droptarget.h>

namespace quorvel {

class SSHHost;

// The toolkit side of a host drag. The payload is a value of a type registered in this
// process only: other programs are offered no format they could read, and drops between
// windows of this process match it.
class HostDragContent {
  public:
    // The registered type standing for "com.dravo.quorvel.host-reference".
    static GType type();
    // Starts a host drag: records the host as the dragged one and wraps its payload.
    static Glib::RefPtr<Gdk::ContentProvider> provider(const SSHHost& host);
    // A drop target that accepts host drags and nothing else.
    static Glib::RefPtr<Gtk::DropTarget> makeDropTarget();
};

}  // namespace quorvel
