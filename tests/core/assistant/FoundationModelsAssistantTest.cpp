/*
 * Tests FoundationModelsAssistant with FakeModel, a scripted on-device model that hands each new
 * session a shared Record and a copy of its answer function. Because the Record is shared, the
 * test can read the instructions, prompts, schema and options the assistant used after the
 * sessions are gone. The tests check that each suggestion opens a new greedy session with the
 * fixed instructions and a three-property schema, how the prompt is built from the context and
 * trimmed terminal output, and the user text produced for each unavailability reason and each
 * generation error.
 */
#include <gtest/gtest.h>

#include "core/assistant/AssistantError.h"
#include "core/assistant/FoundationModelsAssistant.h"

using namespace quorvel;

namespace {

// A model that records what it is asked and answers as scripted.
class FakeModel : public OnDeviceLanguageModel {
  public:
    // Filled by makeSession and respond: instructions and prompts accumulate over all sessions,
    // while schema, options and schemaInPrompt hold only the last call.
    struct Record {
        std::vector<std::string> instructions;
        std::vector<std::string> prompts;
        std::optional<GenerationSchema> schema;
        std::optional<GenerationOptions> options;
        bool schemaInPrompt = false;
    };

    // Available by default; the reason is only read once the flag is set false.
    Availability availability_{true, UnavailableReason::other};
    // Answers with a command and an explanation and no caution; tests replace it with one that
    // returns other fields or throws.
    std::function<JSONValue()> answer = [] {
        return JSONValue::object({{"command", "ls"}, {"explanation", "Lists."}});
    };
    // Shared by the model and every session it creates, so what was recorded outlives the
    // sessions.
    std::shared_ptr<Record> record = std::make_shared<Record>();

    Availability availability() const override { return availability_; }
    // Logs the instructions once per call, so the number of entries equals the number of sessions
    // opened.
    std::unique_ptr<LanguageModelSession> makeSession(
        const std::string& instructions) const override {
        record->instructions.push_back(instructions);
        // The session takes the answer as it is at this moment, so replacing answer later does not
        // affect sessions already made.
        return std::make_unique<Session>(record, answer);
    }

  private:
    class Session : public LanguageModelSession {
      public:
        Session(std::shared_ptr<Record> record, std::function<JSONValue()> answer)
            : record_(std::move(record)), answer_(std::move(answer)) {}
        // Records everything it was given before calling answer_, so an answer that throws still
        // leaves the prompt recorded.
        JSONValue respond(const std::string& prompt, const GenerationSchema& schema,
                          bool includeSchemaInPrompt, const GenerationOptions& options,
                          const CancellationToken&) override {
            record_->prompts.push_back(prompt);
            record_->schema = schema;
            record_->options = options;
            record_->schemaInPrompt = includeSchemaInPrompt;
            return answer_();
        }

      private:
        std::shared_ptr<Record> record_;
        std::function<JSONValue()> answer_;
    };
};

// Runs one suggestion with request x and a context without terminal output and returns the message
// of whatever it throws, or (no error).
std::string errorText(const FoundationModelsAssistant& assistant) {
    try {
        assistant.suggest("x", {"s", std::nullopt}, CancellationToken());
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(FoundationModelsAssistantTest, AsksAFreshGreedySessionWithTheSchema) {
    auto model = std::make_shared<FakeModel>();
    // Leading and trailing spaces and an empty caution come back unchanged, so the assistant
    // neither trims nor drops fields.
    model->answer = [] {
        return JSONValue::object({{"command", " df "}, {"explanation", "Free."}, {"caution", ""}});
    };
    FoundationModelsAssistant assistant(model);
    AssistantContext context{"local Debian 12, shell bash", std::nullopt};
    EXPECT_EQ(assistant.suggest("disk", context, CancellationToken()),
              (CommandSuggestion{" df ", "Free.", ""}));
    // A second request must open a second session rather than reuse the first one.
    assistant.suggest("again", context, CancellationToken());

    const auto& record = *model->record;
    ASSERT_EQ(record.instructions.size(), 2u);
    EXPECT_EQ(record.instructions[0], FoundationModelsAssistant::kInstructions);
    // Without terminal output the prompt is only the session line and the request line.
    EXPECT_EQ(record.prompts[0], "Session: local Debian 12, shell bash\nRequest: disk");
    EXPECT_TRUE(record.schemaInPrompt);
    // Greedy sampling, with the other two options left empty.
    EXPECT_EQ(record.options, (GenerationOptions{GenerationOptions::Sampling::greedy, {}, {}}));
    ASSERT_TRUE(record.schema);
    EXPECT_EQ(record.schema->description, "A shell command suggestion for the user's request.");
    // The third property, caution, is optional, while the first is required.
    ASSERT_EQ(record.schema->properties.size(), 3u);
    EXPECT_EQ(record.schema->properties[2].name, "caution");
    EXPECT_TRUE(record.schema->properties[2].optional);
    EXPECT_FALSE(record.schema->properties[0].optional);
}

TEST(FoundationModelsAssistantTest, PromptTakesTheLastCharactersOfTheTerminal) {
    // 4000 characters: é, 3998 a and Z. Only the last 1500 are kept, 1499 a and the Z, so é and
    // the first 2499 a are cut.
    std::string longOutput = "\u00e9" + std::string(3998, 'a') + "Z";  // é is one character
    auto prompt = FoundationModelsAssistant::prompt("r", {"s", longOutput});
    EXPECT_EQ(prompt,
              "Session: s\nRecent terminal output:\n" + std::string(1499, 'a') + "Z\nRequest: r");
    // e followed by a combining accent is one character of two code points; at 1499 characters the
    // output is within the limit and is kept whole.
    std::string shortOutput =
        "e\u0301" + std::string(1498, 'b');  // 1499 characters, 1500 code points
    EXPECT_EQ(FoundationModelsAssistant::prompt("r", {"s", shortOutput}),
              "Session: s\nRecent terminal output:\n" + shortOutput + "\nRequest: r");
    // Empty terminal output leaves out the whole output section, heading included.
    EXPECT_EQ(FoundationModelsAssistant::prompt("r", {"s", ""}), "Session: s\nRequest: r");
}

TEST(FoundationModelsAssistantTest, UnavailabilityAndGenerationErrorsHaveTheirTexts) {
    using Reason = OnDeviceLanguageModel::UnavailableReason;
    const std::pair<Reason, const char*> reasons[] = {
        {Reason::deviceNotEligible,
         "This computer doesn't support the on-device model. Switch to Claude in Preferences → "
         "Command Assistant."},
        {Reason::appleIntelligenceNotEnabled,
         "Turn on the on-device model in system settings, or switch to Claude in Preferences → "
         "Command Assistant."},
        {Reason::modelNotReady, "The on-device model is still getting ready. Try again in a bit."},
        {Reason::other, "The on-device model is currently unavailable."},
    };
    // An unavailable model fails before any session is opened, so no instructions are recorded.
    for (const auto& [reason, text] : reasons) {
        auto model = std::make_shared<FakeModel>();
        model->availability_ = {false, reason};
        EXPECT_EQ(errorText(FoundationModelsAssistant(model)), text);
        EXPECT_TRUE(model->record->instructions.empty());
    }

    using Kind = GenerationError::Kind;
    const std::string declined =
        "The on-device model declined this request. Claude (Preferences → Command Assistant) may "
        "handle it.";
    // A refusal uses the fixed declined text even when it has a description, while other uses its
    // description when there is one and a fixed text otherwise.
    const std::tuple<Kind, std::optional<std::string>, std::string> errors[] = {
        {Kind::exceededContextWindowSize, std::nullopt,
         "The request is too long for the on-device model — try again without terminal context, or "
         "switch to Claude."},
        {Kind::guardrailViolation, std::nullopt, declined},
        {Kind::refusal, "ignored", declined},
        {Kind::unsupportedLanguageOrLocale, std::nullopt,
         "The on-device model doesn't support this language. Try English or switch to Claude."},
        {Kind::rateLimited, std::nullopt, "The on-device model is busy. Try again in a moment."},
        {Kind::other, "Its own words.", "Its own words."},
        {Kind::other, std::nullopt, "The on-device model failed to answer."},
    };
    for (const auto& [kind, description, text] : errors) {
        auto model = std::make_shared<FakeModel>();
        // The kind and description are copied into the answer, which throws them as a
        // GenerationError when respond calls it.
        model->answer = [kind = kind, description = description]() -> JSONValue {
            throw GenerationError(kind, description);
        };
        EXPECT_EQ(errorText(FoundationModelsAssistant(model)), text);
    }

    auto model = std::make_shared<FakeModel>();
    // An exception that is not a GenerationError passes through with its own message.
    model->answer = []() -> JSONValue { throw std::runtime_error("platform failure"); };
    EXPECT_EQ(errorText(FoundationModelsAssistant(model)), "platform failure");
}
