/*
 * Builds the sheet that asks what a tool result holding secret material may send. The constructor
 * appends the header, the findings, the redacted preview and the buttons to content_ in the order
 * they appear, then routes Escape and the window's close request to the same choice as Send
 * Nothing. Every button and key ends in answer(), which only resolves the release, so the sheet
 * stays up until its owner closes it.
 */
#include "ui/assistant/agent/OutputReleaseSheet.h"

#include <gtkmm/shortcutcontroller.h>

#include "core/assistant/SecretScan.h"
#include "core/assistant/agent/OutputRelease.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/assistant/agent/TranscriptLimits.h"
#include "core/util/VisibleCommandText.h"
#include "ui/assistant/agent/AgentStyle.h"

namespace quorvel {

namespace {

// The preview pane's height; showTextPreview sets it as a size request, so a longer result scrolls
// inside the pane.
constexpr int kPreviewHeightPoints = 180;
// A label lays its whole text out at once; a tool result is at most a few thousand characters,
// but the bound keeps a sheet cheap whatever comes.
constexpr std::size_t kPreviewBytes = 64 * 1024;

}  // namespace

OutputReleaseSheet::OutputReleaseSheet(Gtk::Window& parent, std::shared_ptr<OutputRelease> release)
    : release_(std::move(release)) {
    prepareAgentSheet(*this, parent, kWidthPoints);

    content_.set_margin(20);
    buildHeader();
    buildFindings();
    buildPreview();
    buildButtons();
    set_child(content_);
    // The keyboard starts on Send Redacted, which buildButtons also makes the default widget, so
    // Return picks it.
    set_focus(sendRedacted_);

    auto shortcuts = Gtk::ShortcutController::create();
    // Escape gives the same answer as Send Nothing; returning true marks the key as handled.
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            answer(OutputReleaseChoice::sendNothing);
            return true;
        })));
    add_controller(shortcuts);
    // Connected before the default handler, and returning true keeps the window open: closing it
    // only answers, and the window goes away when the owner closes it.
    signal_close_request().connect(
        [this] {
            answer(OutputReleaseChoice::sendNothing);
            return true;
        },
        false);
}

void OutputReleaseSheet::buildHeader() {
    const std::string title = _("Secrets in the Output");
    set_title(title);
    header_.show("key.fill", "warning", title, release_->hostDescription());
    content_.append(header_);

    // The release is taken to have a run; the source line dereferences it without a check.
    const auto& run = *release_->run();
    plainLabel(source_,
               TranscriptLimits::shortened(visibleCommandText(run.hostPrefix() + run.command()),
                                           TranscriptLimits::kCommandBytes));
    source_.add_css_class("monospace");
    source_.set_selectable(true);
    // Where the output came from, not what is asked about: a few lines say enough.
    source_.set_lines(3);
    source_.set_ellipsize(Pango::EllipsizeMode::END);
    content_.append(source_);
}

void OutputReleaseSheet::buildFindings() {
    plainLabel(explanation_, _("This output looks like it holds secret material:"));
    content_.append(explanation_);
    // kindList_ owns each label through make_managed; kinds_ keeps plain pointers to the same
    // labels so kindLabels() can reach them.
    for (auto kind : release_->kinds()) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        // Translators: an item of a list; %1 names a kind of secret.
        plainLabel(*label, compose(_("\u2022 %1"), {_(SecretScan::userName(kind))}));
        label->set_margin_start(12);
        kindList_.append(*label);
        kinds_.push_back(label);
    }
    content_.append(kindList_);
}

void OutputReleaseSheet::buildPreview() {
    auto* heading = Gtk::make_managed<Gtk::Label>();
    plainLabel(*heading, _("With the secrets replaced, the AI service gets:"));
    heading->add_css_class("caption");
    heading->add_css_class("dim-label");
    content_.append(*heading);
    // Only the redacted text is shown, escaped and cut to kPreviewBytes, so no secret that was
    // found appears on the sheet itself.
    showTextPreview(
        previewArea_, preview_,
        TranscriptLimits::shortened(visibleContentsText(release_->redactedText()), kPreviewBytes),
        kPreviewHeightPoints);
    // Without overlay scrolling the scrollbar stays visible, so a result longer than the pane
    // shows that more follows.
    previewArea_.set_overlay_scrolling(false);
    content_.append(previewArea_);
}

void OutputReleaseSheet::buildButtons() {
    sendAsIs_.add_css_class("destructive-action");
    sendAsIs_.set_tooltip_text(_("Send the secrets to the AI service too"));
    sendRedacted_.add_css_class("suggested-action");
    // The expanding spacer keeps Send Nothing at the left and pushes the two sending buttons to
    // the right edge.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons_.append(sendNothing_);
    buttons_.append(*spacer);
    buttons_.append(sendAsIs_);
    buttons_.append(sendRedacted_);
    content_.append(buttons_);
    set_default_widget(sendRedacted_);

    sendNothing_.signal_clicked().connect([this] { answer(OutputReleaseChoice::sendNothing); });
    sendAsIs_.signal_clicked().connect([this] { answer(OutputReleaseChoice::sendAsIs); });
    sendRedacted_.signal_clicked().connect([this] { answer(OutputReleaseChoice::sendRedacted); });
}

void OutputReleaseSheet::answer(OutputReleaseChoice choice) { release_->resolve(choice); }

}  // namespace quorvel
