#pragma once

#include <glibmm/refptr.h>
#include <sigc++/sigc++.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "core/sidebar/CollapsedGroups.h"
#include "core/sidebar/PendingDeletions.h"
#include "core/sidebar/SearchIndex.h"
#include "core/sidebar/SidebarItem.h"
#include "core/sidebar/SidebarLine.h"
#include "core/store/LiveQuery.h"

namespace quorvel {

class HostGroup;
class ModelContext;
class SSHHost;
class Snippet;
class UserDefaults;

// What every sidebar shows of the store, the same in every window: the live queries, the
// search indexes, the Recent lists and one row item per object. One per process, shared by
// the windows, each of which keeps only its own view state. Main thread only.
class SidebarLibrary {
  public:
    SidebarLibrary(ModelContext& context, std::shared_ptr<UserDefaults> defaults);
    ~SidebarLibrary();
    SidebarLibrary(const SidebarLibrary&) = delete;
    SidebarLibrary& operator=(const SidebarLibrary&) = delete;

    ModelContext& modelContext() { return context_; }
    // The objects of the store, less those whose deletion can still be undone.
    const std::vector<std::shared_ptr<SSHHost>>& hosts() const;
    const std::vector<std::shared_ptr<HostGroup>>& groups() const;
    const std::vector<std::shared_ptr<Snippet>>& snippets() const;
    // The host's group as the lists show it: none while the group's deletion is pending.
    std::shared_ptr<HostGroup> shownGroup(const SSHHost& host) const;
    PendingDeletions& pendingDeletions() { return pendingDeletions_; }

    const std::vector<std::shared_ptr<SSHHost>>& recentHosts() const;
    const std::vector<std::shared_ptr<Snippet>>& recentSnippets() const;
    // Every item in list order while filter is empty, else those matching it.
    std::vector<std::shared_ptr<SSHHost>> filteredHosts(const std::string& filter) const;
    std::vector<std::shared_ptr<Snippet>> filteredSnippets(const std::string& filter) const;
    // The places in hosts() of the hosts matching a filter that is not empty, in order; valid
    // until the next call.
    const std::vector<std::uint32_t>& hostMatches(const std::string& filter) const;
    std::vector<std::shared_ptr<SSHHost>> groupHosts(const HostGroup& group) const;

    // The row of an object, the same line until the store changes. A Recent row is a line
    // of its own: a list keeps one widget per item, so an item must not stand at two places.
    SidebarLine hostRow(const std::shared_ptr<SSHHost>& host, bool recent = false) const;
    SidebarLine snippetRow(const std::shared_ptr<Snippet>& snippet, bool recent = false) const;
    // The hosts' lines without a filter, kept until the store or the collapsed sections
    // change; made by SidebarLines.
    std::shared_ptr<const std::vector<SidebarLine>>& unfilteredHostLines() {
        return unfilteredHostLines_;
    }
    // The lines last made for filtered hosts and the places they were made from: a key that
    // leaves the same hosts matched shows the same lines. Held only while a list shows them,
    // except those of a filter that every host matches (the first keys typed, and where
    // widening keys come back to), kept until the store changes.
    struct FilteredLines {
        std::vector<std::uint32_t> places;
        std::weak_ptr<const std::vector<SidebarLine>> lines;
    };
    FilteredLines& filteredHostLines() { return filteredHostLines_; }
    // The rows of every host in list order, for a filter that every host matches (the first
    // keys typed, and where widening keys come back to); kept until the store changes.
    std::shared_ptr<const std::vector<SidebarLine>> everyHostLines() const;
    // Whether the next filter key finds the hosts' search index and the rows of every host
    // made (in idle turns after a start or a change).
    bool filterReady() const;
    // Makes the items of the rows that lists show; shared by every list of the program.
    const std::shared_ptr<SidebarRowItems>& rowItems() const { return rowItems_; }

    // The headers, placeholders and fixed texts of the lists, the same items until the store
    // changes, so that a list drawn again for another tab with the same content changes
    // nothing.
    Glib::RefPtr<SidebarItem> sectionHeader(const std::string& title);
    Glib::RefPtr<SidebarItem> groupHeader(const std::shared_ptr<HostGroup>& group);
    Glib::RefPtr<SidebarItem> groupPlaceholder(const std::shared_ptr<HostGroup>& group);
    Glib::RefPtr<SidebarItem> message(const std::string& text);

    bool isExpanded(const std::string& sectionKey) const;
    void setExpanded(const std::string& sectionKey, bool expanded);

    // Once at the end of the main-loop turn in which the store or the collapsed sections
    // changed.
    sigc::signal<void()>& signal_changed() { return changed_; }
    // Delivers a pending change now.
    void flush();

  private:
    void storeChanged();
    // Builds the hosts' search index and the rows of every host a slice per idle turn, so
    // that the first filter key after a start or a change finds them made.
    void prepareFilter();
    // Add up to count more hosts; true once every host is in.
    bool extendHostIndex(std::size_t count) const;
    bool extendEveryHostLines(std::size_t count) const;
    const SearchIndex& hostIndex() const;
    const SearchIndex& snippetIndex() const;

    ModelContext& context_;
    CollapsedGroups collapsed_;
    std::shared_ptr<LiveQuery<SSHHost>> hostQuery_;
    std::shared_ptr<LiveQuery<HostGroup>> groupQuery_;
    std::shared_ptr<LiveQuery<Snippet>> snippetQuery_;

    // Rebuilt on first use after a store change.
    PendingDeletions pendingDeletions_;
    mutable std::optional<std::vector<std::shared_ptr<SSHHost>>> shownHosts_;
    mutable std::optional<std::vector<std::shared_ptr<HostGroup>>> shownGroups_;
    mutable std::optional<std::vector<std::shared_ptr<Snippet>>> shownSnippets_;
    mutable std::optional<SearchIndex> hostIndex_;
    mutable std::size_t hostsIndexed_ = 0;
    mutable std::vector<SidebarLine> everyHostRows_;  // being made, a slice at a time
    mutable std::shared_ptr<const std::vector<SidebarLine>> everyHostLines_;
    bool filterPrepared_ = false;  // a slice waits for an idle turn
    mutable std::optional<SearchIndex> snippetIndex_;
    mutable std::optional<std::vector<std::shared_ptr<SSHHost>>> recentHosts_;
    mutable std::optional<std::vector<std::shared_ptr<Snippet>>> recentSnippets_;
    std::shared_ptr<const std::vector<SidebarLine>> unfilteredHostLines_;
    FilteredLines filteredHostLines_;
    std::shared_ptr<SidebarRowItems> rowItems_ = std::make_shared<SidebarRowItems>();
    // Rises with every delivered change, so that every row is a new line and drawn again.
    std::uint32_t generation_ = 0;
    std::unordered_map<const void*, Glib::RefPtr<SidebarItem>> groupHeaders_;
    std::unordered_map<const void*, Glib::RefPtr<SidebarItem>> groupPlaceholders_;
    std::unordered_map<std::string, Glib::RefPtr<SidebarItem>> texts_;

    Lifeline lifeline_;
    bool changePending_ = false;
    std::vector<ScopedConnection> connections_;
    sigc::signal<void()> changed_;
};

}  // namespace quorvel
