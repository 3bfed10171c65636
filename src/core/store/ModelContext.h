#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/store/HostGroup.h"
#include "core/store/LiveQuery.h"
#include "core/store/PersistentIdentifier.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/store/StoreError.h"

namespace quorvel {

class SqliteDatabase;

// The main context of a store: every stored object lives here once, on the main thread.
// Changes are pending until save(), or until autosave writes them at the end of the
// main-loop turn in which they were made (and when the context is destroyed). A save writes
// a changed object's fields that differ from what this context last read or wrote, never
// the whole row from memory: another instance on the same file keeps the changes it made
// meanwhile to the other fields.
class ModelContext {
  public:
    // Loads every object of the store, which must be at the current schema version.
    explicit ModelContext(std::shared_ptr<SqliteDatabase> database);
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;
    ~ModelContext();

    // Gives the object its identifier, a row reserved in the file at once. Inserting a host
    // also inserts its group. A deleted object is never inserted again, and a host built
    // with a deleted group joins none.
    void insert(const std::shared_ptr<SSHHost>& host);
    void insert(const std::shared_ptr<HostGroup>& group);
    void insert(const std::shared_ptr<Snippet>& snippet);
    // Deletes the object. Deleting a group leaves its hosts ungrouped (each host notifies).
    void remove(const std::shared_ptr<SSHHost>& host);
    void remove(const std::shared_ptr<HostGroup>& group);
    void remove(const std::shared_ptr<Snippet>& snippet);

    // Every object of the type, in store order. T is SSHHost, HostGroup or Snippet.
    template <class T>
    std::vector<std::shared_ptr<T>> fetchAll() const;
    // The object with that identifier, or null when there is none of that type.
    template <class T>
    std::shared_ptr<T> model(const PersistentIdentifier& id) const;
    // A live sorted query over every object of the type; it stops when released.
    template <class T>
    std::shared_ptr<LiveQuery<T>> query(SortDescriptor<T> sort);

    bool hasChanges() const;
    // Writes every pending insert, delete and change in one transaction. Throws StoreError;
    // the changes then stay pending. A file locked elsewhere is waited for no longer than
    // a frame: the main thread never stalls on the store.
    void save();
    // Saves now, or, while the file is locked elsewhere, again from a timer until it has
    // been locked for SqliteDatabase::kBusyTimeout. done gets the error that stopped it, or
    // nothing once everything is written; at once when the first try settles it.
    void saveWhenFree(std::function<void(const std::optional<StoreError>&)> done);
    // Like save(), but waits up to SqliteDatabase::kBusyTimeout for a lock: for the end of
    // the program, when no window is left to stall.
    void saveBeforeExit();

    bool autosaveEnabled() const;
    void setAutosaveEnabled(bool enabled);
    // An autosave could not write (a lock counts once it outlasts the busy timeout); the
    // changes stay pending and are tried again after a delay that grows with each failure
    // in a row (and with every new change).
    sigc::signal<void(const StoreError&)>& signal_autosave_failed();
    // Every pending change reached the file.
    sigc::signal<void()>& signal_saved();

  private:
    friend class SSHHost;
    friend class HostGroup;
    friend class Snippet;
    // Before an object's first change since the last save: what the file holds of it as far
    // as this context knows, so that the save writes only what changed.
    void willChange(const SSHHost& host);
    void willChange(const HostGroup& group);
    void willChange(const Snippet& snippet);
    void didChange(SSHHost& host, SSHHost::Property property);
    void didChange(HostGroup& group, HostGroup::Property property);
    void didChange(Snippet& snippet, Snippet::Property property);
    void scheduleAutosave();
    void autosave();
    void scheduleRetry();
    void saveWhenFree(std::chrono::steady_clock::time_point deadline,
                      std::function<void(const std::optional<StoreError>&)> done);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvel
