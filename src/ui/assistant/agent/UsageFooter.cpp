#include "ui/assistant/agent/UsageFooter.h"

#include "ui/assistant/agent/AgentStyle.h"
#include "ui/common/AccessibleName.h"

namespace quorvel {

UsageFooter::UsageFooter() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    set_margin_start(12);
    set_margin_end(12);
    set_margin_top(3);
    set_margin_bottom(3);
    add_css_class("caption");
    add_css_class("dim-label");
    setSymbol(symbol_, "chart.bar.xaxis");
    // The text beside it says what it shows.
    hideFromScreenReaders(symbol_);
    append(symbol_);
    // Read whole in a narrow panel too: each part wraps rather than being cut.
    for (auto* label : {&summary_, &dot_, &quota_, &resets_}) {
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_xalign(0);
        label->set_use_markup(false);
        append(*label);
    }
    dot_.add_css_class("agent-tertiary");
    resets_.add_css_class("agent-tertiary");
}

void UsageFooter::show(const UsageFooterText& text) {
    summary_.set_text(text.summary);
    dot_.set_visible(text.quota.has_value());
    quota_.set_visible(text.quota.has_value());
    quota_.set_text(text.quota.value_or(""));
    resets_.set_visible(text.resets.has_value());
    resets_.set_text(text.resets.value_or(""));
    // Setting a tooltip, even the same one, makes GTK query the pointer over X: only a new
    // text is set.
    if (get_tooltip_text().raw() != text.explanation) set_tooltip_text(text.explanation);
}

}  // namespace quorvel
