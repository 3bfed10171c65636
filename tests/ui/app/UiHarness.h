#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

namespace quorvel {
class AppDelegate;
}

namespace quorvel::test {

// Runs the main context until pred holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& pred, double seconds = 10.0);
// Lets pending main-loop work run for a moment.
void settle(double seconds = 0.2);

// The application of the test binary: constructed once, registered and activated, so it
// goes through the real start-up and opens its first window.
AppDelegate& sharedDelegate();

// What /proc says about a process.
std::vector<std::string> processArguments(int pid);
std::optional<std::string> processDirectory(int pid);
std::map<std::string, std::string> processEnvironment(int pid);
bool processRunning(int pid);

// The first descendant button whose label is text, or null.
Gtk::Widget* findButton(Gtk::Widget& root, const std::string& text);

}  // namespace quorvel::test
