#pragma once

#include <sigc++/signal.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "core/store/PersistentIdentifier.h"
#include "core/store/Timestamp.h"

namespace quorvel {

class ModelContext;

// A saved command. Shared and compared by identity like every stored object.
class Snippet {
  public:
    enum class Property { title, command, notes, createdAt, lastUsedAt };
    static constexpr std::size_t kPropertyCount = 5;
    static constexpr EntityKind kEntityKind = EntityKind::snippet;

    struct Record {
        std::string title;
        std::string command;
        std::string notes;
        Timestamp createdAt;
        std::optional<Timestamp> lastUsedAt;
    };

    // A new snippet: createdAt is now, lastUsedAt absent.
    Snippet(std::string title, std::string command, std::string notes);
    explicit Snippet(Record record);
    Snippet(const Snippet&) = delete;
    Snippet& operator=(const Snippet&) = delete;

    const PersistentIdentifier& id() const { return id_; }

    const std::string& title() const { return record_.title; }
    void setTitle(std::string value);
    const std::string& command() const { return record_.command; }
    void setCommand(std::string value);
    const std::string& notes() const { return record_.notes; }
    void setNotes(std::string value);
    Timestamp createdAt() const { return record_.createdAt; }
    const std::optional<Timestamp>& lastUsedAt() const { return record_.lastUsedAt; }
    void setLastUsedAt(std::optional<Timestamp> value);

    const Record& record() const { return record_; }

    sigc::signal<void(Property)>& signal_changed() { return signalChanged_; }
    sigc::signal<void()>& signal_property_changed(Property property) {
        return propertySignals_[static_cast<std::size_t>(property)];
    }

    bool operator==(const Snippet& other) const { return this == &other; }

  private:
    friend class ModelContext;
    void didChange(Property property);

    PersistentIdentifier id_;
    ModelContext* context_ = nullptr;  // not owned
    Record record_;
    sigc::signal<void(Property)> signalChanged_;
    std::array<sigc::signal<void()>, kPropertyCount> propertySignals_;
};

}  // namespace quorvel
