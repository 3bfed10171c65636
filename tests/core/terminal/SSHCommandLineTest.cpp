/*
 * Table tests for reading a typed ssh command or destination into user, host and port, for
 * building ssh's arguments from those parts, and for the name rule that refuses user and host
 * names that ssh or a shell could read as something else. Each table row is checked on its own,
 * and its text goes into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "core/ssh/SSHArguments.h"
#include "core/ssh/SSHCommandLine.h"
#include "core/ssh/SSHNameRule.h"

using namespace quorvel;

namespace {

// An expected value of nullopt means the parser must refuse the text.
struct ParseCase {
    std::string text;
    std::optional<SSHCommandLine> expected;
};

// Builds an expected parse result, with port 22 when the row names no port.
SSHCommandLine line(std::optional<std::string> user, std::string host, std::int64_t port = 22) {
    return {std::move(user), std::move(host), port};
}

}  // namespace

// The rows show that only a separate "-p N" is read as an option. "-l admin db1" gives host
// "admin" and "-p2222 db1" keeps port 22. A "-p" value that is not a number in range, such as "x"
// or twenty nines, becomes the host. Only spaces split words, so "ssh\tdb1" is one host. Only a
// leading lowercase "ssh" is dropped. Of two "-p" options the later one wins. An empty host after
// "@" is refused.
TEST(SSHCommandLineTest, ParsesDestinationsAndCommandLines) {
    const std::vector<ParseCase> cases = {
        {"ssh -p 2222 admin@db1", line("admin", "db1", 2222)},
        {"db1", line(std::nullopt, "db1")},
        {"   ssh   -p  2222   admin@db1   ", line("admin", "db1", 2222)},
        {"admin@db1 -p 2200", line("admin", "db1", 2200)},
        {"ssh -p 1 -p 2 db1", line(std::nullopt, "db1", 2)},
        {"ssh -p x db1", line(std::nullopt, "x")},
        {"ssh -p", std::nullopt},
        {"-l admin db1", line(std::nullopt, "admin")},
        {"-i key.pem db1", line(std::nullopt, "key.pem")},
        {"-p2222 db1", line(std::nullopt, "db1")},
        {"- db1", line(std::nullopt, "db1")},
        {"SSH db1", line(std::nullopt, "SSH")},
        {"@db1", line("", "db1")},
        {"admin@ db1", std::nullopt},
        {"a@b@c", line("a@b", "c")},  // the last "@", as ssh splits a destination
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"ssh", std::nullopt},
        {"ssh\tdb1", line(std::nullopt, "ssh\tdb1")},
        {"-p 0 db1", line(std::nullopt, "db1", 0)},
        {"-p -1 db1", line(std::nullopt, "db1", -1)},
        {"-p +22 db1", line(std::nullopt, "db1", 22)},
        {"-p +-5 db1", line(std::nullopt, "+-5")},
        {"-p 99999999999999999999 db1", line(std::nullopt, "99999999999999999999")},
        {"ssh ssh db1", line(std::nullopt, "ssh")},
    };
    // Rows don't share state, so the order of the table does not matter.
    for (const auto& c : cases) {
        EXPECT_EQ(parseSSHCommandLine(c.text), c.expected) << "text: [" << c.text << "]";
    }
}

// An empty user is dropped just like an absent one, so "" never yields "@db1".
TEST(SSHArgumentsTest, DestinationAndArguments) {
    EXPECT_EQ(SSHArguments::destination("root", "db1"), "root@db1");
    EXPECT_EQ(SSHArguments::destination(std::nullopt, "db1"), "db1");
    EXPECT_EQ(SSHArguments::destination("", "db1"), "db1");

    using Args = std::vector<std::string>;
    // "--" always comes before the destination, so ssh never takes it as an option. "-p" appears
    // only when the port differs from 22.
    EXPECT_EQ(SSHArguments::forHost("root", "db1", 22), (Args{"--", "root@db1"}));
    EXPECT_EQ(SSHArguments::forHost(std::nullopt, "db1", 2222), (Args{"-p", "2222", "--", "db1"}));
}

// An empty name is not refused by this rule. Each row must get the same answer from the host check
// and the user check.
TEST(SSHNameRuleTest, RefusesNamesThatCouldBecomeOptions) {
    struct Case {
        std::string name;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"db1", false},
        {"db1.example.com", false},
        {"2001:db8::1", false},
        {"bücher.example", false},
        {"", false},
        {"-oProxyCommand=touch /tmp/x", true},
        {"-db1", true},
        {"db 1", true},
        {"db1\t", true},
        {"db1\n", true},
        {"db\x01"
         "1",
         true},
        {"db\x7f", true},
        {"db\u00a0one", true},  // no-break space
        {"db\u2028one", true},  // line separator
        {"db\u0085one", true},  // C1 control
        {"db-1", false},
        {"fe80::1%eth0", false},
        {"db1_x+y=z~", false},
        {"$(touch x)", true},
        {"db1;id", true},
        {"db1|id", true},
        {"db1&", true},
        {"db`id`", true},
        {"db<1", true},
        {"db>1", true},
        {"o'brien", true},
        {"\"db1\"", true},
        {"db(1)", true},
        // Characters that draw nothing or turn the text around them.
        {"\u202Emoc.tsoh-detsurt\u202C", true},
        {"db\u200B1", true},
        {"db1\u2066", true},
        {"\uFEFFdb1", true},
        {"db\u00AD1", true},
        {"db\u200E1", true},
        {"db\U000E0041", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SSHNameRule::hostProblem(c.name).has_value(), c.refused) << c.name;
        EXPECT_EQ(SSHNameRule::userProblem(c.name).has_value(), c.refused) << c.name;
    }
    EXPECT_EQ(SSHNameRule::hostProblem("-x"), "The host name can’t start with “-”.");
    EXPECT_EQ(SSHNameRule::userProblem("a b"),
              "The user name can’t contain spaces or control characters.");
    // With both names bad, the host's problem is reported (next check), so problem looks at the
    // host before the user.
    EXPECT_EQ(SSHNameRule::problem(std::string("-u"), "db1"),
              "The user name can’t start with “-”.");
    EXPECT_EQ(SSHNameRule::problem(std::string("-u"), "-h"), "The host name can’t start with “-”.");
    // An absent user and a good host give no problem.
    EXPECT_EQ(SSHNameRule::problem(std::nullopt, "db1"), std::nullopt);
    // The message names the offending invisible character by its code point, here U+202E.
    EXPECT_EQ(SSHNameRule::hostProblem("a\u202Eb"),
              "The host name can’t contain invisible or text-direction characters, such as "
              "\u27E8U+202E\u27E9.");
    EXPECT_EQ(SSHNameRule::userProblem("ro\u200Bot"),
              "The user name can’t contain invisible or text-direction characters, such as "
              "\u27E8U+200B\u27E9.");
    // ssh ends the user name at the last "@": only a user name may hold one.
    EXPECT_EQ(SSHNameRule::hostProblem("b@c"), "The host name can’t contain “@”.");
    // A user name may hold "@" because ssh splits the destination at its last "@".
    EXPECT_EQ(SSHNameRule::userProblem("a@corp"), std::nullopt);
    EXPECT_EQ(SSHNameRule::hostProblem("a;b"),
              "The host name can’t contain any of these characters: $ ( ) ` ; | & < > ' \".");
}
