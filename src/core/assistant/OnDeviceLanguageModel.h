#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "core/assistant/JSONValue.h"

namespace quorvel {

// The shape of one structured answer: its description and one text property per field.
struct GenerationSchema {
    struct Property {
        std::string name;
        std::string description;
        bool optional = false;
        friend bool operator==(const Property&, const Property&) = default;
    };
    std::string description;
    std::vector<Property> properties;
    friend bool operator==(const GenerationSchema&, const GenerationSchema&) = default;
};

struct GenerationOptions {
    enum class Sampling { platformDefault, greedy };
    Sampling sampling = Sampling::platformDefault;
    std::optional<double> temperature;
    std::optional<int> maximumResponseTokens;
    friend bool operator==(const GenerationOptions&, const GenerationOptions&) = default;
};

// Why a model failed to generate. description is the model's own text, when it has one.
class GenerationError : public std::runtime_error {
  public:
    enum class Kind {
        exceededContextWindowSize,
        guardrailViolation,
        refusal,
        unsupportedLanguageOrLocale,
        rateLimited,
        other,
    };
    GenerationError(Kind kind, std::optional<std::string> description)
        : std::runtime_error(description.value_or("")),
          kind_(kind),
          description_(std::move(description)) {}
    Kind kind() const { return kind_; }
    const std::optional<std::string>& description() const { return description_; }

  private:
    Kind kind_;
    std::optional<std::string> description_;
};

// One conversation with the model, made with its instructions.
class LanguageModelSession {
  public:
    virtual ~LanguageModelSession() = default;
    // Blocks. The answer is an object with one member per schema property (an optional one
    // may be missing). Throws GenerationError, or another error passed on as it is.
    virtual JSONValue respond(const std::string& prompt, const GenerationSchema& schema,
                              bool includeSchemaInPrompt, const GenerationOptions& options,
                              const CancellationToken& cancel) = 0;
};

// The operating system's on-device language model.
class OnDeviceLanguageModel {
  public:
    enum class UnavailableReason {
        deviceNotEligible,
        appleIntelligenceNotEnabled,
        modelNotReady,
        other
    };
    struct Availability {
        bool available = false;
        UnavailableReason reason = UnavailableReason::other;
    };

    virtual ~OnDeviceLanguageModel() = default;
    virtual Availability availability() const = 0;
    virtual std::unique_ptr<LanguageModelSession> makeSession(
        const std::string& instructions) const = 0;

    // The system's model. Linux desktops ship none, so it is never available.
    static std::shared_ptr<const OnDeviceLanguageModel> systemDefault();
};

}  // namespace quorvel
