#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/store/ChangeSignals.h"
#include "core/store/PersistentIdentifier.h"
#include "core/store/Timestamp.h"

namespace quorvel {

class HostGroup;
class ModelContext;

enum class SSHHostProperty { name, hostname, username, port, notes, group, createdAt, lastUsedAt };

// A saved SSH host. Always held by std::shared_ptr: every viewer shares the same object, and
// equality and hashing go by that identity, never by values. Every write notifies, even of an
// equal value.
class SSHHost : public std::enable_shared_from_this<SSHHost>,
                public ChangeSignals<SSHHostProperty, 8> {
  public:
    using Property = SSHHostProperty;
    static constexpr EntityKind kEntityKind = EntityKind::host;

    // The stored values of one row, without the group (the context links that).
    struct Record {
        std::string name;
        std::string hostname;
        std::optional<std::string> username;
        std::int64_t port = 22;
        std::string notes;
        Timestamp createdAt;
        std::optional<Timestamp> lastUsedAt;
    };

    // A new host: createdAt is now, lastUsedAt absent.
    SSHHost(std::string name, std::string hostname, std::optional<std::string> username,
            std::int64_t port, std::string notes, std::shared_ptr<HostGroup> group);
    // A host bound to an existing record.
    explicit SSHHost(Record record);
    SSHHost(const SSHHost&) = delete;
    SSHHost& operator=(const SSHHost&) = delete;
    ~SSHHost();

    // Invalid until the host is inserted into a context.
    const PersistentIdentifier& id() const { return id_; }
    // Deleted from its store (or the store closed): it can never join one again.
    bool isDeleted() const { return id_.isValid() && context_ == nullptr; }

    const std::string& name() const { return record_.name; }
    void setName(std::string value);
    const std::string& hostname() const { return record_.hostname; }
    void setHostname(std::string value);
    const std::optional<std::string>& username() const { return record_.username; }
    void setUsername(std::optional<std::string> value);
    std::int64_t port() const { return record_.port; }
    void setPort(std::int64_t value);
    const std::string& notes() const { return record_.notes; }
    void setNotes(std::string value);
    // Setting the group also moves the host between the groups' hosts() lists. Refused (false,
    // nothing changes) for a deleted group or a deleted host: a stale menu, drop or editor
    // must not bring a deleted group back.
    const std::shared_ptr<HostGroup>& group() const { return group_; }
    bool setGroup(std::shared_ptr<HostGroup> value);
    Timestamp createdAt() const { return record_.createdAt; }
    const std::optional<Timestamp>& lastUsedAt() const { return record_.lastUsedAt; }
    void setLastUsedAt(std::optional<Timestamp> value);

    const Record& record() const { return record_; }

    bool operator==(const SSHHost& other) const { return this == &other; }

  private:
    friend class ModelContext;
    friend class HostGroup;
    void willChange();
    void didChange(Property property);
    void linkGroup(std::shared_ptr<HostGroup> group);  // both sides, no notification

    PersistentIdentifier id_;
    ModelContext* context_ = nullptr;  // the context it is inserted in; not owned
    Record record_;
    std::shared_ptr<HostGroup> group_;
};

}  // namespace quorvel
