#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The per-user key-value store: one JSON object in a file, read once when opened and
// written whole, atomically, on every set (through a symbolic link to its target). Values
// keep their kind (bool, number, text, data, date); reading a key as another kind than it
// holds gives nothing. A file that cannot be read, is too large or too deeply nested, or
// holds no JSON object counts as empty, so it never stops the program; it is moved aside
// before the first write instead of being overwritten. Safe to use from any thread.
class UserDefaults {
  public:
    using Date = std::chrono::system_clock::time_point;

    // $XDG_CONFIG_HOME/Quorvel/defaults.json, with ~/.config when the variable is unset
    // or not absolute.
    static std::filesystem::path standardPath();

    // Why the file that was there could not be used, and the name it is kept under.
    struct Damage {
        std::string reason;
        std::filesystem::path keptAs;
    };

    explicit UserDefaults(std::filesystem::path file);

    const std::filesystem::path& path() const { return file_; }
    // Set when the file was there but could not be used.
    const std::optional<Damage>& damage() const { return damage_; }
    bool contains(const std::string& key) const;

    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<std::vector<std::uint8_t>> data(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;

    // Each returns whether the file was written; the value is kept in memory either way.
    bool setString(const std::string& key, const std::string& value);
    bool setBoolean(const std::string& key, bool value);
    bool setNumber(const std::string& key, double value);
    bool setData(const std::string& key, const std::vector<std::uint8_t>& value);
    bool setDate(const std::string& key, Date value);

  private:
    bool set(const std::string& key, nlohmann::json value);
    std::optional<nlohmann::json> find(const std::string& key) const;
    bool writeLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_;
    std::optional<Damage> damage_;
    bool damagedFileMoved_ = false;
};

}  // namespace quorvel
