#include "platform/RunningInstance.h"

#include <gio/gio.h>

#include <cstdlib>
#include <utility>

namespace quorvel {

namespace {

// Forwards the start-up notification of the desktop, as the toolkit's application would, so
// that the window the running instance opens may take the focus.
struct LaunchForwarder {
    GApplication parent;
};
struct LaunchForwarderClass {
    GApplicationClass parent;
};

G_DEFINE_TYPE(LaunchForwarder, launch_forwarder, G_TYPE_APPLICATION)

void launch_forwarder_add_platform_data(GApplication*, GVariantBuilder* builder) {
    for (auto [variable, key] : {std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"},
                                 std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"}}) {
        const char* value = std::getenv(variable);
        if (value && g_utf8_validate(value, -1, nullptr))
            g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(value));
    }
}

void launch_forwarder_class_init(LaunchForwarderClass* klass) {
    G_APPLICATION_CLASS(klass)->add_platform_data = launch_forwarder_add_platform_data;
}

void launch_forwarder_init(LaunchForwarder*) {}

bool nameHasOwner(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", RunningInstance::kApplicationID),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

std::optional<int> RunningInstance::forward(int argc, char** argv) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    // When this process is to be the instance, its reference is kept: GIO then hands the same
    // connection to the application's registration instead of connecting again.
    if (!nameHasOwner(bus)) return std::nullopt;
    g_object_unref(bus);
    auto* forwarder = G_APPLICATION(
        g_object_new(launch_forwarder_get_type(), "application-id", kApplicationID, "flags",
                     G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
    std::optional<int> status;
    // The running instance may just have ended: then this one starts as usual.
    if (g_application_register(forwarder, nullptr, nullptr) &&
        g_application_get_is_remote(forwarder))
        status = g_application_run(forwarder, argc, argv);
    g_object_unref(forwarder);
    return status;
}

}  // namespace quorvel
