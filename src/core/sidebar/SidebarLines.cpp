/*
 * Builds the lines a sidebar list shows for the Hosts or Snippets tab and a filter, and shares
 * host lines between sidebars where it can. shared() either returns a list the library keeps or
 * builds one afresh; build() sends each tab to its own builder. Unfiltered hosts are sectioned by
 * Recent and by group through a counting sort, and filtered hosts and snippets come out flat.
 */
#include "core/sidebar/SidebarLines.h"

#include <cstdint>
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

std::shared_ptr<const SidebarLines::Lines> SidebarLines::shared(SidebarLibrary& library,
                                                                SidebarTab tab,
                                                                const std::string& filter) {
    // Snippet lines, and any filter on a store with no hosts, are not cached but built on each
    // call.
    if (tab == SidebarTab::snippets || (!filter.empty() && library.hosts().empty()))
        return std::make_shared<const Lines>(build(library, tab, filter));
    if (!filter.empty()) {
        const auto& places = library.hostMatches(filter);
        // The no-match text names the filter, so it is made for each.
        if (places.empty()) return std::make_shared<const Lines>(hostLines(library, filter));
        const auto& hosts = library.hosts();
        // When every host matches, the library's list of every host is shared instead of a
        // filtered copy.
        if (places.size() == hosts.size()) return library.everyHostLines();
        auto& kept = library.filteredHostLines();
        // The last filtered list is held through a weak pointer, so it is reused only while some
        // sidebar still holds it and only for the same matching places.
        if (auto lines = kept.lines.lock(); lines && kept.places == places) return lines;
        Lines lines;
        lines.reserve(places.size());
        // Each place is an index into the host list.
        for (const auto place : places) lines.push_back(library.hostRow(hosts[place]));
        auto shared = std::make_shared<const Lines>(std::move(lines));
        kept = {places, shared};
        return shared;
    }
    auto& lines = library.unfilteredHostLines();
    if (!lines) lines = std::make_shared<const Lines>(hostLines(library, filter));
    return lines;
}

SidebarLines::Lines SidebarLines::hostLines(SidebarLibrary& library, const std::string& filter) {
    // A store with groups but no hosts still gets the sectioned list, so its group headers and
    // placeholders show.
    if (library.hosts().empty() && library.groups().empty())
        return {library.message(_("Add a host with the + button"))};
    if (filter.empty()) return sectionedHostLines(library);
    const auto matches = library.filteredHosts(filter);
    // Made to size: a large store's lines are kept until the next change.
    Lines lines;
    lines.reserve(matches.size());
    for (const auto& host : matches) lines.push_back(library.hostRow(host));
    if (lines.empty())
        lines.push_back(SidebarItem::message(compose(_("No hosts match “%1”"), {filter})));
    return lines;
}

SidebarLines::Lines SidebarLines::sectionedHostLines(SidebarLibrary& library) {
    Lines lines;
    const auto& recent = library.recentHosts();
    // Every host, its Recent row, and a header and placeholder per group, at most.
    lines.reserve(library.hosts().size() + recent.size() + 2 * library.groups().size() + 3);
    // Recent rows are made with recent set, so a host listed here and again in its section gives
    // two distinct lines and items.
    if (!recent.empty()) lines.push_back(library.sectionHeader(_("Recent")));
    for (const auto& host : recent) lines.push_back(library.hostRow(host, true));
    if (library.groups().empty()) {
        // Without groups, the All Hosts header is needed only to end the Recent section.
        if (!recent.empty()) lines.push_back(library.sectionHeader(_("All Hosts")));
        for (const auto& host : library.hosts()) lines.push_back(library.hostRow(host));
        return lines;
    }
    // Each host's section, then the hosts by section in list order: a counting sort over
    // places in the list, as copying the hosts into a list per group costs a large store dear.
    const auto& groups = library.groups();
    const auto& hosts = library.hosts();
    std::unordered_map<const HostGroup*, std::uint32_t> sectionOf;
    for (std::uint32_t i = 0; i < groups.size(); ++i) sectionOf.emplace(groups[i].get(), i);
    // Section indices are one per group in list order, then ungrouped, then unlisted, whose hosts
    // are counted but never shown.
    const auto ungrouped = static_cast<std::uint32_t>(groups.size());
    const auto unlisted = ungrouped + 1;  // a group not in the list: its hosts are not shown
    sectionOf.emplace(nullptr, ungrouped);
    std::vector<std::uint32_t> sections(hosts.size());
    // After the running sum below, starts[s] is where section s begins in order and starts[s + 1]
    // is where it ends.
    std::vector<std::uint32_t> starts(groups.size() + 3, 0);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const auto found = sectionOf.find(hosts[i]->group().get());
        if (found != sectionOf.end())
            sections[i] = found->second;
        else  // a group waiting for its deletion shows its hosts ungrouped
            sections[i] = library.shownGroup(*hosts[i]) ? unlisted : ungrouped;
        // Each count goes one slot ahead, so the running sum leaves each section's start at its
        // own index.
        ++starts[sections[i] + 1];
    }
    for (std::size_t s = 1; s < starts.size(); ++s) starts[s] += starts[s - 1];
    std::vector<std::uint32_t> order(hosts.size());
    {
        auto next = starts;
        // Hosts keep their list order within each section. For example, groups G0 and G1 with
        // hosts in G1, none, G0, G1 give starts 0 1 3 4 4 and order 2 0 3 1, so G0 shows host 2,
        // G1 shows hosts 0 and 3, and the ungrouped section shows host 1.
        for (std::uint32_t i = 0; i < hosts.size(); ++i) order[next[sections[i]]++] = i;
    }
    auto section = [&](const std::shared_ptr<HostGroup>& group, std::uint32_t index) {
        auto header = library.groupHeader(group);
        lines.push_back(header);
        // A collapsed section shows only its header.
        if (!header->expanded()) return;
        // An empty group gets a placeholder; the ungrouped section has no group to name and is
        // shown only when it holds hosts.
        if (starts[index] == starts[index + 1] && group)
            lines.push_back(library.groupPlaceholder(group));
        for (auto at = starts[index]; at < starts[index + 1]; ++at)
            lines.push_back(library.hostRow(hosts[order[at]]));
    };
    for (std::uint32_t i = 0; i < groups.size(); ++i) section(groups[i], i);
    if (starts[ungrouped] != starts[ungrouped + 1]) section(nullptr, ungrouped);
    return lines;
}

SidebarLines::Lines SidebarLines::snippetLines(SidebarLibrary& library, const std::string& filter) {
    if (library.snippets().empty())
        return {library.message(_("Save commands you use often with the + button"))};
    Lines lines;
    if (!filter.empty()) {
        for (const auto& snippet : library.filteredSnippets(filter))
            lines.push_back(library.snippetRow(snippet));
        if (lines.empty())
            lines.push_back(SidebarItem::message(compose(_("No snippets match “%1”"), {filter})));
        return lines;
    }
    const auto& recent = library.recentSnippets();
    // The Recent rows repeat snippets that are listed again below, told apart by their recent
    // flag, and All Snippets is headed only when Recent comes before it.
    if (!recent.empty()) {
        lines.push_back(library.sectionHeader(_("Recent")));
        for (const auto& snippet : recent) lines.push_back(library.snippetRow(snippet, true));
        lines.push_back(library.sectionHeader(_("All Snippets")));
    }
    for (const auto& snippet : library.snippets()) lines.push_back(library.snippetRow(snippet));
    return lines;
}

}  // namespace quorvel
