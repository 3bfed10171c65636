#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/store/ModelContainer.h"
#include "support/TempDir.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/common/SnippetEditorView.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Every layout beside a view is in the program and builds: a template with a typo in a class
// or property name fails here, not when a person first opens that view.
TEST(UiTemplate, EveryTemplateBesideAViewBuildsFromTheProgram) {
    test::sharedDelegate();  // the toolkit is up
    const fs::path views = fs::path(QUORVEL_TEST_SOURCE_DIR) / ".." / "src" / "ui";
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(views)) {
        if (entry.path().extension() != ".ui") continue;
        ++found;
        const auto file = fs::relative(entry.path(), views).string();
        SCOPED_TRACE(file);
        Glib::RefPtr<Gtk::Builder> builder;
        ASSERT_NO_THROW(builder = UiTemplate::load(file));
        EXPECT_NO_THROW(UiTemplate::object(builder, "view", GTK_TYPE_WIDGET));
        // A window the builder made stays until it is destroyed.
        if (auto* window = gtk_builder_get_object(builder->gobj(), "view"); GTK_IS_WINDOW(window))
            gtk_window_destroy(GTK_WINDOW(window));
    }
    EXPECT_GT(found, 0);
}

// A child the code expects and the template lacks, or has as another kind of widget, stops
// the view's construction with the child's name.
TEST(UiTemplate, AMissingOrMistypedChildThrowsWithItsName) {
    test::sharedDelegate();
    auto builder = Gtk::Builder::create_from_string(
        "<interface><object class='GtkBox' id='view'><child>"
        "<object class='GtkLabel' id='title'/></child></object></interface>");
    EXPECT_EQ(&UiTemplate::widget<Gtk::Label>(builder, "title"),
              Glib::wrap(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "title"))));
    struct Case {
        const char* id;
        const char* named;
    };
    for (const auto& [id, named] : {Case{"subtitle", "subtitle"}, Case{"title", "GtkButton"}}) {
        SCOPED_TRACE(id);
        try {
            UiTemplate::widget<Gtk::Button>(builder, id);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(named), std::string::npos) << error.what();
        }
    }
}

// The builder that made a sheet holds a reference to it while it lives; the sheet must still
// go with its owner, and its window with it.
TEST(UiTemplate, ASheetMadeFromItsTemplateGoesWithItsOwner) {
    test::sharedDelegate();
    test::TempDir dir;
    ModelContainer container(dir / "Quorvel.store");
    Gtk::Window parent;
    auto sheet = SnippetEditorView::create(parent, container.mainContext(), nullptr, "uptime");
    EXPECT_EQ(sheet->commandField().get_buffer()->get_text(), "uptime");
    bool finalised = false;
    g_object_weak_ref(
        G_OBJECT(sheet->gobj()), [](gpointer done, GObject*) { *static_cast<bool*>(done) = true; },
        &finalised);
    sheet->present();
    sheet.reset();
    EXPECT_TRUE(test::waitUntil([&] { return finalised; }));
}

}  // namespace
}  // namespace quorvel
