#pragma once

#include <glibmm/object.h>
#include <glibmm/refptr.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

class HostGroup;
class SSHHost;
class Snippet;

// One line of the sidebar's list: the lists of the toolkit in use have no sections, so
// headers, placeholders and texts are items of the same flat model as the rows.
class SidebarItem : public Glib::Object {
  public:
    // One byte: a large store holds a line of this kind per host.
    enum class Kind : std::uint8_t {
        message,           // the only line of an empty or unmatched list
        sectionHeader,     // "Recent", "All Hosts", "All Snippets": not collapsible
        groupHeader,       // a group's or Ungrouped's collapsible header; a drop target
        groupPlaceholder,  // "Drag hosts here" in an empty group; a drop target
        hostRow,
        snippetRow,
    };

    static Glib::RefPtr<SidebarItem> message(std::string text);
    static Glib::RefPtr<SidebarItem> sectionHeader(std::string title);
    // group null is the Ungrouped section, whose key is "".
    static Glib::RefPtr<SidebarItem> groupHeader(std::shared_ptr<HostGroup> group, bool expanded);
    static Glib::RefPtr<SidebarItem> groupPlaceholder(std::shared_ptr<HostGroup> group);
    static Glib::RefPtr<SidebarItem> hostRow(std::shared_ptr<SSHHost> host);
    static Glib::RefPtr<SidebarItem> snippetRow(std::shared_ptr<Snippet> snippet);

    Kind kind() const { return kind_; }
    // The message, header title or placeholder text.
    const std::string& text() const { return text_; }
    // The collapsed-set key of a group header.
    const std::string& sectionKey() const { return sectionKey_; }
    bool expanded() const { return expanded_; }
    const std::shared_ptr<HostGroup>& group() const { return group_; }
    const std::shared_ptr<SSHHost>& host() const { return host_; }
    const std::shared_ptr<Snippet>& snippet() const { return snippet_; }

    // What a snippet's row shows under its title: the first line of its command that holds
    // more than blanks (a command may start with a line break).
    static std::string snippetSubtitle(const Snippet& snippet);

  protected:
    explicit SidebarItem(Kind kind);

  private:
    static Glib::RefPtr<SidebarItem> make(Kind kind);

    Kind kind_;
    std::string text_;
    std::string sectionKey_;
    bool expanded_ = true;
    std::shared_ptr<HostGroup> group_;
    std::shared_ptr<SSHHost> host_;
    std::shared_ptr<Snippet> snippet_;
};

}  // namespace quorvel
