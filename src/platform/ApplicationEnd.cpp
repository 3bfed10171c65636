/*
 * Connects the action to the default application's shutdown signal, or returns an empty connection
 * when no application is registered.
 */
#include "platform/ApplicationEnd.h"

#include <giomm/application.h>

namespace quorvel {

ScopedConnection onApplicationEnd(std::function<void()> action) {
    const auto application = Gio::Application::get_default();
    if (!application) return {};
    return application->signal_shutdown().connect(std::move(action));
}

}  // namespace quorvel
