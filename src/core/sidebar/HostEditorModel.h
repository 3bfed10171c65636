#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Translation.h"

namespace quorvel {

class HostGroup;
class ModelContext;
class PendingDeletions;
class SSHHost;

// The state and rules of the host editor sheet. Nothing reaches the store before save().
class HostEditorModel {
  public:
    // host null adds a new host. groups are the saved groups in the sidebar's order; a group
    // in pending is treated as deleted already.
    HostEditorModel(ModelContext& context, const PendingDeletions& pending,
                    std::shared_ptr<SSHHost> host, std::vector<std::shared_ptr<HostGroup>> groups);

    bool isNewHost() const { return host_ == nullptr; }
    const std::vector<std::shared_ptr<HostGroup>>& groups() const { return groups_; }

    const std::string& name() const { return name_; }
    const std::string& hostname() const { return hostname_; }
    const std::string& username() const { return username_; }
    std::int64_t port() const { return port_; }
    const std::string& group() const { return group_; }
    const std::string& notes() const { return notes_; }
    const std::string& quickAdd() const { return quickAdd_; }

    void setName(std::string value);
    void setHostname(std::string value);
    void setUsername(std::string value);
    void setPort(std::int64_t value);
    // Whole numbers only; other text leaves the port as it was. Returns whether it was taken.
    bool setPortText(const std::string& text);
    // A whole number in plain digits (an optional sign, no grouping), or nothing.
    static std::optional<std::int64_t> parsePortText(std::string_view text);
    void setGroup(std::string value);
    void setNotes(std::string value);
    // Every change reads the text as an ssh command line into user, host and port.
    void setQuickAdd(std::string value);
    void applyQuickAdd();

    // Why the host can't be saved as it stands, when the reason is worth a line of text:
    // a host or user name that ssh could take for an option or split apart, or a port that
    // ssh would refuse.
    std::optional<std::string> problem() const;
    // Which of Name and Host is still empty once the other is filled (a quick add fills only
    // Host): the reason the confirm button waits.
    std::optional<std::string> missingField() const;
    bool canSave() const;
    std::string confirmTitle() const { return isNewHost() ? _("Add Host") : _("Save"); }

    // The group the Group text names: the first saved one equal to it ignoring case, else a
    // new group inserted into the context; null when the text is blank. A name that only a
    // group deleted since the sheet opened had keeps the host's current group. Groups whose
    // deletion can still be undone count as deleted.
    std::shared_ptr<HostGroup> resolveGroup();
    // Writes the host (inserting a new one) and returns it. Call only when canSave().
    std::shared_ptr<SSHHost> save();

    // Any field changed, also by a quick add.
    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    std::optional<std::string> savedUsername() const;

    bool isGone(const HostGroup& group) const;

    ModelContext& context_;
    const PendingDeletions& pending_;
    std::shared_ptr<SSHHost> host_;
    std::vector<std::shared_ptr<HostGroup>> groups_;
    std::string name_;
    std::string hostname_;
    std::string username_;
    std::int64_t port_ = 22;
    std::string group_;
    std::string notes_;
    std::string quickAdd_;
    sigc::signal<void()> changed_;
};

}  // namespace quorvel
