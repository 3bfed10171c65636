/*
 * A fake freedesktop notification server on the session bus for tests. The constructor makes a
 * private GLib context and loop and starts serve() on a thread, then blocks until that thread owns
 * the name or reports why it could not. serve() opens a connection of its own, registers the
 * object and requests the name, then runs the loop until the destructor queues a quit on that
 * context. onCall() records each Notify's title and body under lock_ and returns the running count
 * as the id, so ids go 1, 2, 3. Before tearing down, closeEverythingShown() sends a closed signal
 * for each of those ids. received() and waitFor() read the recorded list under the same lock.
 */
#include "support/FakeNotifications.h"

#include <stdexcept>

namespace quorvel::test {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

}  // namespace

FakeNotifications::FakeNotifications() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock guard(lock_);
    // serve() sets ready_ or failure_ before notifying, so the wait ends either way.
    changed_.wait(guard, [this] { return ready_ || !failure_.empty(); });
    if (!failure_.empty()) {
        guard.unlock();
        // The loop never ran on this path, and the join waits for serve() to free what it made.
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        throw std::runtime_error(failure_);
    }
}

FakeNotifications::~FakeNotifications() {
    // The quit is queued on the serving thread's own context, so it runs on that thread inside the
    // running loop.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// A connection of its own, served by this thread's context: the application under test keeps
// the process's shared one.
void FakeNotifications::serve() {
    // Made the thread default, so this connection's callbacks dispatch on this thread's loop.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // Each step runs only if the one before succeeded, and error holds the first failure.
    GDBusConnection* bus =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &error)
            : nullptr;
    g_free(address);
    GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
    // Only method calls are handled; there are no property handlers.
    const GDBusInterfaceVTable table{&FakeNotifications::onCall, nullptr, nullptr, {}};
    // interfaces[0] is the single interface that kInterface declares.
    const guint object = node ? g_dbus_connection_register_object(bus, kPath, node->interfaces[0],
                                                                  &table, this, nullptr, &error)
                              : 0;
    GVariant* reply =
        object ? g_dbus_connection_call_sync(
                     bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "RequestName", g_variant_new("(su)", kName, 4u /* do not queue */),
                     G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
               : nullptr;
    guint answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    {
        std::lock_guard guard(lock_);
        // Under the D-Bus specification, RequestName answers 1 when this connection becomes the
        // name's primary owner. Any other answer, such as the name being already owned with
        // queueing refused, counts as failure.
        if (answer == 1)
            ready_ = true;
        else
            failure_ = error ? error->message : "the notification service's name is taken";
    }
    changed_.notify_all();
    if (error) g_error_free(error);
    if (answer == 1) {
        g_main_loop_run(loop_);
        closeEverythingShown(bus);
    }
    // Cleanup runs in reverse order of creation, and each step only for what was actually made.
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
}

// As a desktop's service does when it stops. GLib's notification backend outlives its
// application while notifications are up, and frees itself twice when the service's name
// then goes away: a later test in the process would crash.
void FakeNotifications::closeEverythingShown(GDBusConnection* bus) const {
    const auto shown = received().size();
    // Ids 1 through shown are exactly the values that Notify returned.
    for (std::size_t id = 1; id <= shown; ++id)
        g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, "NotificationClosed",
                                      g_variant_new("(uu)", static_cast<guint32>(id), 3u), nullptr);
    // Flushed, so the signals leave before the connection is closed.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void FakeNotifications::onCall(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
    auto& notifications = *static_cast<FakeNotifications*>(self);
    const std::string call = method;
    if (call == "Notify") {
        const gchar* title = nullptr;
        const gchar* body = nullptr;
        // Children 3 and 4 of Notify's arguments are the summary and the body. "&s" borrows them
        // from parameters.
        g_variant_get_child(parameters, 3, "&s", &title);
        g_variant_get_child(parameters, 4, "&s", &body);
        std::size_t count = 0;
        {
            std::lock_guard guard(notifications.lock_);
            notifications.received_.push_back({title, body});
            count = notifications.received_.size();
        }
        notifications.changed_.notify_all();
        // Returns the new count as the notification id, so the first one is 1.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u)", static_cast<guint32>(count)));
    } else if (call == "GetCapabilities") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(['body'],)"));
    } else if (call == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "fake", "test", "0", "1.2"));
    } else {
        // CloseNotification, and anything else, gets an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

std::vector<FakeNotifications::Notice> FakeNotifications::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

bool FakeNotifications::waitFor(const std::function<bool(const std::vector<Notice>&)>& pred,
                                std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    // pred runs under lock_ and is checked again after each change is signalled.
    return changed_.wait_for(guard, limit, [&] { return pred(received_); });
}

}  // namespace quorvel::test
