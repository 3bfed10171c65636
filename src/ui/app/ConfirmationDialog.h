#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace quorvel {

// A question before something that cannot be undone: Cancel on the left, the destructive
// action on the right and default, Escape cancels. answered gets true for the action and
// false otherwise, exactly once.
class ConfirmationDialog {
  public:
    static void ask(Gtk::Window* parent, const std::string& heading, const std::string& body,
                    const std::string& actionLabel, std::function<void(bool)> answered);
};

}  // namespace quorvel
