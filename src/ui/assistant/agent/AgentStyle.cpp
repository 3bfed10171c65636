#include "ui/assistant/agent/AgentStyle.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include "ui/sidebar/SidebarIcons.h"

namespace quorvel {

namespace {

constexpr const char* kStyle = R"(
.agent-tertiary { opacity: 0.55; }
.agent-quinary { background-color: alpha(currentColor, 0.05); border-radius: 8px; }
.agent-suggestion { background-color: alpha(currentColor, 0.05); border-radius: 7px; }
.agent-suggestion label { font-weight: normal; }
.agent-quaternary { background-color: alpha(currentColor, 0.08); border-radius: 6px; }
.agent-divider { border-top: 1px solid @borders; }
.agent-input, .agent-input text { background: none; }
)";

}  // namespace

void installAgentStyle() {
    static Glib::RefPtr<Gtk::CssProvider> provider;
    if (provider) return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kStyle);
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setSymbol(Gtk::Image& image, std::string_view symbol) {
    image.set_from_icon_name(SidebarIcons::iconName(symbol));
}

}  // namespace quorvel
