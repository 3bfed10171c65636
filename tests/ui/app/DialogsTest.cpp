/*
 * Checks that alerts raised through LinkCommandsHandler::ask and AlertPresenter::present show
 * their buttons Cancel first and carry the expected default, close and appearance responses. Each
 * test presents an AlertText and polls with waitUntil until findAlert returns a mapped dialog for
 * its message. It then reads the buttons from the widget tree and orders them by where they sit on
 * screen. A response id is the button's index in the AlertText list written as a string, and
 * answering with that id hands the index to the callback.
 */
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "UiHarness.h"
#include "core/files/UploadCollisions.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/LinkCommandsHandler.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {
namespace {

using test::waitUntil;

// Holds a button's origin in the dialog's coordinates, which buttonsCancelFirst sorts by, and its
// label.
struct ShownButton {
    double x, y;
    std::string label;
};

// The buttons the dialog shows: it keeps a row of buttons for a wide dialog and a column for
// a narrow one, and only the shown one is mapped.
void collectShownButtons(Gtk::Widget& widget, Gtk::Widget& dialog,
                         std::vector<ShownButton>& found) {
    // A button that is unmapped or has no label fails this check, and its children are then
    // searched like any other widget's. A matching button ends the descent.
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button && button->get_mapped() && !button->get_label().empty()) {
        double x = 0, y = 0;
        // A button whose origin cannot be translated into the dialog's coordinates is left out.
        if (button->translate_coordinates(dialog, 0, 0, x, y))
            found.push_back({x, y, button->get_label()});
        return;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectShownButtons(*child, dialog, found);
}

// Labels in GNOME's reading order of a dialog's buttons: Cancel first, the action last. In a
// row that is left to right; in a column (buttons too wide for a row) bottom to top.
std::vector<std::string> buttonsCancelFirst(AdwMessageDialog* alert) {
    // Wraps the C dialog so the gtkmm child walk can start from it.
    auto& dialog = *Glib::wrap(GTK_WIDGET(alert));
    std::vector<ShownButton> found;
    collectShownButtons(dialog, dialog, found);
    // The buttons form a column when there is more than one and all share the first button's x.
    // For example, three buttons at x = 12 make a column. A single button is treated as a row.
    const bool column =
        found.size() > 1 && std::ranges::all_of(found, [&](auto& b) { return b.x == found[0].x; });
    // A column is sorted by falling y, bottom first, and a row by rising x. For example, a row at
    // x 10, 120 and 260 reads left to right.
    std::ranges::sort(found, [column](const ShownButton& a, const ShownButton& b) {
        return column ? a.y > b.y : a.x < b.x;
    });
    std::vector<std::string> labels;
    for (const auto& button : found) labels.push_back(button.label);
    return labels;
}

// Formats labels for failure messages. For example, {"Cancel", "Add"} gives "[Cancel][Add]".
std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (const auto& label : labels) text += "[" + label + "]";
    return text;
}

// Index 0 is "Add & Connect" and index 1 is "Cancel", so the response id "1" below means Cancel.
const AlertText kLinkQuestion{
    "Add and connect to \u201Cdb1\u201D?", "A link wants to add db1.", {"Add & Connect", "Cancel"}};

TEST(Dialogs, ALinkQuestionHasCancelOnTheLeftAndAsTheDefault) {
    auto& delegate = test::sharedDelegate();
    LinkCommandsHandler links(delegate.application(), delegate.windowManager());
    // Starts at -2 so that no button index can be mistaken for a callback that never ran.
    int answer = -2;
    links.ask(kLinkQuestion, [&](int button) { answer = button; });
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = test::findAlert(kLinkQuestion.message)) &&
               gtk_widget_get_mapped(GTK_WIDGET(alert));
    }));
    const std::vector<std::string> expected{"Cancel", "Add & Connect"};
    // The order is polled until it matches or the wait gives up, and the failure message prints
    // the last order read.
    EXPECT_TRUE(waitUntil([&] { return buttonsCancelFirst(alert) == expected; }))
        << joined(buttonsCancelFirst(alert));
    // Both the default and the close response are Cancel's index.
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
    // The shown order is the listed order reversed, so the first listed action, response "0", sits
    // at the far end as the default.
    const std::vector<std::string> expected{"Cancel", "Install Shell Integration\u2026",
                                            "Upload to Home Folder"};
    EXPECT_TRUE(waitUntil([&] { return buttonsCancelFirst(alert) == expected; }))
        << joined(buttonsCancelFirst(alert));
    EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "0");
    test::answerAlert(alert, "0");
    EXPECT_TRUE(waitUntil([&] { return answer == 0; }));
}

// Replace, the step the user came for, is the default and looks it.
TEST(Dialogs, AnUploadCollisionShowsReplaceAsTheSuggestedDefault) {
    const auto question = UploadCollisions::question("notes.txt", "web:/srv", false, {});
    AlertPresenter::present(nullptr, test::sharedDelegate().application(), question, [](int) {});
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = test::findAlert(question.message)) &&
               gtk_widget_get_mapped(GTK_WIDGET(alert));
    }));
    // Response "0" is the Replace button, which must also be the default and carry the suggested
    // appearance.
    EXPECT_STREQ(adw_message_dialog_get_response_label(alert, "0"), "Replace");
    EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "0");
    EXPECT_EQ(adw_message_dialog_get_response_appearance(alert, "0"), ADW_RESPONSE_SUGGESTED);
    // Answers with a different response only so the dialog closes. The callback ignores it.
    test::answerAlert(alert, "2");
}

}  // namespace
}  // namespace quorvel
