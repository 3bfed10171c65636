/*
 * Keeps the set of collapsed section keys as a JSON array in user defaults, reading it anew on
 * each query and writing it whole on each change. setExpanded reads, edits and saves the set, and
 * save then emits the one process-wide signal.
 */
#include "core/sidebar/CollapsedGroups.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/UserDefaults.h"

namespace quorvel {

CollapsedGroups::CollapsedGroups(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

std::set<std::string> CollapsedGroups::read() const {
    auto data = defaults_->data(kDefaultsKey);
    if (!data || data->empty()) return {};
    // With exceptions off, bad JSON parses to a discarded value, which is not an array, so it
    // gives the empty set.
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (!json.is_array()) return {};
    std::set<std::string> keys;
    for (const auto& element : json) {
        // A single non-string element drops the whole set, not just that element.
        if (!element.is_string()) return {};
        keys.insert(element.get<std::string>());
    }
    return keys;
}

void CollapsedGroups::save(const std::set<std::string>& keys) {
    std::string text;
    try {
        text = nlohmann::json(keys).dump();
    } catch (const nlohmann::json::exception&) {
        text.clear();  // e.g. a name that is not valid UTF-8; reads back as no collapsed section
    }
    defaults_->setData(kDefaultsKey, std::vector<std::uint8_t>(text.begin(), text.end()));
    signal_changed().emit();
}

// A key that was never stored counts as expanded.
bool CollapsedGroups::isExpanded(const std::string& key) const { return !read().contains(key); }

void CollapsedGroups::setExpanded(const std::string& key, bool expanded) {
    auto keys = read();
    if (expanded)
        keys.erase(key);
    else
        keys.insert(key);
    save(keys);
}

sigc::signal<void()>& CollapsedGroups::signal_changed() {
    // A function-local static, so every instance shares one signal, made on first use.
    static sigc::signal<void()> changed;
    return changed;
}

}  // namespace quorvel
