// The preview window and the information panel on a real display.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/textview.h>
#include <gtksourceview/gtksource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/SampleFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetTree.h"
#include "ui/files/FileInfoPanel.h"
#include "ui/files/FilePreviewWindow.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = PreviewContent::Kind;

// Walks the tree depth first, visiting each widget before its own children; root itself is never
// passed to visit.
template <class Visit>
void forEachDescendant(Gtk::Widget& root, const Visit& visit) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        visit(*child);
        forEachDescendant(*child, visit);
    }
}

// dynamic_cast means subclasses of T are collected too, in the same depth-first order the walk
// gives.
template <class T>
std::vector<T*> descendants(Gtk::Widget& root) {
    std::vector<T*> found;
    forEachDescendant(root, [&](Gtk::Widget& widget) {
        if (auto* match = dynamic_cast<T*>(&widget)) found.push_back(match);
    });
    return found;
}

// Gathers every label's text so a test can ask whether something is shown without knowing which
// widget shows it.
std::vector<std::string> labels(Gtk::Widget& root) {
    std::vector<std::string> texts;
    for (auto* label : descendants<Gtk::Label>(root)) texts.push_back(label->get_text());
    return texts;
}

// Matches whole label texts only, so "8 bytes" must be the complete text of one label.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Members initialise in declaration order, so started_ brings the toolkit up before dir and window
// are built.
class FilePreviewWindowTest : public ::testing::Test {
  protected:
    // The toolkit starts before any widget of the fixture is made.
    bool started_ = (test::sharedDelegate(), true);
    // As the browser does: the file is read first, then shown.
    void show(const fs::path& file, const std::string& title) {
        // FilePreview::inspect reads the file before showFile is called, so showing() and the
        // widgets already reflect the new file as soon as show returns; the checks after each show
        // need no wait.
        window.showFile(file, title, FilePreview::inspect(file));
    }

    test::TempDir dir;
    FilePreviewWindow window;
};

TEST_F(FilePreviewWindowTest, ShowsTextPicturesAndACardForTheRest) {
    test::writeFile(dir / "Makefile", "all:\n\techo \xC3\xA9t\xC3\xA9\n");
    show(dir / "Makefile", "Makefile");
    ASSERT_TRUE(test::waitUntil([&] { return window.get_mapped(); }));
    EXPECT_EQ(window.get_title(), "Makefile");
    // A header bar of its own, as the main window has, whatever the window manager draws.
    EXPECT_TRUE(ADW_IS_WINDOW(window.gobj()));
    EXPECT_TRUE(test::holdsWidgetOfType(window, ADW_TYPE_HEADER_BAR));
    EXPECT_EQ(window.showing(), Kind::text);
    auto views = descendants<Gtk::TextView>(window);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_FALSE(views[0]->get_editable());
    EXPECT_EQ(views[0]->get_buffer()->get_text(), "all:\n\techo \xC3\xA9t\xC3\xA9\n");
    // An empty list means every control in the window has an accessible name.
    EXPECT_EQ(test::unnamedControls(window), std::vector<std::string>{});

    // Each show reuses the same window; the text view from the previous file must be gone
    // afterwards.
    test::writeFile(dir / "pixel.png", test::tinyPng());
    show(dir / "pixel.png", "pixel.png");
    EXPECT_EQ(window.showing(), Kind::image);
    auto pictures = descendants<Gtk::Picture>(window);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(gtk_picture_get_content_fit(pictures[0]->gobj()), GTK_CONTENT_FIT_SCALE_DOWN);
    EXPECT_TRUE(descendants<Gtk::TextView>(window).empty());

    // The length argument keeps the embedded zero bytes, which a plain literal would stop at; all
    // 8 bytes are written, hence the "8 bytes" label below.
    test::writeFile(dir / "program", std::string("\x7f"
                                                 "ELF\0\0\0\x01",
                                                 8));
    show(dir / "program", "program");
    EXPECT_EQ(window.showing(), Kind::none);
    const auto texts = labels(window);
    EXPECT_TRUE(contains(texts, "program"));
    EXPECT_TRUE(contains(texts, "8 bytes"));
    auto buttons = descendants<Gtk::Button>(window);
    ASSERT_FALSE(buttons.empty());
    // The Open button is expected to be the last button in depth-first order.
    EXPECT_EQ(buttons.back()->get_label(), "Open");

    // A picture that does not load falls back to the card.
    test::writeFile(dir / "broken.png", test::tinyPng().substr(0, 20));
    show(dir / "broken.png", "broken.png");
    EXPECT_EQ(window.showing(), Kind::none);
}

// The view's buffer is cast to a source buffer; the text preview is expected to use one for
// colouring.
GtkSourceBuffer* sourceBufferOf(Gtk::TextView& view) {
    return GTK_SOURCE_BUFFER(view.get_buffer()->gobj());
}

std::string schemeOf(Gtk::TextView& view) {
    auto* scheme = gtk_source_buffer_get_style_scheme(sourceBufferOf(view));
    // With no scheme an empty string is returned, so the comparisons below stay plain string
    // checks.
    return scheme ? gtk_source_style_scheme_get_id(scheme) : "";
}

TEST_F(FilePreviewWindowTest, TextIsColouredForTheLanguageItsNameOrContentSuggests) {
    struct Case {
        std::string name, text, language;
    };
    const Case cases[] = {
        {"tool.py", "import os\nprint(os.getcwd())\n", "python3"},
        {"deploy.sh", "set -e\necho done\n", "sh"},
        {"deploy", "#!/bin/sh\necho done\n", "sh"},  // no extension: the first line tells
        {"notes.txt", "just words\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / c.name, c.text);
        show(dir / c.name, c.name);
        ASSERT_EQ(window.showing(), Kind::text);
        auto views = descendants<Gtk::TextView>(window);
        ASSERT_EQ(views.size(), 1u);
        auto* language = gtk_source_buffer_get_language(sourceBufferOf(*views[0]));
        // A buffer with no language compares as "", which is what the plain-text case expects.
        EXPECT_EQ(language ? gtk_source_language_get_id(language) : "", c.language);
        EXPECT_FALSE(views[0]->get_editable());
        EXPECT_EQ(std::string(views[0]->get_buffer()->get_text()), c.text);
    }
}

TEST_F(FilePreviewWindowTest, TextColoursFollowTheDarkStyleAndLeaveNothingBehind) {
    auto* styles = adw_style_manager_get_default();
    // The style manager is process-wide, so the destructor puts it back to default even when an
    // ASSERT returns early, keeping later tests unaffected.
    struct Restore {
        AdwStyleManager* styles;
        ~Restore() { adw_style_manager_set_color_scheme(styles, ADW_COLOR_SCHEME_DEFAULT); }
    } restore{styles};
    adw_style_manager_set_color_scheme(styles, ADW_COLOR_SCHEME_FORCE_LIGHT);
    test::writeFile(dir / "tool.py", "pass\n");
    show(dir / "tool.py", "tool.py");
    auto views = descendants<Gtk::TextView>(window);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(schemeOf(*views[0]), "Adwaita");
    adw_style_manager_set_color_scheme(styles, ADW_COLOR_SCHEME_FORCE_DARK);
    // The scheme follows the style change through the main loop, so the test waits instead of
    // checking at once.
    EXPECT_TRUE(test::waitUntil([&] { return schemeOf(*views[0]) == "Adwaita-dark"; }));

    // Once another file replaces it, the old view is gone and a style change cannot reach it.
    gpointer buffer = sourceBufferOf(*views[0]);
    // The weak pointer sets buffer to null when the buffer is finalised; the test then waits for
    // that after the picture replaces the text.
    g_object_add_weak_pointer(G_OBJECT(buffer), &buffer);
    test::writeFile(dir / "pixel.png", test::tinyPng());
    show(dir / "pixel.png", "pixel.png");
    EXPECT_TRUE(test::waitUntil([&] { return buffer == nullptr; }));
    // If the buffer outlived the wait, the weak pointer is removed so it cannot write into this
    // stack variable after the test returns.
    if (buffer) g_object_remove_weak_pointer(G_OBJECT(buffer), &buffer);
    adw_style_manager_set_color_scheme(styles, ADW_COLOR_SCHEME_FORCE_LIGHT);
}

TEST_F(FilePreviewWindowTest, ALargeTextShowsItsStartWithANote) {
    test::ScopedEnvironment environment;
    environment.set("LANG", "en_US.UTF-8");
    // LANG fixes the number format of the note. 300000 bytes with 262144 shown gives 262144/1000 =
    // 262.1 kB of 300000/1000 = 300.0 kB.
    test::writeFile(dir / "big.log", std::string(300000, 'x'));
    show(dir / "big.log", "big.log");
    EXPECT_EQ(window.showing(), Kind::text);
    EXPECT_EQ(window.shownText().size(), 262144u);
    EXPECT_TRUE(contains(labels(window), "Showing the first 262.1 kB of 300.0 kB"));
    window.close();
    EXPECT_TRUE(test::waitUntil([&] { return !window.get_visible(); }));
}

TEST_F(FilePreviewWindowTest, InfoPanelFollowsTheSelection) {
    std::optional<FileEntry> selected;
    std::optional<DirectorySize> size;
    std::vector<std::optional<FileEntry>> inspected;
    int detailReads = 0;
    // The panel gets four callbacks: the current selection, a size lookup by path, a details read
    // returning a Task (counted here), and a report of each entry it inspects.
    FileInfoPanel panel(
        {[&] { return selected; }, [&](const std::string&) { return size; },
         [&](const FileEntry&) {
             ++detailReads;
             return Task();
         },
         [&](const std::optional<FileEntry>& entry) { inspected.push_back(entry); }});
    // With no selection the panel shows its placeholder.
    EXPECT_TRUE(contains(labels(panel), "No Selection"));

    FileEntry hit;
    hit.directoryPath = "/etc";
    hit.name = "hosts";
    selected = hit;
    panel.refresh();
    auto texts = labels(panel);
    EXPECT_TRUE(contains(texts, "hosts"));
    EXPECT_TRUE(contains(texts, "Reading details\u2026"));
    // A long name broken over lines gains no hyphens.
    for (auto* label : test::descendants<Gtk::Label>(panel)) {
        if (label->get_text() != "hosts") continue;
        // The attribute iterator starts at the start of the label's text; the hyphenation
        // attribute must be present and set to FALSE.
        PangoAttrIterator* at =
            pango_attr_list_get_iterator(gtk_label_get_attributes(label->gobj()));
        auto* hyphens =
            reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(at, PANGO_ATTR_INSERT_HYPHENS));
        ASSERT_TRUE(hyphens);
        EXPECT_EQ(hyphens->value, FALSE);
        pango_attr_iterator_destroy(at);
    }
    // Only one details read has happened so far, and no Size row is shown for this entry.
    EXPECT_FALSE(contains(texts, "Size"));
    EXPECT_EQ(detailReads, 1);

    FileEntry folder = hit;
    folder.name = "sub";
    folder.kind = FileEntry::Kind::Case::directory;
    folder.permissions = "rwxr-xr-x";
    selected = folder;
    panel.refresh();
    EXPECT_TRUE(contains(labels(panel), "Calculating\u2026"));
    // Permissions read as octal per triple, r=4, w=2, x=1: rwx=7, r-x=5, r-x=5, hence 755.
    EXPECT_TRUE(contains(labels(panel), "rwxr-xr-x  (755)"));
    // Two entries were reported: the file, then the folder.
    ASSERT_EQ(inspected.size(), 2u);
    EXPECT_EQ(inspected.back(), folder);
    // A measured size with false as its second argument makes the panel add the note about
    // unreadable folders.
    size = DirectorySize::measured(4096, false);
    panel.refresh();
    EXPECT_TRUE(contains(labels(panel), "Some folders couldn\u2019t be read"));
    // Refreshing with the same selected entry and a new size starts no further details read.
    EXPECT_EQ(detailReads, 2);  // a new size is no new entry

    selected.reset();
    panel.refresh();
    EXPECT_TRUE(contains(labels(panel), "No Selection"));
    // Clearing the selection is reported as nullopt, and the placeholder returns.
    EXPECT_EQ(inspected.back(), std::nullopt);
}

}  // namespace
}  // namespace quorvel
