/*
 * Takes one hold on the default application for the object's life and releases it when destroyed.
 */
#include "platform/ApplicationHold.h"

namespace quorvel {

ApplicationHold::ApplicationHold() : application_(Gio::Application::get_default()) {
    if (application_) application_->hold();
}

ApplicationHold::~ApplicationHold() {
    if (application_) application_->release();
}

}  // namespace quorvel
