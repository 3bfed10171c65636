/*
 * Turns a natural-language request into one command suggestion on the on-device model. suggest
 * checks availability and opens a fresh session with kInstructions. It then sends the prompt built
 * from the session description, trimmed terminal output and request, bound to schema(), and reads
 * the reply into a CommandSuggestion. Unavailability reasons and generation error kinds map to
 * translated user texts, and one reason table feeds both the panel's long message and the short
 * reason shown in Settings. Failures leave as AssistantError: unavailable before generation, and
 * failed for a generation error or a reply that lacks a required text member.
 */
#include "core/assistant/FoundationModelsAssistant.h"

#include "base/Translation.h"
#include "core/assistant/AssistantError.h"
#include "core/util/TextRules.h"

namespace quorvel {

const char* const FoundationModelsAssistant::kInstructions =
    "You are a shell command assistant inside a Linux terminal app. Given a natural-language "
    "request, suggest exactly one command line for the described session. Prefer safe, standard "
    "tools. Never omit the caution for a destructive or risky command.";

namespace {

// Why the model cannot answer: the full text, which points to Settings, and the few words
// that the backend choice in Settings shows.
struct UnavailableTexts {
    const char* message;
    const char* reason;
};

// Each known reason gets its own pair of texts; other, and any value outside the listed cases,
// falls through to the generic pair after the switch, whose two texts are identical.
UnavailableTexts unavailableTexts(OnDeviceLanguageModel::UnavailableReason reason) {
    using Reason = OnDeviceLanguageModel::UnavailableReason;
    switch (reason) {
        case Reason::deviceNotEligible:
            return {_("This computer doesn't support the on-device model. Switch to Claude in "
                      "Preferences → Command Assistant."),
                    _("This computer has no on-device model.")};
        case Reason::appleIntelligenceNotEnabled:
            return {_("Turn on the on-device model in system settings, or switch to Claude in "
                      "Preferences → Command Assistant."),
                    _("The on-device model is turned off in system settings.")};
        case Reason::modelNotReady:
            return {_("The on-device model is still getting ready. Try again in a bit."),
                    _("The on-device model is still getting ready.")};
        case Reason::other:
            break;
    }
    return {_("The on-device model is currently unavailable."),
            _("The on-device model is currently unavailable.")};
}

std::string unavailableText(OnDeviceLanguageModel::UnavailableReason reason) {
    return unavailableTexts(reason).message;
}

// Known error kinds get fixed advice, with guardrail and refusal sharing one message because both
// mean the model chose not to answer; for other, the error's own description is shown when it has
// non-empty text, else the generic failure line.
std::string generationFailureText(const GenerationError& error) {
    switch (error.kind()) {
        case GenerationError::Kind::exceededContextWindowSize:
            return _(
                "The request is too long for the on-device model — try again without terminal "
                "context, or switch to Claude.");
        case GenerationError::Kind::guardrailViolation:
        case GenerationError::Kind::refusal:
            return _(
                "The on-device model declined this request. Claude (Preferences → Command "
                "Assistant) may handle it.");
        case GenerationError::Kind::unsupportedLanguageOrLocale:
            return _(
                "The on-device model doesn't support this language. Try English or switch to "
                "Claude.");
        case GenerationError::Kind::rateLimited:
            return _("The on-device model is busy. Try again in a moment.");
        case GenerationError::Kind::other:
            break;
    }
    if (error.description() && !error.description()->empty()) return *error.description();
    return _("The on-device model failed to answer.");
}

// A missing member and a member that is not a string both throw failed with the generic text, so a
// malformed reply reaches the user as a failed answer rather than a JSON error.
std::string requiredText(const JSONValue& answer, const char* name) {
    auto value = answer.member(name);
    if (!value || !value->stringValue())
        throw AssistantError::failed(_("The on-device model failed to answer."));
    return *value->stringValue();
}

// command and explanation are required; caution is taken only when present as a string, so a null
// or numeric caution leaves none, while an empty caution string is kept as given.
CommandSuggestion readAnswer(const JSONValue& answer) {
    CommandSuggestion suggestion{requiredText(answer, "command"),
                                 requiredText(answer, "explanation"), std::nullopt};
    if (auto caution = answer.member("caution"); caution && caution->stringValue())
        suggestion.caution = *caution->stringValue();
    return suggestion;
}

}  // namespace

std::string FoundationModelsAssistant::prompt(const std::string& request,
                                              const AssistantContext& context) {
    std::string text = "Session: " + context.sessionDescription + "\n";
    // Absent or empty output adds no block; otherwise only its last kRecentOutputCharacters
    // grapheme clusters go in, so a character made of several code points is never split. Example:
    // session "bash", no output, request "list files" gives "Session: bash\nRequest: list files".
    if (context.recentOutput && !context.recentOutput->empty())
        text += "Recent terminal output:\n" +
                TextRules::lastGraphemeClusters(*context.recentOutput, kRecentOutputCharacters) +
                "\n";
    return text + "Request: " + request;
}

GenerationSchema FoundationModelsAssistant::schema() {
    // The boolean after each description marks the member optional; only caution is, matching
    // readAnswer, which requires the other two.
    return {
        "A shell command suggestion for the user's request.",
        {{"command",
          "A single command line that fulfills the request. No backticks, no commentary.", false},
         {"explanation", "One or two sentences explaining what the command does and its key flags.",
          false},
         {"caution",
          "A short warning if the command is destructive or has surprising side effects; "
          "omit if harmless.",
          true}}};
}

CommandSuggestion FoundationModelsAssistant::suggest(const std::string& request,
                                                     const AssistantContext& context,
                                                     const CancellationToken& cancel) const {
    // Availability is checked before a session is opened, so the user gets the reason-specific
    // text instead of a generation error.
    auto availability = model_->availability();
    if (!availability.available)
        throw AssistantError::unavailable(unavailableText(availability.reason));
    auto session = model_->makeSession(kInstructions);
    if (!session) throw AssistantError::unavailable(unavailableText(availability.reason));
    GenerationOptions options;
    // Greedy sampling takes the most likely choice at each step instead of drawing at random.
    options.sampling = GenerationOptions::Sampling::greedy;
    try {
        // Only GenerationError is translated here; the AssistantError thrown by readAnswer and any
        // other exception pass through unchanged.
        return readAnswer(
            session->respond(prompt(request, context), schema(), true, options, cancel));
    } catch (const GenerationError& error) {
        throw AssistantError::failed(generationFailureText(error));
    }
}

// Reads availability afresh on each call without opening a session; it differs from
// unavailableReason only in which text of the pair it returns.
std::optional<std::string> FoundationModelsAssistant::unavailableMessage(
    const OnDeviceLanguageModel& model) {
    const auto availability = model.availability();
    if (availability.available) return std::nullopt;
    return unavailableText(availability.reason);
}

std::optional<std::string> FoundationModelsAssistant::unavailableReason(
    const OnDeviceLanguageModel& model) {
    const auto availability = model.availability();
    if (availability.available) return std::nullopt;
    return unavailableTexts(availability.reason).reason;
}

}  // namespace quorvel
