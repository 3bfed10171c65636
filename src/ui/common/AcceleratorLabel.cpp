/*
 * Turns GTK accelerator strings into the labels GTK prints for them, either from a given string or
 * from the first accelerator the default application maps to an action.
 */
#include "ui/common/AcceleratorLabel.h"

#include <gtk/gtk.h>

namespace quorvel {

std::string acceleratorLabel(const std::string& accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    // Unparsable input gives empty.
    if (!gtk_accelerator_parse(accelerator.c_str(), &key, &mods)) return {};
    char* label = gtk_accelerator_get_label(key, mods);
    std::string result = label ? label : "";
    g_free(label);
    return result;
}

std::string actionAcceleratorLabel(const std::string& action) {
    auto* application = GTK_APPLICATION(g_application_get_default());
    // With no default application, there are no accelerators to look up.
    if (!application) return {};
    char** accelerators = gtk_application_get_accels_for_action(application, action.c_str());
    std::string result = accelerators && accelerators[0] ? acceleratorLabel(accelerators[0]) : "";
    g_strfreev(accelerators);
    return result;
}

}  // namespace quorvel
