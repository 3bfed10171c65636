#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace quorvel {

// A question before something that cannot be undone: Cancel on the left, the destructive
// action on the right. Cancel is the default, as GNOME's questions default to the safe answer:
// Return and Escape both keep what is there. answered gets true for the action and false
// otherwise, exactly once.
class ConfirmationDialog {
  public:
    struct Question {
        std::string heading;
        std::string body;
        std::string actionLabel;
        // The action's response id; by default its label in lower case ("quit", "close").
        std::string actionID = {};
    };

    static void ask(Gtk::Window* parent, const std::string& heading, const std::string& body,
                    const std::string& actionLabel, std::function<void(bool)> answered);
    // application keeps the program running while the question is up without a window.
    static void ask(Gtk::Window* parent, const Glib::RefPtr<Gtk::Application>& application,
                    const Question& question, std::function<void(bool)> answered);
};

}  // namespace quorvel
