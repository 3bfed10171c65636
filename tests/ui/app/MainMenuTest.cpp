/*
 * Builds the main menu model and checks its item labels. collectLabels walks a Gio::MenuModel
 * depth first, recording each item's label before descending into its sections and then its
 * submenus, so labelsOf gives every label in menu order. One test requires the words used on this
 * desktop and rejects others. The other test checks that showFullScreenState swaps the fullscreen
 * item's label between Fullscreen and Leave Fullscreen while the item keeps its position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/app/MainMenu.h"

namespace quorvel {
namespace {

// Every item's label, menus and sections flattened in order.
void collectLabels(const Glib::RefPtr<Gio::MenuModel>& model, std::vector<std::string>& labels) {
    for (int i = 0; i < model->get_n_items(); ++i) {
        // The label is requested as a string variant. Items without one, such as pure section
        // holders, return null and add nothing.
        auto label =
            model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VariantType("s"));
        if (label)
            labels.push_back(
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
        // Both link kinds are followed for each item, so labels nested at any depth appear right
        // after their parent's label.
        for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU})
            if (auto child = model->get_item_link(i, link)) collectLabels(child, labels);
    }
}

std::vector<std::string> labelsOf(const Glib::RefPtr<Gio::MenuModel>& model) {
    std::vector<std::string> labels;
    collectLabels(model, labels);
    return labels;
}

bool has(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(MainMenu, SpeaksThisDesktopsWords) {
    const auto labels = labelsOf(MainMenu::build());
    for (const char* label : {"Use Alt as Meta Key", "Maximize", "Fullscreen"})
        EXPECT_TRUE(has(labels, label)) << label;
    for (const char* label : {"Use Option as Meta Key", "Zoom", "Bring All to Front", "Services",
                              "Hide Others", "Check for Updates…"})
        EXPECT_FALSE(has(labels, label)) << label;
}

TEST(MainMenu, TheFullScreenItemSaysWhatItWillDo) {
    auto bar = MainMenu::build();
    // Each call must report true before the labels are read again.
    ASSERT_TRUE(MainMenu::showFullScreenState(bar, true));
    auto labels = labelsOf(bar);
    EXPECT_TRUE(has(labels, "Leave Fullscreen"));
    EXPECT_FALSE(has(labels, "Fullscreen"));
    ASSERT_TRUE(MainMenu::showFullScreenState(bar, false));
    labels = labelsOf(bar);
    EXPECT_TRUE(has(labels, "Fullscreen"));
    EXPECT_FALSE(has(labels, "Leave Fullscreen"));
    // The item keeps its place after Use Alt as Meta Key.
    const auto meta = std::find(labels.begin(), labels.end(), "Use Alt as Meta Key");
    ASSERT_NE(meta, labels.end());
    // Relies on the flattened order: the label right after the Meta item must be the fullscreen
    // item's.
    EXPECT_EQ(*(meta + 1), "Fullscreen");
}

}  // namespace
}  // namespace quorvel
