#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/store/ChangeSignals.h"
#include "core/store/PersistentIdentifier.h"
#include "core/store/Timestamp.h"

namespace quorvel {

class ModelContext;

enum class SnippetProperty { title, command, notes, createdAt, lastUsedAt };

// A saved command. Shared and compared by identity like every stored object.
class Snippet : public ChangeSignals<SnippetProperty, 5> {
  public:
    using Property = SnippetProperty;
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
    // Deleted from its store (or the store closed): it can never join one again.
    bool isDeleted() const { return id_.isValid() && context_ == nullptr; }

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

    bool operator==(const Snippet& other) const { return this == &other; }

  private:
    friend class ModelContext;
    void willChange();
    void didChange(Property property);

    PersistentIdentifier id_;
    ModelContext* context_ = nullptr;  // not owned
    Record record_;
};

}  // namespace quorvel
