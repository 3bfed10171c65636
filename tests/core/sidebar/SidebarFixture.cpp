/*
 * Sets up and tears down a real sidebar over a store and a defaults file in the fixture's
 * temporary folder, and reads back what the sidebar shows. The constructor clears the recorded
 * dragged host, opens the store and the defaults, then makes the sidebar for the fixture's own
 * window state; the add helpers insert into the store's main context, and the readers first run
 * pending main-loop work so store changes are drawn. Each sidebar's actions append to the
 * fixture's vectors.
 */
#include "SidebarFixture.h"

#include <glibmm.h>

#include <set>

#include "core/sidebar/HostReference.h"

namespace quorvel::test {

SidebarFixture::SidebarFixture() {
    Glib::init();
    // The dragged-host slot is not part of the fixture, so a drag recorded by an earlier test is
    // cleared before this one's drops.
    draggedHostID().reset();
    container_ = std::make_unique<ModelContainer>(dir_ / "Quorvel.store");
    defaults_ = std::make_shared<UserDefaults>(dir_ / "defaults.json");
    // Made last: makeSidebar reads context() and defaults_, which the two lines above set.
    sidebar_ = makeSidebar(uiState_);
}

SidebarFixture::~SidebarFixture() {
    // The sidebar goes first, then queued main-loop work runs out, all before the store and the
    // folder are destroyed with the members.
    sidebar_.reset();
    pumpMainLoop();
}

std::unique_ptr<SidebarModel> SidebarFixture::makeSidebar(WindowUIState& state) {
    SidebarModel::Actions actions;
    // The actions capture this, so a sidebar made here must not outlive the fixture.
    actions.openHost = [this](const std::shared_ptr<SSHHost>& host) {
        openedHosts.push_back(host->name());
    };
    actions.insertSnippet = [this](const std::string& text) { typedTexts.push_back(text); };
    actions.copyText = [this](const std::string& text) { copiedTexts.push_back(text); };
    return std::make_unique<SidebarModel>(context(), state, defaults_, actions);
}

std::shared_ptr<SSHHost> SidebarFixture::addHost(const std::string& name,
                                                 const std::string& hostname,
                                                 std::optional<std::string> user,
                                                 std::shared_ptr<HostGroup> group,
                                                 const std::string& notes, std::int64_t port) {
    auto host =
        std::make_shared<SSHHost>(name, hostname, std::move(user), port, notes, std::move(group));
    context().insert(host);
    return host;
}

std::shared_ptr<HostGroup> SidebarFixture::addGroup(const std::string& name) {
    auto group = std::make_shared<HostGroup>(name);
    context().insert(group);
    return group;
}

std::shared_ptr<Snippet> SidebarFixture::addSnippet(const std::string& title,
                                                    const std::string& command,
                                                    const std::string& notes) {
    auto snippet = std::make_shared<Snippet>(title, command, notes);
    context().insert(snippet);
    return snippet;
}

void SidebarFixture::pumpMainLoop() {
    auto context = Glib::MainContext::get_default();
    // iteration(false) never waits; the loop stops once a turn dispatches nothing.
    while (context->iteration(false)) {
    }
}

std::vector<std::string> SidebarFixture::lines() {
    pumpMainLoop();
    std::vector<std::string> result;
    auto items = sidebar_->items();
    for (guint i = 0; i < items->get_n_items(); ++i) {
        auto item = items->get_item(i);
        switch (item->kind()) {
            case SidebarItem::Kind::message:
                result.push_back("M:" + item->text());
                break;
            case SidebarItem::Kind::sectionHeader:
                result.push_back("S:" + item->text());
                break;
            case SidebarItem::Kind::groupHeader:
                result.push_back((item->expanded() ? "G:" : "G-:") + item->text());
                break;
            case SidebarItem::Kind::groupPlaceholder:
                result.push_back("P:" + item->text());
                break;
            case SidebarItem::Kind::hostRow:
                result.push_back("H:" + item->host()->name());
                break;
            case SidebarItem::Kind::snippetRow:
                result.push_back("N:" + item->snippet()->title());
                break;
        }
    }
    return result;
}

bool SidebarFixture::itemsAreDistinct() {
    pumpMainLoop();
    std::set<const SidebarItem*> seen;
    // Held while compared: a row's item lives only while something holds it.
    std::vector<Glib::RefPtr<SidebarItem>> held;
    auto items = sidebar_->items();
    for (guint i = 0; i < items->get_n_items(); ++i) {
        held.push_back(items->get_item(i));
        // insert reports false for a pointer already seen, so one item shown twice fails at once.
        if (!seen.insert(held.back().get()).second) return false;
    }
    return true;
}

Timestamp minutesAfterBase(int n) {
    return Timestamp(std::chrono::microseconds(1'700'000'000'000'000LL)) + std::chrono::minutes(n);
}

}  // namespace quorvel::test
