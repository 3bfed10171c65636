/*
 * Builds the sidebar's list items through factory functions. Each item is a reference-counted Glib
 * object of one Kind and fills only the fields that kind uses: text for messages, headers and
 * placeholders, the group for group headers and placeholders, and the host or snippet for rows. It
 * also derives the subtitle of a snippet row from the snippet's command.
 */
#include "core/sidebar/SidebarItem.h"

#include <string_view>
#include <utility>

#include "base/Translation.h"
#include "core/store/HostGroup.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

SidebarItem::SidebarItem(Kind kind) : Glib::ObjectBase(typeid(SidebarItem)), kind_(kind) {}

Glib::RefPtr<SidebarItem> SidebarItem::make(Kind kind) {
    // make_refptr_for_instance wraps the new object in a RefPtr that owns it; the protected
    // constructor means items come only through these factories.
    return Glib::make_refptr_for_instance<SidebarItem>(new SidebarItem(kind));
}

Glib::RefPtr<SidebarItem> SidebarItem::message(std::string text) {
    auto item = make(Kind::message);
    item->text_ = std::move(text);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::sectionHeader(std::string title) {
    auto item = make(Kind::sectionHeader);
    item->text_ = std::move(title);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::groupHeader(std::shared_ptr<HostGroup> group,
                                                   bool expanded) {
    auto item = make(Kind::groupHeader);
    // A null group is Ungrouped: its title is translated, but its section key is always the empty
    // string, whatever the language.
    item->text_ = group ? group->name() : _("Ungrouped");
    item->sectionKey_ = group ? group->name() : "";
    item->expanded_ = expanded;
    // Moved last, because the two lines above still read the group through this pointer.
    item->group_ = std::move(group);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::groupPlaceholder(std::shared_ptr<HostGroup> group) {
    auto item = make(Kind::groupPlaceholder);
    item->text_ = _("Drag hosts here");
    item->group_ = std::move(group);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::hostRow(std::shared_ptr<SSHHost> host) {
    auto item = make(Kind::hostRow);
    item->host_ = std::move(host);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::snippetRow(std::shared_ptr<Snippet> snippet) {
    auto item = make(Kind::snippetRow);
    item->snippet_ = std::move(snippet);
    return item;
}

std::string SidebarItem::snippetSubtitle(const Snippet& snippet) {
    std::string_view rest = snippet.command();
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line has no newline, so npos empties rest and ends the loop. Example: "\n  \nls
        // -l\r\n" yields "", then "  ", then "ls -l" once the carriage return is cut.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Blankness is judged on each decoded character, not on each byte.
        bool text = false;
        Utf8Text::forEachCharacter(line, [&](char32_t c, std::size_t, std::size_t) {
            if (!Utf8Text::isWhiteSpace(c)) text = true;
        });
        if (text) return std::string(line);
    }
    // A command that is empty or all blank gives no subtitle.
    return {};
}

}  // namespace quorvel
