#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/assistant/CommandAssistant.h"
#include "core/assistant/SuggestionPanelModel.h"
#include "support/MainLoopUntil.h"

namespace quorvel {
namespace {

using test::runMainLoopUntil;

// A backend that answers at once: the request it was given as the command, or a failure.
class EchoAssistant : public CommandAssistant {
  public:
    explicit EchoAssistant(bool fails) : fails_(fails) {}
    CommandSuggestion suggest(const std::string& request, const AssistantContext&,
                              const CancellationToken&) const override {
        if (fails_) throw std::runtime_error("The service is down.");
        CommandSuggestion suggestion;
        suggestion.command = "echo '" + request + "'";
        return suggestion;
    }

  private:
    bool fails_;
};

TEST(SuggestionPanelModel, AsksOnceWithTheTrimmedRequestAndKeepsIt) {
    bool fails = false;
    int asked = 0;
    SuggestionPanelModel model([] { return AssistantContext{}; },
                               [&] {
                                   ++asked;
                                   return std::make_shared<EchoAssistant>(fails);
                               });
    EXPECT_FALSE(model.canSubmit());
    model.setRequest("  list files\u2003");
    model.submit();
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.canSubmit());
    model.submit();
    ASSERT_TRUE(runMainLoopUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(asked, 1) << "one request at a time";
    ASSERT_TRUE(model.suggestion());
    EXPECT_EQ(model.suggestion()->command, "echo 'list files'");
    EXPECT_EQ(model.request(), "  list files\u2003");

    // A failure replaces the suggestion with what went wrong.
    fails = true;
    model.submit();
    EXPECT_FALSE(model.suggestion());
    ASSERT_TRUE(runMainLoopUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.errorMessage(), "The service is down.");
    EXPECT_FALSE(model.suggestion());
}

// The request reaches the backend without the blanks at its ends, line breaks kept.
TEST(SuggestionQuery, TrimsBlanksButNotLineBreaks) {
    struct Case {
        const char* request;
        const char* query;
    };
    const Case cases[] = {
        {"  ls  ", "ls"},     {"\tls\t", "ls"}, {"\u00a0ls\u2003", "ls"},
        {"\nls\n", "\nls\n"}, {"   ", ""},      {"a b", "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuggestionPanelModel::query(c.request), c.query) << c.request;
    EXPECT_EQ(SuggestionPanelModel::insertable("ls\n\r\n"), "ls");
    EXPECT_EQ(SuggestionPanelModel::insertable("a\nb\n"), "a\nb");
    EXPECT_EQ(SuggestionPanelModel::insertable("\n"), "");
}

}  // namespace
}  // namespace quorvel
