#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class HostGroup;
class ModelContext;
class SSHHost;
class Snippet;

// Deletions the user can still take back. The object leaves the lists at once; the store
// forgets it only when its offer is committed (its toast goes, or the program quits).
// Main thread only.
class PendingDeletions {
  public:
    using Id = std::uint64_t;

    explicit PendingDeletions(ModelContext& context) : context_(context) {}
    // What is still pending goes from the store with its owner, as at quitting.
    ~PendingDeletions() { commitAll(); }
    PendingDeletions(const PendingDeletions&) = delete;
    PendingDeletions& operator=(const PendingDeletions&) = delete;

    Id add(const std::shared_ptr<SSHHost>& host);
    Id add(const std::shared_ptr<HostGroup>& group);
    Id add(const std::shared_ptr<Snippet>& snippet);

    bool contains(const void* object) const;
    bool empty() const { return entries_.empty(); }
    // What the offer says: "“db1” deleted".
    std::string description(Id id) const;

    // Brings the object back; nothing happens once the deletion was committed.
    void undo(Id id);
    // Deletes the object from the store; nothing happens once it was undone.
    void commit(Id id);
    void commitAll();

    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    struct Entry {
        Id id;
        const void* object;
        std::string description;
        std::function<void()> remove;
    };

    Id add(const void* object, std::string description, std::function<void()> remove);
    // The entry leaves the list before it acts, so that a change it causes sees it gone.
    std::vector<Entry>::iterator find(Id id);

    ModelContext& context_;
    std::vector<Entry> entries_;
    Id nextId_ = 1;
    sigc::signal<void()> changed_;
};

}  // namespace quorvel
