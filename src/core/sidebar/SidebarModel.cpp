#include "core/sidebar/SidebarModel.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/sidebar/HostReference.h"
#include "core/sidebar/RecentItems.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/terminal/SSHArguments.h"
#include "core/terminal/WindowUIState.h"
#include "core/util/MainExecutor.h"
#include "core/util/TextRules.h"

namespace quorvel {

namespace {

using Lines = std::vector<Glib::RefPtr<SidebarItem>>;

SortDescriptor<HostGroup> groupOrder() {
    return {HostGroup::Property::name, [](const HostGroup& a, const HostGroup& b) {
                return TextRules::current().localizedStandardCompare(a.name(), b.name()) < 0;
            }};
}

// The items whose index entry matched, in list order.
template <class T>
std::vector<std::shared_ptr<T>> matchedItems(const std::vector<std::shared_ptr<T>>& items,
                                             const std::vector<bool>& matched) {
    std::vector<std::shared_ptr<T>> matches;
    for (std::size_t i = 0; i < matched.size(); ++i)
        if (matched[i]) matches.push_back(items[i]);
    return matches;
}

}  // namespace

SidebarModel::SidebarModel(ModelContext& context, WindowUIState& uiState,
                           std::shared_ptr<UserDefaults> defaults, Actions actions)
    : context_(context),
      uiState_(uiState),
      collapsed_(std::move(defaults)),
      actions_(std::move(actions)),
      hostQuery_(context.query<SSHHost>(
          SortDescriptor<SSHHost>::byText(SSHHost::Property::name, &SSHHost::name))),
      groupQuery_(context.query<HostGroup>(groupOrder())),
      snippetQuery_(context.query<Snippet>(
          SortDescriptor<Snippet>::byText(Snippet::Property::title, &Snippet::title))),
      items_(Gio::ListStore<SidebarItem>::create()) {
    auto onStore = [this] { storeChanged(); };
    connections_.push_back(hostQuery_->signal_results_changed().connect(onStore));
    connections_.push_back(groupQuery_->signal_results_changed().connect(onStore));
    connections_.push_back(snippetQuery_->signal_results_changed().connect(onStore));
    connections_.push_back(CollapsedGroups::signal_changed().connect(onStore));
    connections_.push_back(uiState_.signal_changed().connect(
        [this](WindowUIState::Field field) { uiStateChanged(static_cast<int>(field)); }));
    rebuild(false);
}

SidebarModel::~SidebarModel() {
    *alive_ = false;
    for (auto& connection : connections_) connection.disconnect();
}

const std::vector<std::shared_ptr<SSHHost>>& SidebarModel::hosts() const {
    return hostQuery_->results();
}
const std::vector<std::shared_ptr<HostGroup>>& SidebarModel::groups() const {
    return groupQuery_->results();
}
const std::vector<std::shared_ptr<Snippet>>& SidebarModel::snippets() const {
    return snippetQuery_->results();
}

// ---- Filter ------------------------------------------------------------------------------

void SidebarModel::setFilter(std::string text) {
    if (text == filter_) return;
    filter_ = std::move(text);
    filterChanged_.emit();
    rebuild(true);
}

void SidebarModel::submitFilter() {
    if (filter_.empty()) return;
    if (uiState_.sidebarTab() == SidebarTab::snippets) {
        auto matches = filteredSnippets();
        if (matches.empty()) return;
        setFilter("");
        insert(matches.front());
        return;
    }
    auto matches = filteredHosts();
    if (matches.empty()) return;
    setFilter("");
    openHost(matches.front());
}

void SidebarModel::cancelFilter() {
    setFilter("");
    focusRequested_.emit(false);
}

// ---- Lists -------------------------------------------------------------------------------

std::vector<std::shared_ptr<SSHHost>> SidebarModel::recentHosts() const {
    return recentItems(hosts());
}

const SearchIndex& SidebarModel::hostIndex() const {
    if (hostIndex_) return *hostIndex_;
    std::vector<std::vector<std::string>> texts;
    texts.reserve(hosts().size());
    for (const auto& host : hosts()) {
        std::vector<std::string> fields{host->name(), SSHArguments::destination(*host)};
        if (host->group()) fields.push_back(host->group()->name());
        fields.push_back(host->notes());
        texts.push_back(std::move(fields));
    }
    return hostIndex_.emplace(std::move(texts));
}

std::vector<std::shared_ptr<SSHHost>> SidebarModel::filteredHosts() const {
    if (filter_.empty()) return hosts();
    return matchedItems(hosts(), hostIndex().matches(filter_));
}

std::vector<std::shared_ptr<SSHHost>> SidebarModel::groupHosts(const HostGroup& group) const {
    std::vector<std::shared_ptr<SSHHost>> members;
    for (const auto& host : hosts())
        if (host->group().get() == &group) members.push_back(host);
    return members;
}

std::vector<std::shared_ptr<Snippet>> SidebarModel::recentSnippets() const {
    return recentItems(snippets());
}

const SearchIndex& SidebarModel::snippetIndex() const {
    if (snippetIndex_) return *snippetIndex_;
    std::vector<std::vector<std::string>> texts;
    texts.reserve(snippets().size());
    for (const auto& snippet : snippets())
        texts.push_back({snippet->title(), snippet->command(), snippet->notes()});
    return snippetIndex_.emplace(std::move(texts));
}

std::vector<std::shared_ptr<Snippet>> SidebarModel::filteredSnippets() const {
    if (filter_.empty()) return snippets();
    return matchedItems(snippets(), snippetIndex().matches(filter_));
}

// ---- Lines of the list -------------------------------------------------------------------

Glib::RefPtr<SidebarItem> SidebarModel::hostLine(const std::shared_ptr<SSHHost>& host,
                                                 bool recent) {
    auto& item = (recent ? recentRowItems_ : rowItems_)[host.get()];
    if (!item) item = SidebarItem::hostRow(host);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarModel::snippetLine(const std::shared_ptr<Snippet>& snippet,
                                                    bool recent) {
    auto& item = (recent ? recentRowItems_ : rowItems_)[snippet.get()];
    if (!item) item = SidebarItem::snippetRow(snippet);
    return item;
}

Lines SidebarModel::hostLines() {
    if (hosts().empty() && groups().empty())
        return {SidebarItem::message("Add an SSH favorite with +")};
    if (filter_.empty()) return sectionedHostLines();
    Lines lines;
    for (const auto& host : filteredHosts()) lines.push_back(hostLine(host));
    if (lines.empty()) lines.push_back(SidebarItem::message("No hosts match “" + filter_ + "”"));
    return lines;
}

Lines SidebarModel::sectionedHostLines() {
    Lines lines;
    auto recent = recentHosts();
    if (!recent.empty()) lines.push_back(SidebarItem::sectionHeader("Recent"));
    for (const auto& host : recent) lines.push_back(hostLine(host, true));
    if (groups().empty()) {
        if (!recent.empty()) lines.push_back(SidebarItem::sectionHeader("All Hosts"));
        for (const auto& host : hosts()) lines.push_back(hostLine(host));
        return lines;
    }
    std::unordered_map<const HostGroup*, std::vector<std::shared_ptr<SSHHost>>> members;
    for (const auto& host : hosts()) members[host->group().get()].push_back(host);
    auto section = [&](const std::shared_ptr<HostGroup>& group, const std::string& key) {
        bool expanded = isExpanded(key);
        lines.push_back(SidebarItem::groupHeader(group, expanded));
        if (!expanded) return;
        const auto& rows = members[group.get()];
        if (rows.empty() && group) lines.push_back(SidebarItem::groupPlaceholder(group));
        for (const auto& host : rows) lines.push_back(hostLine(host));
    };
    for (const auto& group : groups()) section(group, group->name());
    if (!members[nullptr].empty()) section(nullptr, "");
    return lines;
}

Lines SidebarModel::snippetLines() {
    if (snippets().empty()) return {SidebarItem::message("Save researched commands with +")};
    Lines lines;
    if (!filter_.empty()) {
        for (const auto& snippet : filteredSnippets()) lines.push_back(snippetLine(snippet));
        if (lines.empty())
            lines.push_back(SidebarItem::message("No snippets match “" + filter_ + "”"));
        return lines;
    }
    auto recent = recentSnippets();
    if (!recent.empty()) {
        lines.push_back(SidebarItem::sectionHeader("Recent"));
        for (const auto& snippet : recent) lines.push_back(snippetLine(snippet, true));
        lines.push_back(SidebarItem::sectionHeader("All Snippets"));
    }
    for (const auto& snippet : snippets()) lines.push_back(snippetLine(snippet));
    return lines;
}

void SidebarModel::showLines(Lines lines) {
    // Only the changed middle is spliced, so the rows around it keep their widgets.
    std::size_t prefix = 0;
    while (prefix < lines.size() && prefix < lines_.size() && lines[prefix] == lines_[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < lines.size() - prefix && suffix < lines_.size() - prefix &&
           lines[lines.size() - 1 - suffix] == lines_[lines_.size() - 1 - suffix])
        ++suffix;
    std::vector<Glib::RefPtr<SidebarItem>> added(lines.begin() + static_cast<long>(prefix),
                                                 lines.end() - static_cast<long>(suffix));
    auto removed = static_cast<guint>(lines_.size() - prefix - suffix);
    lines_ = std::move(lines);
    if (removed > 0 || !added.empty()) items_->splice(static_cast<guint>(prefix), removed, added);
}

void SidebarModel::rebuild(bool reuseRows) {
    rebuildPending_ = false;
    // A changed object needs a fresh item so that its row is drawn again.
    if (!reuseRows) {
        rowItems_.clear();
        recentRowItems_.clear();
    }
    showLines(uiState_.sidebarTab() == SidebarTab::snippets ? snippetLines() : hostLines());
}

void SidebarModel::refresh() { rebuild(false); }

void SidebarModel::storeChanged() {
    hostIndex_.reset();
    snippetIndex_.reset();
    // One save writes several properties; they are drawn together once the turn ends.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    MainExecutor::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock() && rebuildPending_) rebuild(false);
    });
}

void SidebarModel::uiStateChanged(int field) {
    switch (static_cast<WindowUIState::Field>(field)) {
        case WindowUIState::Field::sidebarTab:
            setFilter("");
            rebuild(false);
            break;
        case WindowUIState::Field::sidebarFilterFocusToken:
            focusRequested_.emit(true);
            break;
        case WindowUIState::Field::creatingHost:
        case WindowUIState::Field::creatingSnippet:
        case WindowUIState::Field::groupEditor:
            editorRequested_.emit();
            break;
        default:
            break;
    }
}

// ---- Collapsed sections ------------------------------------------------------------------

bool SidebarModel::isExpanded(const std::string& sectionKey) const {
    return collapsed_.isExpanded(sectionKey);
}

void SidebarModel::setExpanded(const std::string& sectionKey, bool expanded) {
    collapsed_.setExpanded(sectionKey, expanded);
}

// ---- Actions -----------------------------------------------------------------------------

void SidebarModel::openHost(const std::shared_ptr<SSHHost>& host) {
    if (actions_.openHost) actions_.openHost(host);
}

bool SidebarModel::assignHosts(const std::shared_ptr<HostGroup>& target) {
    auto id = std::exchange(draggedHostID(), std::nullopt);
    if (!id) return false;
    auto host = context_.model<SSHHost>(*id);
    if (!host) return false;
    host->setGroup(target);
    return true;
}

bool SidebarModel::dropOnHostRow(const std::shared_ptr<SSHHost>& rowHost) {
    return assignHosts(rowHost->group());
}

void SidebarModel::insert(const std::shared_ptr<Snippet>& snippet) {
    snippet->setLastUsedAt(currentTimestamp());
    if (actions_.insertSnippet) actions_.insertSnippet(snippet->command());
}

// ---- Menus -------------------------------------------------------------------------------

SidebarMenu SidebarModel::groupSubmenu(const std::shared_ptr<SSHHost>& host) {
    SidebarMenu items;
    for (const auto& group : groups())
        items.push_back(
            SidebarMenuItem::action(group->name(), [host, group] { host->setGroup(group); }));
    if (!groups().empty()) items.push_back(SidebarMenuItem::divider());
    items.push_back(SidebarMenuItem::action(
        "New Group…", [this, host] { uiState_.setGroupEditor(GroupEditorTask::create(host)); }));
    if (host->group())
        items.push_back(
            SidebarMenuItem::action("Remove from Group", [host] { host->setGroup(nullptr); }));
    return items;
}

SidebarMenu SidebarModel::hostContextMenu(const std::shared_ptr<SSHHost>& host) {
    return {
        SidebarMenuItem::action("Connect in New Tab", [this, host] { openHost(host); }),
        SidebarMenuItem::action("Edit…", [this, host] { editHost(host); }),
        SidebarMenuItem::submenu("Group", groupSubmenu(host)),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            "Delete", [this, host] { context_.remove(host); }, true),
    };
}

SidebarMenu SidebarModel::groupMenu(const std::shared_ptr<HostGroup>& group) {
    return {
        SidebarMenuItem::action("New Group…",
                                [this] { uiState_.setGroupEditor(GroupEditorTask::create()); }),
        SidebarMenuItem::action(
            "Rename Group…",
            [this, group] { uiState_.setGroupEditor(GroupEditorTask::rename(group)); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            "Delete Group", [this, group] { context_.remove(group); }, true),
    };
}

SidebarMenu SidebarModel::ungroupedMenu() {
    return {SidebarMenuItem::action(
        "New Group…", [this] { uiState_.setGroupEditor(GroupEditorTask::create()); })};
}

SidebarMenu SidebarModel::snippetContextMenu(const std::shared_ptr<Snippet>& snippet) {
    return {
        SidebarMenuItem::action("Insert in Terminal", [this, snippet] { insert(snippet); }),
        SidebarMenuItem::action("Copy Command",
                                [this, snippet] {
                                    if (actions_.copyText) actions_.copyText(snippet->command());
                                }),
        SidebarMenuItem::action("Edit…", [this, snippet] { editSnippet(snippet); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            "Delete", [this, snippet] { context_.remove(snippet); }, true),
    };
}

SidebarMenu SidebarModel::addMenu() {
    return {
        SidebarMenuItem::action("New Host…", [this] { newHost(); }),
        SidebarMenuItem::action("New Group…", [this] { newGroup(); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action("New Snippet…", [this] { newSnippet(); }),
    };
}

void SidebarModel::newHost() {
    uiState_.setSidebarTab(SidebarTab::hosts);
    uiState_.setCreatingHost(true);
}

void SidebarModel::newGroup() {
    uiState_.setSidebarTab(SidebarTab::hosts);
    uiState_.setGroupEditor(GroupEditorTask::create());
}

void SidebarModel::newSnippet() {
    uiState_.setSidebarTab(SidebarTab::snippets);
    uiState_.setCreatingSnippet(true);
}

// ---- Editors -----------------------------------------------------------------------------

void SidebarModel::editHost(const std::shared_ptr<SSHHost>& host) {
    editingHost_ = host;
    editorRequested_.emit();
}

void SidebarModel::editSnippet(const std::shared_ptr<Snippet>& snippet) {
    editingSnippet_ = snippet;
    editorRequested_.emit();
}

SidebarModel::EditorRequest SidebarModel::pendingEditor() const {
    if (editingHost_) return {EditorKind::host, editingHost_, std::nullopt, nullptr};
    if (uiState_.creatingHost()) return {EditorKind::host, nullptr, std::nullopt, nullptr};
    if (uiState_.groupEditor())
        return {EditorKind::group, nullptr, uiState_.groupEditor(), nullptr};
    if (editingSnippet_) return {EditorKind::snippet, nullptr, std::nullopt, editingSnippet_};
    if (uiState_.creatingSnippet()) return {EditorKind::snippet, nullptr, std::nullopt, nullptr};
    return {};
}

void SidebarModel::editorClosed(const EditorRequest& request) {
    switch (request.kind) {
        case EditorKind::host:
            if (request.host)
                editingHost_ = nullptr;
            else
                uiState_.setCreatingHost(false);
            break;
        case EditorKind::group:
            uiState_.setGroupEditor(std::nullopt);
            break;
        case EditorKind::snippet:
            if (request.snippet)
                editingSnippet_ = nullptr;
            else
                uiState_.setCreatingSnippet(false);
            break;
        case EditorKind::none:
            break;
    }
}

}  // namespace quorvel
