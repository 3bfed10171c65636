#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/assistant/ClaudeAssistant.h"
#include "core/assistant/SettingsForm.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/store/ModelContainer.h"
#include "core/tab/Tab.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "platform/UserDefaults.h"
#include "support/FakeAIService.h"
#include "support/RecordingTerminalEngine.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/assistant/AssistantPanelView.h"
#include "ui/assistant/PanelDivider.h"
#include "ui/assistant/SettingsWindowController.h"
#include "ui/assistant/SuggestionPanelView.h"
#include "ui/layout/ElasticPane.h"
#include "ui/layout/PaneFitLayout.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {
namespace {

using Content = AssistantPanelView::Content;
using test::waitUntil;

// The setup content's way to Settings, or null.
Gtk::Button* settingsButton(Gtk::Widget& panel) {
    for (auto* button : test::descendants<Gtk::Button>(panel))
        if (button->get_label() == "Open Preferences") return button;
    return nullptr;
}

// Where a point of the widget is on the screen: windows sit at the origin without a window
// manager.
std::pair<int, int> screenPoint(Gtk::Widget& widget, double x, double y) {
    auto* native = widget.get_native();
    graphene_point_t in{static_cast<float>(x), static_cast<float>(y)};
    graphene_point_t out{};
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native->gobj()), &in, &out))
        return {0, 0};
    double dx = 0;
    double dy = 0;
    gtk_native_get_surface_transform(native->gobj(), &dx, &dy);
    return {static_cast<int>(out.x + dx), static_cast<int>(out.y + dy)};
}

// Panels of one local tab (whose terminal only records) in a window, over settings of their
// own, the private keyring and the fake AI service.
class AssistantPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::sharedDelegate();
        deleteAPIKey();
        session_ =
            TerminalSession::create(nullptr, test::RecordingTerminalEngine::factory(&engine_));
        tab_ = std::make_unique<Tab>(session_);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(800, 1000);
        column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        column_->set_valign(Gtk::Align::END);
        window_->set_child(*column_);
        ASSERT_TRUE(test::focusWindow(*window_));
    }
    void TearDown() override {
        window_->destroy();
        deleteAPIKey();
    }

    // onDeviceReady stands in an on-device model that answers (through the fake service), as
    // this computer has none.
    AssistantPanelView& addPanel(bool onDeviceReady = false) {
        auto services = AssistantPanelServices::standard(
            settings_, [this] { return std::vector<std::shared_ptr<TerminalSession>>{session_}; });
        if (onDeviceReady) {
            services.onDeviceUnavailable = [] { return std::nullopt; };
            services.makeAssistant = [] {
                return std::make_shared<const ClaudeAssistant>("claude-opus-5", "");
            };
        }
        auto* panel = Gtk::make_managed<AssistantPanelView>(
            *tab_, settings_, container_.mainContext(), std::move(services),
            [this](const std::string& text) { session_->terminalView().pasteText(text); });
        column_->append(*panel);
        return *panel;
    }
    // Every text the panel shows.
    static std::vector<std::string> texts(Gtk::Widget& root) {
        std::vector<std::string> found;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* label = dynamic_cast<Gtk::Label*>(child); label && label->is_drawable())
                found.push_back(label->get_text());
            auto deeper = texts(*child);
            found.insert(found.end(), deeper.begin(), deeper.end());
        }
        return found;
    }
    // The height the panel asks for; a short window may draw it lower.
    int agentHeight(AssistantPanelView& panel) {
        return dynamic_cast<ElasticPane&>(*panel.agentPanel()->get_parent()).wanted();
    }

    test::TempDir dir_;
    std::shared_ptr<UserDefaults> defaults_ = std::make_shared<UserDefaults>(dir_ / "d.json");
    AppSettings settings_{defaults_};
    ModelContainer container_{dir_ / "Quorvel.store"};
    test::FakeAIService service_;
    test::RecordingTerminalEngine* engine_ = nullptr;
    std::shared_ptr<TerminalSession> session_;
    std::unique_ptr<Tab> tab_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Box* column_ = nullptr;
};

// Claude is the default here. Without a key, and on the on-device model this computer lacks,
// the panel says the one thing in the way, once, with the way to Settings.
TEST_F(AssistantPanelTest, FollowsTheBackendSettingAtOnce) {
    auto& panel = addPanel();
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::setup; }));
    const std::string noKey = "No Claude API key is set. Add one in Preferences → Claude API.";
    EXPECT_EQ(texts(panel), (std::vector<std::string>{noKey, "Open Preferences"}));
    auto* open = settingsButton(panel);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->get_action_name(), "app.show-settings");
    // The tab has its conversation from the first showing on, with or without a key.
    const auto agent = tab_->agent();
    ASSERT_NE(agent, nullptr);
    service_.enqueue(test::FakeAIService::Reply::json(
        R"({"content":[{"type":"text","text":"Hello there."}],"stop_reason":"end_turn"})"));
    saveAPIKey("sk-ant-test");
    agent->send("hello");
    ASSERT_TRUE(waitUntil([&] { return agent->transcript().size() == 2 && !agent->isRunning(); }));
    deleteAPIKey();

    settings_.setAssistantBackend(AssistantBackend::onDevice);
    ASSERT_EQ(panel.content(), Content::setup);
    EXPECT_EQ(
        panel.setupMessage(),
        "This computer doesn't support the on-device model. Switch to Claude in Preferences → "
        "Command Assistant.");
    EXPECT_EQ(texts(panel).size(), 2u);

    saveAPIKey("sk-ant-test");
    settings_.setAssistantBackend(AssistantBackend::claude);
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::agent; }));
    EXPECT_EQ(panel.suggestionPanel(), nullptr);

    // The conversation stays with the tab whatever the panel shows.
    settings_.setAssistantBackend(AssistantBackend::onDevice);
    ASSERT_EQ(panel.content(), Content::setup);
    EXPECT_EQ(tab_->agent(), agent);
    ASSERT_EQ(agent->transcript().size(), 2u);
    EXPECT_EQ(agent->transcript()[1].text, "Hello there.");
    // A panel shown again finds the same conversation.
    addPanel();
    EXPECT_EQ(tab_->agent(), agent);
}

// The one-command assistant asks with the tab's context, and Insert hands the command over
// without its line break.
TEST_F(AssistantPanelTest, InsertPastesIntoTheTabsTerminal) {
    settings_.setAssistantBackend(AssistantBackend::onDevice);
    auto& panel = addPanel(true);
    ASSERT_EQ(panel.content(), Content::suggestions);
    saveAPIKey("sk-ant-test");
    nlohmann::json wire{{"command", "uptime\n"}, {"explanation", "How long it runs."}};
    service_.enqueue(test::FakeAIService::Reply::json(nlohmann::json{
        {"content", {{{"type", "text"}, {"text", wire.dump()}}}},
        {"stop_reason", "end_turn"}}.dump()));
    auto& suggestions = *panel.suggestionPanel();
    suggestions.model().setRequest("uptime");
    suggestions.model().submit();
    ASSERT_TRUE(waitUntil([&] { return suggestions.model().suggestion().has_value(); }));
    EXPECT_NE(service_.requests().front().body.find("Session: "), std::string::npos);
    suggestions.insertButton().activate();
    ASSERT_TRUE(waitUntil([&] { return !engine_->pasted.empty(); }));
    EXPECT_EQ(engine_->pasted, "uptime");
    EXPECT_TRUE(engine_->typed.empty());
}

// Saving or removing the key in the settings switches the panel without hiding it first.
TEST_F(AssistantPanelTest, FollowsTheKeyTheSettingsStoreOrRemove) {
    settings_.setAssistantBackend(AssistantBackend::claude);
    auto& panel = addPanel();
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::setup; }));
    auto form = SettingsForm::create(settings_, SettingsServices::standard(defaults_));
    form->setAPIKey("sk-ant-test");
    form->saveKey();
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::agent; }));
    form->removeKey();
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::setup; }));
}

// A key the service refuses offers the same way on as a missing one, above the conversation,
// until the settings store another.
TEST_F(AssistantPanelTest, ARefusedKeyOffersSettingsUntilAnotherIsStored) {
    saveAPIKey("sk-ant-revoked");
    settings_.setAssistantBackend(AssistantBackend::claude);
    auto& panel = addPanel();
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::agent; }));
    ASSERT_NE(panel.keyRefusedBar(), nullptr);
    EXPECT_FALSE(panel.keyRefusedBar()->get_visible());

    service_.enqueue(test::FakeAIService::Reply::json(
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
        401));
    const auto agent = tab_->agent();
    agent->send("hello");
    ASSERT_TRUE(waitUntil([&] { return !agent->isRunning(); }));
    ASSERT_TRUE(waitUntil([&] { return panel.keyRefusedBar()->is_drawable(); }));
    EXPECT_EQ(texts(*panel.keyRefusedBar()),
              (std::vector<std::string>{"The Claude API refused the stored API key.",
                                        "Open Preferences"}));
    EXPECT_EQ(settingsButton(*panel.keyRefusedBar())->get_action_name(), "app.show-settings");
    EXPECT_EQ(agent->transcript().back().text,
              "The Claude API refused the stored API key (invalid x-api-key). Check the key in "
              "Preferences → Claude API.");

    auto form = SettingsForm::create(settings_, SettingsServices::standard(defaults_));
    form->setAPIKey("sk-ant-new");
    form->saveKey();
    ASSERT_TRUE(waitUntil([&] { return !form->keyBusy(); }));
    ASSERT_TRUE(waitUntil([&] { return panel.content() == Content::agent; }));
    ASSERT_NE(panel.keyRefusedBar(), nullptr);
    EXPECT_FALSE(panel.keyRefusedBar()->get_visible());
    EXPECT_FALSE(agent->keyRefused());
}

TEST_F(AssistantPanelTest, AgentPanelHeightIsClampedAndShared) {
    saveAPIKey("sk-ant-test");
    settings_.setAssistantBackend(AssistantBackend::claude);
    auto& first = addPanel();
    auto& second = addPanel();
    ASSERT_TRUE(waitUntil(
        [&] { return first.content() == Content::agent && second.content() == Content::agent; }));
    EXPECT_EQ(agentHeight(first), 360);

    struct Case {
        double stored;
        int drawn;
    };
    for (auto [stored, drawn] : {Case{100, 160}, Case{1000, 820}, Case{500, 500}}) {
        first.height().set(stored);
        EXPECT_EQ(agentHeight(first), drawn) << stored;
        EXPECT_EQ(agentHeight(second), drawn) << stored;
        EXPECT_EQ(defaults_->number(AssistantPanelHeight::kKey), stored);
    }

    // A drag upwards by the pointer makes both panels taller by as much.
    first.height().set(200);
    ASSERT_TRUE(test::waitForLayout());
    auto& divider = *dynamic_cast<PanelDivider*>(first.agentPanel()->get_first_child());
    auto [x, y] = screenPoint(divider, 100, 4);
    ASSERT_TRUE(test::dragWidgetToScreen(divider, 100, 4, x, y - 60));
    ASSERT_TRUE(waitUntil([&] { return !divider.dragging(); }));
    EXPECT_NEAR(defaults_->number(AssistantPanelHeight::kKey).value_or(0), 260, 2);
    EXPECT_EQ(agentHeight(second), agentHeight(first));

    // Far down: the smallest height, however far the pointer went.
    auto [x2, y2] = screenPoint(divider, 100, 4);
    ASSERT_TRUE(test::dragWidgetToScreen(divider, 100, 4, x2, y2 + 400));
    EXPECT_EQ(defaults_->number(AssistantPanelHeight::kKey), 160);
}

// The View menu's shortcut shows the panel under the tab's terminal with the keyboard in its
// field; pressed again it takes the panel away. Either way out gives the keyboard back to the
// terminal.
TEST(AssistantPlace, MenuShortcutTogglesThePanel) {
    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto* frame = windows.keyFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(test::focusWindow(*frame));
    auto& root = tab.rootView();
    ASSERT_EQ(root.assistantPanel(), nullptr);

    auto terminalHasFocus = [&] {
        auto* focus = frame->get_focus();
        return focus && focus->is_ancestor(root.terminalContainer());
    };
    // The started shell takes the keyboard first.
    ASSERT_TRUE(waitUntil(terminalHasFocus));
    // Without a key the panel offers its way to Settings, and has the keyboard on it.
    test::pressKeys("ctrl+alt+shift+a");
    ASSERT_TRUE(waitUntil([&] {
        return root.assistantPanel() && root.assistantPanel()->content() == Content::setup;
    }));
    EXPECT_TRUE(tab.uiState().showAssistant());
    auto* field = settingsButton(*root.assistantPanel());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == field; }))
        << (frame->get_focus() ? G_OBJECT_TYPE_NAME(frame->get_focus()->gobj()) : "none");
    auto state = frame->get_action_state_variant("toggle-assistant");
    EXPECT_TRUE(Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(state).get());
    // Escape in the field gives the keyboard back and leaves the panel open.
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil(terminalHasFocus));
    EXPECT_NE(root.assistantPanel(), nullptr);
    field->grab_focus();

    test::pressKeys("ctrl+alt+shift+a");
    ASSERT_TRUE(waitUntil([&] { return root.assistantPanel() == nullptr; }));
    EXPECT_FALSE(tab.uiState().showAssistant());
    EXPECT_TRUE(waitUntil(terminalHasFocus));
    frame->closeAllTabs();
}

// A window shorter than the terminal's room plus the stored height keeps its size: the panel
// gives way without touching the stored height, and a tall window draws all of it. A drag of
// the divider stops where the terminal's room begins.
TEST(AssistantPlace, PanelGivesWayInsteadOfGrowingTheWindow) {
    saveAPIKey("sk-ant-test");
    auto& settings = test::sharedContext().settings();
    const auto backend = settings.assistantBackend();
    settings.setAssistantBackend(AssistantBackend::claude);
    AssistantPanelHeight height(settings.defaults());
    const double heightBefore = height.stored();
    height.set(AssistantPanelHeight::kMaximumPoints);
    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto& frame = *windows.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    int widthBefore = 0;
    int frameHeightBefore = 0;
    frame.get_default_size(widthBefore, frameHeightBefore);
    auto resize = [&](int to) {
        frame.set_default_size(900, to);
        EXPECT_TRUE(waitUntil([&] { return std::abs(frame.get_height() - to) < 20; }))
            << frame.get_height();
        EXPECT_TRUE(test::waitForLayout());
        return frame.get_height();
    };
    const int shortHeight = resize(560);
    auto& root = tab.rootView();
    tab.uiState().setShowAssistant(true);
    ASSERT_TRUE(waitUntil([&] {
        return root.assistantPanel() && root.assistantPanel()->content() == Content::agent;
    }));
    auto& panel = *root.assistantPanel()->agentPanel();
    ASSERT_TRUE(waitUntil([&] { return panel.get_height() > 0; }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(frame.get_height(), shortHeight);
    EXPECT_GT(panel.get_height(), AssistantPanelHeight::kMinimumPoints);
    EXPECT_LT(panel.get_height(), AssistantPanelHeight::kMaximumPoints);
    EXPECT_EQ(height.stored(), AssistantPanelHeight::kMaximumPoints);

    // The drag stops at the room there is, and that is what it stores.
    height.set(200);
    ASSERT_TRUE(waitUntil([&] { return panel.get_height() == 200; })) << panel.get_height();
    auto& divider = *dynamic_cast<PanelDivider*>(panel.get_first_child());
    auto [x, y] = screenPoint(divider, 100, 4);
    ASSERT_TRUE(test::dragWidgetToScreen(divider, 100, 4, x, 0));
    ASSERT_TRUE(waitUntil([&] { return !divider.dragging(); }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(frame.get_height(), shortHeight);
    EXPECT_GT(height.stored(), 200);
    EXPECT_NEAR(height.stored(), panel.get_height(), 1);

    height.set(AssistantPanelHeight::kMaximumPoints);
    resize(1000);
    EXPECT_TRUE(waitUntil([&] {
        return panel.get_height() == AssistantPanelHeight::kMaximumPoints;
    })) << panel.get_height();

    frame.set_default_size(widthBefore, frameHeightBefore);
    frame.closeAllTabs();
    height.set(heightBefore);
    settings.setAssistantBackend(backend);
    deleteAPIKey();
    test::parkPointer();
}

// The pane gets what it wants while the main content keeps its room, gives way down to its
// floor, and below that the main content gives way; the window keeps its size throughout.
TEST(PanelRoom, PaneGivesWayDownToItsFloorThenTheMainContentDoes) {
    test::sharedDelegate();
    constexpr int kMainRoom = 100;
    Gtk::Window window;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->set_layout_manager(
        PaneFitLayout::create(Gtk::Orientation::VERTICAL, [] { return kMainRoom; }));
    auto* main = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    main->set_size_request(-1, 40);
    auto* pane =
        Gtk::make_managed<ElasticPane>(Gtk::Orientation::VERTICAL, *Gtk::make_managed<Gtk::Box>());
    pane->setSize(160, 820);
    column->append(*main);
    column->append(*pane);
    window.set_child(*column);
    window.set_default_size(300, 300);
    window.present();

    struct Case {
        int window;
        int pane;
    };
    for (auto [height, paneHeight] : {Case{990, 820}, Case{500, 400}, Case{250, 160}}) {
        window.set_default_size(300, height);
        EXPECT_TRUE(waitUntil([&] { return pane->get_height() == paneHeight; }))
            << height << ": " << pane->get_height();
        EXPECT_EQ(window.get_height(), height);
        EXPECT_EQ(main->get_height(), height - paneHeight);
    }
    window.destroy();
}

// The application menu's shortcut opens the one settings window, made when first asked for;
// closing it only hides it.
TEST(AssistantPlace, CtrlCommaOpensPreferences) {
    auto& delegate = test::sharedDelegate();
    delegate.windowManager().openWindow(nullptr);
    auto* frame = delegate.windowManager().keyFrame();
    ASSERT_TRUE(test::focusWindow(*frame));
    test::pressKeys("ctrl+comma");
    ASSERT_TRUE(waitUntil([&] {
        return delegate.settingsWindow() && delegate.settingsWindow()->window().get_mapped();
    }));
    auto* settings = delegate.settingsWindow();
    EXPECT_EQ(settings->window().get_title(), "Preferences");
    EXPECT_FALSE(settings->window().get_resizable());
    ASSERT_TRUE(waitUntil([&] { return settings->window().is_active(); }));
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !settings->window().get_visible(); }));
    EXPECT_EQ(delegate.settingsWindow(), settings);
    frame->closeAllTabs();
}

}  // namespace
}  // namespace quorvel
