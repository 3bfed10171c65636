// Filtering the hosts tab: from a keystroke in the filter field to the updated list model.
#include <benchmark/benchmark.h>
#include <glibmm.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/sidebar/SidebarModel.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/tabstate/WindowUIState.h"
#include "platform/UserDefaults.h"

using namespace quorvel;

namespace {

constexpr int kHostCount = 10'000;
constexpr int kGroupCount = 50;

// 10,000 hosts in 50 groups in a store file of their own, and one window's sidebar over them.
class LargeSidebar {
  public:
    LargeSidebar() {
        Glib::init();
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvel-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        container_ = std::make_unique<ModelContainer>(folder_ / "Quorvel.store");
        defaults_ = std::make_shared<UserDefaults>(folder_ / "defaults.json");
        fill();
        sidebar_ = std::make_unique<SidebarModel>(container_->mainContext(), uiState_, defaults_,
                                                  SidebarModel::Actions{});
    }
    ~LargeSidebar() {
        sidebar_.reset();
        container_.reset();
        std::filesystem::remove_all(folder_);
    }

    SidebarModel& sidebar() { return *sidebar_; }

  private:
    void fill() {
        auto& context = container_->mainContext();
        context.setAutosaveEnabled(false);
        std::mt19937 random(7);
        std::vector<std::shared_ptr<HostGroup>> groups;
        for (int g = 0; g < kGroupCount; ++g) {
            groups.push_back(std::make_shared<HostGroup>("Group " + std::to_string(g)));
            context.insert(groups.back());
        }
        const char* roles[] = {"web", "db", "cache", "mail", "build", "edge"};
        for (int i = 0; i < kHostCount; ++i) {
            std::string role = roles[random() % 6];
            std::string name = role + "-" + std::to_string(i);
            auto host = std::make_shared<SSHHost>(
                name, name + ".dc" + std::to_string(i % 7) + ".example.com",
                std::string(i % 3 ? "admin" : "deploy"), 22,
                i % 5 ? "" : "Rack " + std::to_string(i % 40),
                groups[static_cast<std::size_t>(i % kGroupCount)]);
            context.insert(host);
        }
    }

    std::filesystem::path folder_;
    std::unique_ptr<ModelContainer> container_;
    std::shared_ptr<UserDefaults> defaults_;
    WindowUIState uiState_;
    std::unique_ptr<SidebarModel> sidebar_;
};

LargeSidebar& largeSidebar() {
    static LargeSidebar sidebar;
    return sidebar;
}

// Typing "web-12" and deleting it again: each iteration is one keystroke.
void BM_FilterKeystroke(benchmark::State& state) {
    auto& sidebar = largeSidebar().sidebar();
    const std::vector<std::string> texts = {"w",     "we",   "web", "web-", "web-1", "web-12",
                                            "web-1", "web-", "web", "we",   "w",     ""};
    std::size_t i = 0;
    for (auto _ : state) {
        sidebar.setFilter(texts[i++ % texts.size()]);
        benchmark::DoNotOptimize(sidebar.items()->get_n_items());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The worst keystroke: from the sectioned list to a filter that most hosts match, and back.
void BM_FilterFirstCharacter(benchmark::State& state) {
    auto& sidebar = largeSidebar().sidebar();
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        sidebar.setFilter(typed ? "e" : "");
        benchmark::DoNotOptimize(sidebar.items()->get_n_items());
    }
}
BENCHMARK(BM_FilterFirstCharacter)->Unit(benchmark::kMillisecond);

}  // namespace
