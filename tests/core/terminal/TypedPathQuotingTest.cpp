#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "core/terminal/TypedPathQuoting.h"
#include "platform/ProcessRunner.h"

namespace quorvel {
namespace {

struct Case {
    std::string path;
    std::string typed;
};

// What the shell makes of the typed words: each word as it reads it, NUL-terminated.
std::string readBack(const std::string& shell, const std::vector<std::string>& paths) {
    std::string script;
    for (const auto& path : paths)
        script += "printf '%s\\0' " + TypedPathQuoting::quoted(path) + "\n";
    const auto result = ProcessRunner::run(shell, {"-c", script}, CancellationToken());
    EXPECT_EQ(result.status, 0) << result.standardError;
    return result.standardOutput;
}

std::string joined(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) text += path + '\0';
    return text;
}

TEST(TypedPathQuoting, FollowsTheShellRuleAndEscapesControlCharacters) {
    const std::vector<Case> cases = {
        {"/tmp/c.txt", "/tmp/c.txt"},
        {"/tmp/a b.txt", "'/tmp/a b.txt'"},
        {"/tmp/it's", "'/tmp/it'\\''s'"},
        {"/tmp/$(touch x)", "'/tmp/$(touch x)'"},
        {"", "''"},
        {"/tmp/Caf\xC3\xA9", "'/tmp/Caf\xC3\xA9'"},
        {"/tmp/a\nb", "/tmp/a$'\\n'b"},
        {"/tmp/x\r", "/tmp/x$'\\r'"},
        {"/tmp/\x1b[31m\x7f", "/tmp/$'\\x1b''[31m'$'\\x7f'"},
        {"/tmp/\x03\x04\tz", "/tmp/$'\\x03\\x04\\t'z"},
        {"/tmp/c1\xC2\x9B", "/tmp/c1$'\\xc2\\x9b'"},
        {"/tmp/latin\xE9.txt", "/tmp/latin$'\\xe9'.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypedPathQuoting::quoted(c.path), c.typed) << c.path;
}

TEST(TypedPathQuoting, TypedTextSeparatesAndEndsWithOneBlank) {
    EXPECT_EQ(TypedPathQuoting::typedText({"/tmp/a b.txt", "/tmp/c.txt"}),
              "'/tmp/a b.txt' /tmp/c.txt ");
}

// The shell must read each quoted word back as exactly the original bytes.
TEST(TypedPathQuoting, BashReadsEveryWordBackUnchanged) {
    const std::vector<std::string> paths = {
        "/tmp/a b",         "/tmp/it's \"q\"",      "/tmp/$(touch pwned)`id`",
        "/tmp/new\nline\r", "/tmp/\x1b[2J\x7f\x01", "/tmp/\xC2\x9B\xFF\xFE",
        "/tmp/~user/*?[a]", "/tmp/'$'\\x41'",
    };
    EXPECT_EQ(readBack("/bin/bash", paths), joined(paths));
}

// The shells a login may have: those that read $'…' get every name; dash and plain sh get
// only names without control characters, which they read back unchanged.
TEST(TypedPathQuoting, DashReadsEveryNameWithoutControlCharactersBackUnchanged) {
    for (const auto* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/ksh", "/usr/bin/mksh"})
        EXPECT_TRUE(TypedPathQuoting::shellReadsEscapes(shell)) << shell;
    for (const auto* shell : {"/bin/sh", "/usr/bin/dash", "/usr/bin/fish", "/bin/tcsh", ""})
        EXPECT_FALSE(TypedPathQuoting::shellReadsEscapes(shell)) << shell;
    EXPECT_TRUE(TypedPathQuoting::needsEscapes("/tmp/new\nline"));
    EXPECT_TRUE(TypedPathQuoting::needsEscapes("/tmp/\xFF"));
    EXPECT_FALSE(TypedPathQuoting::needsEscapes("/tmp/it's \"q\" $(x) café"));

    const std::vector<std::string> paths = {
        "/tmp/a b",         "/tmp/it's \"q\"", "/tmp/$(touch pwned)`id`",
        "/tmp/~user/*?[a]", "/tmp/'$'\\x41'",  "/tmp/café \u202E",
    };
    EXPECT_EQ(readBack("/usr/bin/dash", paths), joined(paths));

    // What typing the escape would have given there.
    const auto escaped =
        ProcessRunner::run("/usr/bin/dash", {"-c", "printf %s " + TypedPathQuoting::quoted("a\nb")},
                           CancellationToken());
    EXPECT_NE(escaped.standardOutput, "a\nb");
}

}  // namespace
}  // namespace quorvel
