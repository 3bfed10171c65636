/*
 * Adds each distinct style text to the default display once, at application priority; a static
 * set, searched by string_view through std::less<>, makes a repeated text return at once.
 */
#include "ui/common/StyleSheet.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <set>
#include <string>

namespace quorvel {

void installStyleSheet(std::string_view css) {
    static std::set<std::string, std::less<>> installed;
    if (installed.contains(css)) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(css));
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed.emplace(css);
}

}  // namespace quorvel
