#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <set>
#include <string>

namespace quorvel {

class UserDefaults;

// The collapsed host sections, kept under "collapsedHostGroups" as data holding a JSON array
// of section keys (a group's name, or "" for Ungrouped). Read anew at every call, so all
// windows share the one stored value.
class CollapsedGroups {
  public:
    static constexpr const char* kDefaultsKey = "collapsedHostGroups";

    explicit CollapsedGroups(std::shared_ptr<UserDefaults> defaults);

    // Missing, empty or unreadable data, or JSON of another shape, gives the empty set.
    std::set<std::string> read() const;
    void save(const std::set<std::string>& keys);

    bool isExpanded(const std::string& key) const;
    void setExpanded(const std::string& key, bool expanded);

    // Emitted after any sidebar in the process saved the set, so every window redraws.
    static sigc::signal<void()>& signal_changed();

  private:
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace quorvel
