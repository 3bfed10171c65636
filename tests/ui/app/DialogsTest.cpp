#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <string>
#include <vector>

#include "UiHarness.h"
#include "ui/app/AlertPresenter.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/LinkCommandsHandler.h"

namespace quorvel {
namespace {

using test::waitUntil;

void collectButtonLabels(Gtk::Widget& widget, std::vector<std::string>& labels) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button && !button->get_label().empty() && button->get_mapped())
        labels.push_back(button->get_label());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectButtonLabels(*child, labels);
}

// The dialog keeps its wide layout of the buttons first, then the narrow one.
std::vector<std::string> buttonsLeftToRight(AdwMessageDialog* alert, std::size_t count) {
    std::vector<std::string> labels;
    collectButtonLabels(*Glib::wrap(GTK_WIDGET(alert)), labels);
    if (labels.size() > count) labels.resize(count);
    return labels;
}

const AlertText kLinkQuestion{
    "Add and connect to \u201Cdb1\u201D?", "A link wants to add db1.", {"Add & Connect", "Cancel"}};

TEST(Dialogs, ALinkQuestionHasCancelOnTheLeftAndAsTheDefault) {
    auto& delegate = test::sharedDelegate();
    LinkCommandsHandler links(delegate.application(), delegate.windowManager());
    int answer = -2;
    links.ask(kLinkQuestion, [&](int button) { answer = button; });
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = test::findAlert(kLinkQuestion.message)) &&
               gtk_widget_get_mapped(GTK_WIDGET(alert));
    }));
    EXPECT_EQ(buttonsLeftToRight(alert, 2), (std::vector<std::string>{"Cancel", "Add & Connect"}));
    EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "1");
    EXPECT_STREQ(adw_message_dialog_get_close_response(alert), "1");
    test::answerAlert(alert, "1");
    EXPECT_TRUE(waitUntil([&] { return answer == 1; }));
}

TEST(Dialogs, AQuestionOfTheProgramDefaultsToItsAction) {
    const AlertText question{
        "Upload?",
        "Where to?",
        {"Upload to Home Folder", "Install Shell Integration\u2026", "Cancel"}};
    int answer = -2;
    AlertPresenter::present(nullptr, test::sharedDelegate().application(), question,
                            [&](int button) { answer = button; });
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = test::findAlert("Upload?")) && gtk_widget_get_mapped(GTK_WIDGET(alert));
    }));
    EXPECT_EQ(buttonsLeftToRight(alert, 3),
              (std::vector<std::string>{"Cancel", "Install Shell Integration\u2026",
                                        "Upload to Home Folder"}));
    EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "0");
    test::answerAlert(alert, "0");
    EXPECT_TRUE(waitUntil([&] { return answer == 0; }));
}

}  // namespace
}  // namespace quorvel
