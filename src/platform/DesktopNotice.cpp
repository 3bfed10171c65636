/*
 * Builds a notification with the given title and body and sends it through the default
 * application; with none registered it returns before building anything.
 */
#include "platform/DesktopNotice.h"

#include <giomm/application.h>
#include <giomm/notification.h>

namespace quorvel {

void DesktopNotice::send(const std::string& title, const std::string& body) {
    const auto application = Gio::Application::get_default();
    if (!application) return;
    auto notification = Gio::Notification::create(title);
    notification->set_body(body);
    application->send_notification(notification);
}

}  // namespace quorvel
