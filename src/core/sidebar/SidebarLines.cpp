#include "core/sidebar/SidebarLines.h"

#include <memory>
#include <unordered_map>

#include "base/Translation.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/store/HostGroup.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

namespace quorvel {

SidebarLines::Lines SidebarLines::build(SidebarLibrary& library, SidebarTab tab,
                                        const std::string& filter) {
    return tab == SidebarTab::snippets ? snippetLines(library, filter) : hostLines(library, filter);
}

SidebarLines::Lines SidebarLines::hostLines(SidebarLibrary& library, const std::string& filter) {
    if (library.hosts().empty() && library.groups().empty())
        return {library.message(_("Add an SSH favorite with +"))};
    if (filter.empty()) return sectionedHostLines(library);
    const auto matches = library.filteredHosts(filter);
    // Made to size: a large store's lines are kept until the next change.
    Lines lines;
    lines.reserve(matches.size());
    for (const auto& host : matches) lines.push_back(library.hostRow(host));
    if (lines.empty()) lines.push_back(SidebarItem::message(_("No hosts match “") + filter + "”"));
    return lines;
}

SidebarLines::Lines SidebarLines::sectionedHostLines(SidebarLibrary& library) {
    Lines lines;
    const auto& recent = library.recentHosts();
    // Every host, its Recent row, and a header and placeholder per group, at most.
    lines.reserve(library.hosts().size() + recent.size() + 2 * library.groups().size() + 3);
    if (!recent.empty()) lines.push_back(library.sectionHeader(_("Recent")));
    for (const auto& host : recent) lines.push_back(library.hostRow(host, true));
    if (library.groups().empty()) {
        if (!recent.empty()) lines.push_back(library.sectionHeader(_("All Hosts")));
        for (const auto& host : library.hosts()) lines.push_back(library.hostRow(host));
        return lines;
    }
    std::unordered_map<const HostGroup*, std::vector<std::shared_ptr<SSHHost>>> members;
    for (const auto& host : library.hosts())
        members[library.shownGroup(*host).get()].push_back(host);
    auto section = [&](const std::shared_ptr<HostGroup>& group) {
        auto header = library.groupHeader(group);
        lines.push_back(header);
        if (!header->expanded()) return;
        const auto& rows = members[group.get()];
        if (rows.empty() && group) lines.push_back(library.groupPlaceholder(group));
        for (const auto& host : rows) lines.push_back(library.hostRow(host));
    };
    for (const auto& group : library.groups()) section(group);
    if (!members[nullptr].empty()) section(nullptr);
    return lines;
}

SidebarLines::Lines SidebarLines::snippetLines(SidebarLibrary& library, const std::string& filter) {
    if (library.snippets().empty()) return {library.message(_("Save researched commands with +"))};
    Lines lines;
    if (!filter.empty()) {
        for (const auto& snippet : library.filteredSnippets(filter))
            lines.push_back(library.snippetRow(snippet));
        if (lines.empty())
            lines.push_back(SidebarItem::message(_("No snippets match “") + filter + "”"));
        return lines;
    }
    const auto& recent = library.recentSnippets();
    if (!recent.empty()) {
        lines.push_back(library.sectionHeader(_("Recent")));
        for (const auto& snippet : recent) lines.push_back(library.snippetRow(snippet, true));
        lines.push_back(library.sectionHeader(_("All Snippets")));
    }
    for (const auto& snippet : library.snippets()) lines.push_back(library.snippetRow(snippet));
    return lines;
}

}  // namespace quorvel
