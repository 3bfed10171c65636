#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sidebar/SidebarModel.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

namespace quorvel::test {

// A real store file and defaults file in a temporary folder, one window's state and its
// sidebar, with the sidebar's actions recorded.
class SidebarFixture {
  public:
    SidebarFixture();
    ~SidebarFixture();

    ModelContext& context() { return container_->mainContext(); }
    SidebarModel& sidebar() { return *sidebar_; }
    PendingDeletions& pending() { return sidebar_->library().pendingDeletions(); }
    WindowUIState& uiState() { return uiState_; }
    UserDefaults& defaults() { return *defaults_; }
    std::shared_ptr<UserDefaults> sharedDefaults() { return defaults_; }
    // A second window on the same store and defaults.
    std::unique_ptr<SidebarModel> makeSidebar(WindowUIState& state);

    std::shared_ptr<SSHHost> addHost(const std::string& name, const std::string& hostname = "h",
                                     std::optional<std::string> user = std::nullopt,
                                     std::shared_ptr<HostGroup> group = nullptr,
                                     const std::string& notes = "", std::int64_t port = 22);
    std::shared_ptr<HostGroup> addGroup(const std::string& name);
    std::shared_ptr<Snippet> addSnippet(const std::string& title,
                                        const std::string& command = "cmd",
                                        const std::string& notes = "");

    // The list lines after pending store changes were drawn: "M:text" for a message,
    // "S:title" a section header, "G:title" / "G-:title" an expanded / collapsed group
    // header, "P:text" a placeholder, "H:name" a host row, "N:title" a snippet row.
    std::vector<std::string> lines();
    static void pumpMainLoop();
    // The toolkit's list keeps one row widget per item, so no item may stand twice.
    bool itemsAreDistinct();

    std::vector<std::string> openedHosts;
    std::vector<std::string> typedTexts;
    std::vector<std::string> copiedTexts;

  private:
    TempDir dir_;
    std::unique_ptr<ModelContainer> container_;
    std::shared_ptr<UserDefaults> defaults_;
    WindowUIState uiState_;
    std::unique_ptr<SidebarModel> sidebar_;
};

// A moment n minutes after a fixed base, for last-used dates.
Timestamp minutesAfterBase(int n);

}  // namespace quorvel::test
