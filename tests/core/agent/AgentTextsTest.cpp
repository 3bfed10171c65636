/*
 * Checks the texts the agent produces: tool output formatting and truncation, hints for sudo and
 * sandbox ownership, removal of escape sequences, the command echo line, the system prompt and the
 * suggestions. The prompt and suggestion tests build real sessions through AgentTestTabs. The last
 * test checks the tool definitions handed to the model.
 */
#include <gtest/gtest.h>

#include "AgentTestTabs.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/assistant/agent/AgentTools.h"

namespace quorvel {
namespace {

using test::AgentTestTabs;

TEST(AgentTextsTest, FormatsToolOutput) {
    struct Case {
        std::string out, err, expected;
    };
    // Cases: surrounding whitespace is trimmed from standard output. Standard error gets a
    // "[stderr] " prefix and follows output after a blank line. Output that is only whitespace
    // becomes empty.
    const Case cases[] = {
        {"  hello\n\n", "", "hello"},
        {"", "boom", "[stderr] boom"},
        {"a\n", "b", "a\n\n[stderr] b"},
        {" \n\t", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentTexts::formatToolOutput(c.out, c.err), c.expected) << c.out << c.err;
}

TEST(AgentTextsTest, CutsOutputAfterSixThousandCharacters) {
    // Exactly 6000 characters are kept unchanged: the cut starts only after that.
    const std::string exact(6000, 'x');
    EXPECT_EQ(AgentTexts::formatToolOutput(exact, ""), exact);
    // Counted in user-perceived characters: an accented letter of two code points is one.
    std::string accented;
    // Each pair is "e" (1 byte) plus a combining accent (2 bytes), so 6000 characters are 18000
    // bytes, which is why 6000 * 3 is expected.
    for (int i = 0; i < 6001; ++i) accented += "e\u0301";
    const std::string cut = AgentTexts::formatToolOutput(accented, "");
    const std::string notice =
        "\n\u2026 (truncated; re-run filtered through grep/head if you need more)";
    ASSERT_GT(cut.size(), notice.size());
    EXPECT_EQ(cut.substr(cut.size() - notice.size()), notice);
    EXPECT_EQ(cut.substr(0, cut.size() - notice.size()), accented.substr(0, 6000 * 3));
}

TEST(AgentTextsTest, SudoHints) {
    const std::string tty =
        "This shell has no tty, so sudo cannot prompt. Either the command works with `sudo -n`, "
        "or use run_in_terminal so the user can type their password.";
    const std::string permission = "Permission denied \u2014 this may need sudo.";
    struct Case {
        std::string out, err;
        std::optional<std::string> hint;
    };
    // The matches ignore case. A "permission denied" that comes from sudo itself gets no hint, as
    // the fifth case shows.
    const Case cases[] = {
        {"", "sudo: A Password Is Required", tty},
        {"sudo: a terminal is required to read the password", "", tty},
        {"no tty pre", "sent", tty},  // the two texts are joined before the test
        {"", "cat: /etc/shadow: Permission DENIED", permission},
        {"", "sudo: /etc/x: permission denied", std::nullopt},
        {"all fine", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentTexts::sudoHint(c.out, c.err), c.hint) << c.err;
}

// Output of a sandboxed run that shows nobody as an owner says whose owner that is.
TEST(AgentTextsTest, SandboxOwnersHints) {
    for (const char* output : {"-rw-r--r-- 1 nobody nogroup 1267 Dec 16 03:55 /etc/passwd",
                               "nobody       1  0.0  0.0 /sbin/init", "65534 65534 /etc"})
        EXPECT_TRUE(AgentTexts::sandboxOwnersHint(output)) << output;
    // The owner names must stand as whole words: "nobodyelse" and "165534" contain them but must
    // not match.
    for (const char* output : {"-rw-r--r-- 1 root root 1267 /etc/passwd", "nobodyelse", "165534"})
        EXPECT_FALSE(AgentTexts::sandboxOwnersHint(output)) << output;
}

TEST(AgentTextsTest, OutputForTheModelLosesEscapeSequences) {
    // The text drops a colour sequence, an OSC title ended by BEL, an OSC 8 link ended by ESC \, a
    // charset designation, a lone BEL and BS, and a C1 introducer. The "31m" after that introducer
    // stays, and so do CR, LF and tab.
    EXPECT_EQ(AgentTexts::withoutEscapeSequences(
                  "\x1b[1;31mred\x1b[0m \x1b]0;title\a\x1b]8;;http://x\x1b\\link\x1b(Bok\r\n\ttab"
                  "\x07\x08\xc2\x9b"
                  "31m"),
              "red linkok\r\n\ttab31m");
    // Ordinary non-ASCII text passes through unchanged.
    EXPECT_EQ(AgentTexts::withoutEscapeSequences("caf\u00e9 \u2713"), "caf\u00e9 \u2713");
    // An introducer before a longer character takes none of its bytes: the text stays UTF-8.
    EXPECT_EQ(AgentTexts::withoutEscapeSequences("a\x1b\u00e9\x1b(\ufffdb"), "a\u00e9\ufffdb");
}

TEST(AgentTextsTest, EchoLineShowsControlCharactersAsText) {
    // %1 in the template is replaced by the command, and the whole line is wrapped in dim
    // attributes after a ▶ marker.
    EXPECT_EQ(AgentTexts::echoLine("ls -la", "%1 \u2014 exit 0"),
              "\x1b[2m\u25b6 ls -la \u2014 exit 0\x1b[0m");
    // A command from the model cannot reach the terminal as a control sequence.
    EXPECT_EQ(AgentTexts::echoLine("echo \x1b]0;pwned\a\nrm\t\x7f\xc2\x9bx %1", "%1 \u2014 denied"),
              "\x1b[2m\u25b6 echo \\e]0;pwned\\x07\\nrm\\t\\x7F\\u009Bx %1 \u2014 denied\x1b[0m");
    // Bidirectional and invisible formatting characters cannot make the line read as another
    // command: each shows as the approval sheet's stand-in.
    for (const char* code : {"202A", "202B", "202C", "202D", "202E", "2066", "2067", "2068", "2069",
                             "200B", "200F", "FEFF"}) {
        // Turns each hex code into a code point to encode below.
        char32_t c = static_cast<char32_t>(std::stoul(code, nullptr, 16));
        // This is the three-byte UTF-8 form for code points from U+0800 to U+FFFF. For example,
        // 202E gives the bytes E2 80 AE.
        std::string character = {static_cast<char>(0xE0 | (c >> 12)),
                                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                 static_cast<char>(0x80 | (c & 0x3F))};
        EXPECT_EQ(AgentTexts::echoLine("rm -rf x " + character + "#y", "%1"),
                  "\x1b[2m\u25b6 rm -rf x \u27e8U+" + std::string(code) + "\u27e9#y\x1b[0m");
    }
}

TEST(AgentTextsTest, SystemPromptDescribesThePanelAndTheHosts) {
    // A local tab and a host tab. The prompt is built for the host tab's panel, so tools default
    // to "web".
    AgentTestTabs tabs;
    auto& local = tabs.openLocal();
    auto& web = tabs.openHost(AgentTestTabs::host("web", "web.example.com", "admin"));
    // Only the local tab reports a directory, so the prompt gives its cwd and calls web's
    // directory unknown.
    AgentTestTabs::reportDirectory(local, "/home/me/project");
    auto agent = tabs.agentFor(web);

    const std::string prompt = agent->systemPrompt();
    EXPECT_EQ(prompt.find("You are the agent inside Quorvel, a Linux terminal app."), 0u);
    EXPECT_NE(
        prompt.find("This panel belongs to: web (SSH session to 'web' (admin@web.example.com)"
                    "; remote OS only known from output)\nWorking directory there: unknown "
                    "\u2014 use absolute paths\n\nHosts you can reach (pass one as the `host` "
                    "field of any tool; omit it for web):\n- local: this computer, cwd "
                    "/home/me/project\n- web: admin@web.example.com\n\nWorking across hosts:"),
        std::string::npos)
        << prompt;
    const std::string lastRule = "instead of trying to route around it.";
    EXPECT_EQ(prompt.substr(prompt.size() - lastRule.size()), lastRule);

    // With sharing on, the screen is appended after the last rule, with its escape sequences
    // removed.
    tabs.settings().setShareTerminalContext(true);
    web.terminal->screen = "$ uptime\n\x1b[1m up 3 days\x1b[0m";
    const std::string shared = agent->systemPrompt();
    const std::string screenPart =
        lastRule + "\n\nWhat is currently on the user's screen:\n```\n$ uptime\n up 3 days\n```";
    EXPECT_EQ(shared.substr(shared.size() - screenPart.size()), screenPart);

    // An empty screen adds nothing, even with sharing on, so the prompt matches the one built
    // before.
    web.terminal->screen = "";
    EXPECT_EQ(agent->systemPrompt(), prompt);
}

TEST(AgentTextsTest, SuggestionsFollowTheReachableHosts) {
    AgentTestTabs tabs;
    auto& local = tabs.openLocal();
    auto& web = tabs.openHost(AgentTestTabs::host("web", "web.example.com"));
    // A second tab to the same host. With it, local's first suggestion is still the single-host
    // one.
    tabs.openHost(web.session->kind().host());
    EXPECT_EQ(tabs.agentFor(local)->suggestions().front(),
              "What is taking up the most disk space here?");
    EXPECT_EQ(tabs.agentFor(web)->suggestions().front(),
              "What is using the most disk space on this host?");
    // Adding a second distinct host changes local's first suggestion to the comparison across
    // hosts.
    tabs.openHost(AgentTestTabs::host("db", "db.example.com"));
    EXPECT_EQ(tabs.agentFor(local)->suggestions().front(),
              "Compare the SSH server configuration across all open hosts");
}

TEST(AgentToolsTest, DefinesTheFiveToolsInOrder) {
    const auto tools = agentTools();
    ASSERT_EQ(tools.size(), 5u);
    const char* names[] = {"list_hosts", "run_command", "write_file", "read_file",
                           "run_in_terminal"};
    // Every tool has an object schema, and every tool except list_hosts takes a host.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(*tools[i].member("name")->stringValue(), names[i]);
        const JSONValue* schema = tools[i].member("input_schema");
        EXPECT_EQ(*schema->member("type")->stringValue(), "object");
        const bool hasHost = schema->member("properties")->member("host") != nullptr;
        EXPECT_EQ(hasHost, i != 0) << names[i];
    }
    // The whole first definition is compared as serialized JSON, so its key order and escaping are
    // fixed as well.
    EXPECT_EQ(tools[0].dump(),
              R"({"name":"list_hosts","description":"List the hosts you can currently reach: )"
              R"(this computer plus every host with an open session, with each one's working )"
              R"(directory. Use it when the user says \"all hosts\", \"the other host\", or names )"
              R"(a host you have not seen yet.","input_schema":{"type":"object","properties":{},)"
              R"("required":[]}})");
    EXPECT_EQ(*tools[3].member("description")->stringValue(),
              "Read a file on a host (first 60000 bytes).");
    EXPECT_EQ(tools[2].member("input_schema")->member("required")->dump(),
              R"(["path","contents","explanation"])");
    EXPECT_EQ(tools[1].member("input_schema")->member("properties")->member("host")->dump(),
              R"({"type":"string","description":"Which host to run this on: one of the names )"
              R"(listed under \"Hosts you can reach\". Omit it for the host this panel belongs )"
              R"(to."})");
}

}  // namespace
}  // namespace quorvel
