/*
 * Copies GLib's random UUID text into a std::string, then frees GLib's buffer.
 */
#include "core/util/RandomUUID.h"

#include <glib.h>

namespace quorvel {

std::string randomUUID() {
    gchar* text = g_uuid_string_random();
    std::string uuid(text);
    g_free(text);
    return uuid;
}

}  // namespace quorvel
