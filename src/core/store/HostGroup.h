#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/store/ChangeSignals.h"
#include "core/store/PersistentIdentifier.h"
#include "core/store/Timestamp.h"

namespace quorvel {

class ModelContext;
class SSHHost;

enum class HostGroupProperty { name, createdAt, hosts };

// A named group of saved hosts. Shared and compared by identity like every stored object.
// Deleting a group from its context leaves its hosts ungrouped.
class HostGroup : public ChangeSignals<HostGroupProperty, 3> {
  public:
    using Property = HostGroupProperty;
    static constexpr EntityKind kEntityKind = EntityKind::group;

    struct Record {
        std::string name;
        Timestamp createdAt;
    };

    // A new group: createdAt is now, no hosts.
    explicit HostGroup(std::string name);
    explicit HostGroup(Record record);
    HostGroup(const HostGroup&) = delete;
    HostGroup& operator=(const HostGroup&) = delete;
    ~HostGroup();

    const PersistentIdentifier& id() const { return id_; }
    // Deleted from its store (or the store closed): it can never join one again.
    bool isDeleted() const { return id_.isValid() && context_ == nullptr; }

    const std::string& name() const { return record_.name; }
    void setName(std::string value);
    Timestamp createdAt() const { return record_.createdAt; }
    // The hosts whose group is this one, in the order they joined (store order after a load).
    // Written only through SSHHost::setGroup.
    std::vector<std::shared_ptr<SSHHost>> hosts() const;

    const Record& record() const { return record_; }

    bool operator==(const HostGroup& other) const { return this == &other; }

  private:
    friend class ModelContext;
    friend class SSHHost;
    void didChange(Property property);

    PersistentIdentifier id_;
    ModelContext* context_ = nullptr;  // not owned
    Record record_;
    std::vector<SSHHost*> members_;  // not owned: each host leaves the list before it dies
};

}  // namespace quorvel
