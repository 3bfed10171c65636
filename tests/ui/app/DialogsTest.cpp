#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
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

// The labels of the buttons in the dialog's wide layout, the row of buttons, left to right
// (it also keeps a narrow layout, a column, for small widths).
void collectWideRow(Gtk::Widget& widget, std::vector<std::string>& labels) {
    if (auto* box = dynamic_cast<Gtk::Box*>(&widget);
        box && box->get_orientation() == Gtk::Orientation::HORIZONTAL && labels.empty()) {
        for (auto* child = box->get_first_child(); child; child = child->get_next_sibling())
            if (auto* button = dynamic_cast<Gtk::Button*>(child);
                button && !button->get_label().empty())
                labels.push_back(button->get_label());
        if (!labels.empty()) return;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectWideRow(*child, labels);
}

std::vector<std::string> buttonsLeftToRight(AdwMessageDialog* alert) {
    std::vector<std::string> labels;
    collectWideRow(*Glib::wrap(GTK_WIDGET(alert)), labels);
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
    EXPECT_EQ(buttonsLeftToRight(alert), (std::vector<std::string>{"Cancel", "Add & Connect"}));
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
    EXPECT_EQ(buttonsLeftToRight(alert),
              (std::vector<std::string>{"Cancel", "Install Shell Integration\u2026",
                                        "Upload to Home Folder"}));
    EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "0");
    test::answerAlert(alert, "0");
    EXPECT_TRUE(waitUntil([&] { return answer == 0; }));
}

}  // namespace
}  // namespace quorvel
