#pragma once

#include <stdexcept>
#include <string>

#include "base/Translation.h"

namespace quorvel {

// A failure of the command assistant or of the AI service's clients. what() is the text the
// user reads; callers show it, and branch on the kind only to offer a way on (Settings for a
// refused key).
class AssistantError : public std::runtime_error {
  public:
    enum class Kind { unavailable, refused, httpError, failed, missingAPIKey, keyRefused };

    static AssistantError unavailable(const std::string& message) {
        return {Kind::unavailable, message, 0};
    }
    static AssistantError refused(const std::string& reason) {
        return {Kind::refused, compose(_("The model declined this request: %1"), {reason}), 0};
    }
    static AssistantError httpError(int status, const std::string& message) {
        return {Kind::httpError,
                compose(_("Claude API error (%1): %2"), {std::to_string(status), message}), status};
    }
    static AssistantError failed(const std::string& message) { return {Kind::failed, message, 0}; }
    static AssistantError missingAPIKey() {
        return {Kind::missingAPIKey,
                _("No Claude API key is set. Add one in Preferences → Claude API."), 0};
    }

    // A 401: the service did not take the stored key. message is the service's own.
    static AssistantError keyRefused(const std::string& message) {
        return {Kind::keyRefused,
                compose(_("The Claude API refused the stored API key (%1). Check the key in "
                          "Preferences → Claude API."),
                        {message}),
                401};
    }

    // A 400 for a conversation past the model's context: every later request would fail the
    // same way until it is cleared.
    static AssistantError conversationTooLong(const std::string& message) {
        return {Kind::httpError,
                compose(_("The conversation has grown past what the model can read (%1). Clear "
                          "the conversation to go on."),
                        {message}),
                400};
    }

    Kind kind() const { return kind_; }
    // The HTTP status of an httpError, else 0.
    int status() const { return status_; }
    std::string errorDescription() const { return what(); }

  private:
    AssistantError(Kind kind, const std::string& text, int status)
        : std::runtime_error(text), kind_(kind), status_(status) {}

    Kind kind_;
    int status_;
};

}  // namespace quorvel
