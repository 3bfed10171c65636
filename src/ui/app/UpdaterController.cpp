#include "ui/app/UpdaterController.h"

#include <adwaita.h>
#include <gtkmm/window.h>

#include "base/Translation.h"

namespace quorvel {

void UpdaterController::checkForUpdates(Gtk::Window* parent) {
    GtkWidget* dialog = adw_message_dialog_new(
        parent ? parent->gobj() : nullptr, _("Updates Come from Your Package Manager"),
        _("Quorvel is installed and updated by your system’s package manager. Use it to "
          "check for a newer version."));
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", _("OK"));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quorvel
