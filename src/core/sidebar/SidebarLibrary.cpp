/*
 * Keeps one process-wide view of the store for every sidebar. Live queries supply hosts, groups
 * and snippets, less those whose deletion is pending, and lazily made caches hold the search
 * indexes, the Recent lists, row lines and header items built over them. Each source of change
 * calls storeChanged, which drops the data caches at once and posts one flush per turn. flush
 * raises generation_ so that rows become new lines, drops the item caches, emits signal_changed
 * and restarts prepareFilter. prepareFilter builds the host index and rows in slices ahead of the
 * first filter key.
 */
#include "core/sidebar/SidebarLibrary.h"

#include <algorithm>
#include <utility>

#include "base/MainExecutor.h"
#include "core/sidebar/RecentItems.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/util/TextRules.h"

namespace quorvel {

namespace {

// Groups sort by name under the localized standard comparison of the current TextRules, while
// hosts and snippets use the query's text sort.
SortDescriptor<HostGroup> groupOrder() {
    return {HostGroup::Property::name, [](const HostGroup& a, const HostGroup& b) {
                return TextRules::current().localizedStandardCompare(a.name(), b.name()) < 0;
            }};
}

// The items at the places that matched, in list order.
template <class T>
std::vector<std::shared_ptr<T>> matchedItems(const std::vector<std::shared_ptr<T>>& items,
                                             const std::vector<std::uint32_t>& places) {
    std::vector<std::shared_ptr<T>> matches;
    matches.reserve(places.size());
    // Each place indexes the list the search index was built from; a change resets both together,
    // so the two stay aligned.
    for (const auto place : places) matches.push_back(items[place]);
    return matches;
}

// The items not waiting for their deletion, made once per change. Nothing waits most of
// the time, and then the query's own list serves rather than a copy of it.
template <class T>
const std::vector<std::shared_ptr<T>>& shownItems(
    const std::vector<std::shared_ptr<T>>& all, const PendingDeletions& pending,
    std::optional<std::vector<std::shared_ptr<T>>>& shown) {
    // With no pending deletion the query's own list is returned, so callers hold a reference into
    // it rather than a copy.
    if (pending.empty()) return all;
    // The filtered copy is made on first use and dropped by storeChanged, which the pending
    // deletions' own signal also calls.
    if (!shown) {
        shown.emplace();
        for (const auto& item : all)
            if (!pending.contains(item.get())) shown->push_back(item);
    }
    return *shown;
}

}  // namespace

SidebarLibrary::SidebarLibrary(ModelContext& context, std::shared_ptr<UserDefaults> defaults)
    : context_(context),
      collapsed_(std::move(defaults)),
      hostQuery_(context.query<SSHHost>(
          SortDescriptor<SSHHost>::byText(SSHHost::Property::name, &SSHHost::name))),
      groupQuery_(context.query<HostGroup>(groupOrder())),
      snippetQuery_(context.query<Snippet>(
          SortDescriptor<Snippet>::byText(Snippet::Property::title, &Snippet::title))),
      pendingDeletions_(context) {
    // Every source that can change what the lists show goes through storeChanged, including a
    // group collapsing, because header items carry the expanded state.
    auto onStore = [this] { storeChanged(); };
    connections_.push_back(hostQuery_->signal_results_changed().connect(onStore));
    connections_.push_back(groupQuery_->signal_results_changed().connect(onStore));
    connections_.push_back(snippetQuery_->signal_results_changed().connect(onStore));
    connections_.push_back(CollapsedGroups::signal_changed().connect(onStore));
    connections_.push_back(pendingDeletions_.signal_changed().connect(onStore));
    // Starts building the hosts' index and rows in later turns, so that they are ready before the
    // first filter key.
    prepareFilter();
}

SidebarLibrary::~SidebarLibrary() = default;

const std::vector<std::shared_ptr<SSHHost>>& SidebarLibrary::hosts() const {
    return shownItems(hostQuery_->results(), pendingDeletions_, shownHosts_);
}
const std::vector<std::shared_ptr<HostGroup>>& SidebarLibrary::groups() const {
    return shownItems(groupQuery_->results(), pendingDeletions_, shownGroups_);
}
const std::vector<std::shared_ptr<Snippet>>& SidebarLibrary::snippets() const {
    return shownItems(snippetQuery_->results(), pendingDeletions_, shownSnippets_);
}

std::shared_ptr<HostGroup> SidebarLibrary::shownGroup(const SSHHost& host) const {
    auto group = host.group();
    // A host stays listed while its group waits for deletion, but it shows as ungrouped.
    return group && pendingDeletions_.contains(group.get()) ? nullptr : group;
}

const std::vector<std::shared_ptr<SSHHost>>& SidebarLibrary::recentHosts() const {
    // Drawn from hosts(), which leaves out hosts whose deletion is pending.
    if (!recentHosts_) recentHosts_ = recentItems(hosts());
    return *recentHosts_;
}

const std::vector<std::shared_ptr<Snippet>>& SidebarLibrary::recentSnippets() const {
    if (!recentSnippets_) recentSnippets_ = recentItems(snippets());
    return *recentSnippets_;
}

bool SidebarLibrary::extendHostIndex(std::size_t count) const {
    const auto& all = hosts();
    if (!hostIndex_) {
        auto& index = hostIndex_.emplace();
        // storeChanged resets the index but not this count, so a new index starts counting from
        // zero here.
        hostsIndexed_ = 0;
        // Sized first: growing a buffer of a large store's texts copies and faults it in
        // again, and leaves it larger than it needs.
        std::size_t bytes = 0;
        for (const auto& host : all) {
            bytes += host->name().size() + host->hostname().size() + host->notes().size() + 8;
            if (const auto& user = host->username()) bytes += user->size() + 1;
            if (const auto& group = host->group()) bytes += group->name().size();
        }
        // Up to four texts per host: name, endpoint, group and notes.
        index.reserve(all.size(), 4 * all.size(), bytes);
    }
    auto& index = *hostIndex_;
    // Example: with 4500 hosts and slices of 2000, the calls index places 0 to 1999, then up to
    // 3999, then the last 500, and only that last call returns true.
    const auto end = std::min(all.size(), hostsIndexed_ + count);
    for (; hostsIndexed_ < end; ++hostsIndexed_) {
        const auto& host = *all[hostsIndexed_];
        index.add(host.name());
        // The endpoint as the row shows it, so that a port the row shows is found too.
        index.add(SSHArguments::endpointLabel(host));
        // A group whose deletion is pending is not searched, which matches the row that shows the
        // host as ungrouped; that item then has three texts.
        if (auto group = shownGroup(host)) index.add(group->name());
        index.add(host.notes());
        index.endItem();
    }
    return hostsIndexed_ == all.size();
}

const SearchIndex& SidebarLibrary::hostIndex() const {
    // Finishes whatever slices prepareFilter has not yet reached, so a search works on a complete
    // index.
    extendHostIndex(hosts().size());
    return *hostIndex_;
}

bool SidebarLibrary::extendEveryHostLines(std::size_t count) const {
    // Once made, the lines stand until storeChanged or flush drops them.
    if (everyHostLines_) return true;
    const auto& all = hosts();
    // Made to size: a large store's lines are kept until the next change.
    if (everyHostRows_.empty()) everyHostRows_.reserve(all.size());
    const auto end = std::min(all.size(), everyHostRows_.size() + count);
    for (auto at = everyHostRows_.size(); at < end; ++at)
        everyHostRows_.push_back(hostRow(all[at]));
    if (everyHostRows_.size() < all.size()) return false;
    everyHostLines_ = std::make_shared<const std::vector<SidebarLine>>(std::move(everyHostRows_));
    // A moved-from vector is valid but not surely empty; resetting it lets the empty() check above
    // start a fresh build next time.
    everyHostRows_ = {};
    return true;
}

std::shared_ptr<const std::vector<SidebarLine>> SidebarLibrary::everyHostLines() const {
    extendEveryHostLines(hosts().size());
    return everyHostLines_;
}

bool SidebarLibrary::filterReady() const {
    return hostIndex_ && hostsIndexed_ == hosts().size() && everyHostLines_;
}

void SidebarLibrary::prepareFilter() {
    if (filterPrepared_) return;
    // At most one slice waits at a time; repeated calls before it runs post nothing more.
    filterPrepared_ = true;
    // Below a frame's worth of work a slice; after everything the program has to show.
    constexpr std::size_t kHostsPerSlice = 2000;
    constexpr int kBelowIdle = 300;
    MainExecutor::post(lifeline_.guard([this] {
        // Cleared first so that the call below can post the next slice.
        filterPrepared_ = false;
        // Rows are built only once the index is complete, because || skips the second call while
        // the first still has hosts to add. Each slice indexes up to 2000 hosts or makes up to
        // 4000 rows.
        if (!extendHostIndex(kHostsPerSlice) || !extendEveryHostLines(2 * kHostsPerSlice))
            prepareFilter();
    }),
                       kBelowIdle);
}

const SearchIndex& SidebarLibrary::snippetIndex() const {
    if (snippetIndex_) return *snippetIndex_;
    std::vector<std::vector<std::string>> texts;
    texts.reserve(snippets().size());
    for (const auto& snippet : snippets())
        texts.push_back({snippet->title(), snippet->command(), snippet->notes()});
    // Unlike the host index, this one is built whole on first use from each snippet's title,
    // command and notes.
    return snippetIndex_.emplace(texts);
}

std::vector<std::shared_ptr<SSHHost>> SidebarLibrary::filteredHosts(
    const std::string& filter) const {
    // An empty filter returns a copy of every shown host without touching the index.
    if (filter.empty()) return hosts();
    return matchedItems(hosts(), hostMatches(filter));
}

std::vector<std::shared_ptr<Snippet>> SidebarLibrary::filteredSnippets(
    const std::string& filter) const {
    if (filter.empty()) return snippets();
    return matchedItems(snippets(), snippetIndex().matchingItems(filter));
}

const std::vector<std::uint32_t>& SidebarLibrary::hostMatches(const std::string& filter) const {
    return hostIndex().matchingItems(filter);
}

std::vector<std::shared_ptr<SSHHost>> SidebarLibrary::groupHosts(const HostGroup& group) const {
    std::vector<std::shared_ptr<SSHHost>> members;
    for (const auto& host : hosts())
        if (host->group().get() == &group) members.push_back(host);
    return members;
}

SidebarLine SidebarLibrary::hostRow(const std::shared_ptr<SSHHost>& host, bool recent) const {
    return SidebarLine::hostRow(host, recent, generation_);
}

SidebarLine SidebarLibrary::snippetRow(const std::shared_ptr<Snippet>& snippet, bool recent) const {
    return SidebarLine::snippetRow(snippet, recent, generation_);
}

Glib::RefPtr<SidebarItem> SidebarLibrary::sectionHeader(const std::string& title) {
    // The "S" and "M" prefixes keep a header and a message with the same text from sharing one
    // item.
    auto& item = texts_["S" + title];
    if (!item) item = SidebarItem::sectionHeader(title);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarLibrary::message(const std::string& text) {
    auto& item = texts_["M" + text];
    if (!item) item = SidebarItem::message(text);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarLibrary::groupHeader(const std::shared_ptr<HostGroup>& group) {
    // Keyed by the group's address; a null key stands for Ungrouped.
    auto& item = groupHeaders_[group.get()];
    // The expanded state is read only once. A collapse raises storeChanged, and flush then clears
    // groupHeaders_, so the next call makes a header with the new state.
    if (!item) item = SidebarItem::groupHeader(group, isExpanded(group ? group->name() : ""));
    return item;
}

Glib::RefPtr<SidebarItem> SidebarLibrary::groupPlaceholder(
    const std::shared_ptr<HostGroup>& group) {
    auto& item = groupPlaceholders_[group.get()];
    if (!item) item = SidebarItem::groupPlaceholder(group);
    return item;
}

bool SidebarLibrary::isExpanded(const std::string& sectionKey) const {
    return collapsed_.isExpanded(sectionKey);
}

void SidebarLibrary::setExpanded(const std::string& sectionKey, bool expanded) {
    collapsed_.setExpanded(sectionKey, expanded);
}

void SidebarLibrary::storeChanged() {
    // Data caches are dropped at once, so a read later in this turn sees the new store.
    shownHosts_.reset();
    shownGroups_.reset();
    shownSnippets_.reset();
    hostIndex_.reset();
    snippetIndex_.reset();
    recentHosts_.reset();
    recentSnippets_.reset();
    unfilteredHostLines_.reset();
    filteredHostLines_ = {};
    everyHostRows_ = {};
    everyHostLines_.reset();
    // One save writes several properties; they are drawn together once the turn ends.
    if (changePending_) return;
    changePending_ = true;
    // flush may be called directly before this runs; the posted call then finds nothing pending
    // and returns.
    MainExecutor::post(lifeline_.guard([this] { flush(); }));
}

void SidebarLibrary::flush() {
    if (!changePending_) return;
    changePending_ = false;
    // A changed object needs a fresh line so that its row is drawn again.
    ++generation_;
    // Dropped again because lines made between storeChanged and now carry the old generation.
    unfilteredHostLines_.reset();
    filteredHostLines_ = {};
    everyHostRows_ = {};
    everyHostLines_.reset();
    groupHeaders_.clear();
    groupPlaceholders_.clear();
    texts_.clear();
    changed_.emit();
    // Restarted because storeChanged dropped the index and rows; the slices continue from whatever
    // listeners' reads have already made.
    prepareFilter();
}

}  // namespace quorvel
