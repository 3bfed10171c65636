/*
 * Asks the file manager on the session bus to show the given items selected. When no session bus
 * is reached, or the call fails, it instead opens the first item's parent folder with the default
 * handler. The call is asynchronous: the folder's URI is copied to the heap and handed to the
 * reply callback, which takes it over and frees it.
 */
#include "platform/FileManagerReveal.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quorvel {

namespace {

void openFolder(const std::string& folderURI) {
    g_app_info_launch_default_for_uri_async(folderURI.c_str(), nullptr, nullptr, nullptr, nullptr);
}

void showItemsAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the string that showItems allocated, so it is freed on every path out.
    std::unique_ptr<std::string> folderURI(static_cast<std::string*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    g_clear_error(&error);
    openFolder(*folderURI);
}

std::string uriOf(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // A path that cannot be turned into a URI, such as a relative one, gives an empty string.
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

}  // namespace

void FileManagerReveal::showItems(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) return;
    const auto folderURI = uriOf(items.front().parent_path());
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        openFolder(folderURI);
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& item : items) g_variant_builder_add(&uris, "s", uriOf(item).c_str());
    // The call waits up to 5000 ms for an answer; its second argument, the startup id, is left
    // empty.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, showItemsAnswered, new std::string(folderURI));
    g_object_unref(bus);
}

}  // namespace quorvel
