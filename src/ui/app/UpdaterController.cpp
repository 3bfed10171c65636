#include "ui/app/UpdaterController.h"

#include <adwaita.h>
#include <gtkmm/window.h>

namespace quorvel {

void UpdaterController::checkForUpdates(Gtk::Window* parent) {
    GtkWidget* dialog = adw_message_dialog_new(
        parent ? parent->gobj() : nullptr, "Updates Come from Your Package Manager",
        "Quorvel is installed and updated by your system’s package manager. Use it to "
        "check for a newer version.");
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quorvel
