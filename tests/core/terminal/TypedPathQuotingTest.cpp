/*
 * Tests exact quoted text for each reader (blanks, quotes, empty names, control and non-UTF-8
 * bytes), the blank-joined typed text and picking a reader from a shell path. The last test runs
 * real shells: readBack turns each quoted word into a printf line whose output ends in NUL, and
 * joined builds the expected NUL-ended bytes. Equal output means the shell read every word back
 * byte for byte. That test needs bash, zsh, mksh, fish and dash at the paths it names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "core/terminal/TypedPathQuoting.h"
#include "platform/ProcessRunner.h"

namespace quorvel {
namespace {

using Reader = TypedPathQuoting::Reader;

struct Case {
    std::string path;
    std::string typed;
};

// What the shell makes of the typed words: each word as it reads it, NUL-terminated.
std::string readBack(const std::string& shell, Reader reader,
                     const std::vector<std::string>& paths) {
    std::string script;
    for (const auto& path : paths)
        script += "printf '%s\\0' " + TypedPathQuoting::quoted(path, reader).value() + "\n";
    const auto result = ProcessRunner::run(shell, {"-c", script}, CancellationToken());
    EXPECT_EQ(result.status, 0) << shell << ": " << result.standardError;
    return result.standardOutput;
}

std::string joined(const std::vector<std::string>& paths) {
    std::string text;
    // Adding the char '\0' appends a real NUL byte, where the literal "\0" would add nothing.
    for (const auto& path : paths) text += path + '\0';
    return text;
}

TEST(TypedPathQuoting, FollowsTheShellRuleAndEscapesControlCharacters) {
    // A run of control bytes leaves the single quotes as one $'…' word, e.g. "\x03\x04\t" becomes
    // $'\x03\x04\t'; valid UTF-8 such as "é" stays quoted, while a stray \xE9 or the C1 byte pair
    // is escaped.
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
    for (const auto& c : cases)
        EXPECT_EQ(TypedPathQuoting::quoted(c.path, Reader::ansiC), c.typed) << c.path;
    EXPECT_EQ(TypedPathQuoting::quoted("/tmp/a\nb it's", Reader::fish), "/tmp/a\\n'b it\\'s'");
    // The plain reader has no escape for a newline, so it gives no text at all.
    EXPECT_EQ(TypedPathQuoting::quoted("/tmp/a\nb", Reader::plain), std::nullopt);
}

TEST(TypedPathQuoting, TypedTextSeparatesAndEndsWithOneBlank) {
    EXPECT_EQ(TypedPathQuoting::typedText({"/tmp/a b.txt", "/tmp/c.txt"}, Reader::ansiC),
              "'/tmp/a b.txt' /tmp/c.txt ");
    // One path the reader cannot express makes the whole text nullopt.
    EXPECT_EQ(TypedPathQuoting::typedText({"/tmp/a b.txt", "/tmp/c\n"}, Reader::plain),
              std::nullopt);
}

TEST(TypedPathQuoting, EachShellIsKnownByItsName) {
    for (const auto* shell : {"/bin/bash", "zsh", "/bin/ksh", "/usr/bin/mksh"})
        EXPECT_EQ(TypedPathQuoting::readerOf(shell), Reader::ansiC) << shell;
    EXPECT_EQ(TypedPathQuoting::readerOf("/usr/bin/fish"), Reader::fish);
    for (const auto* shell : {"/bin/sh", "dash", "/bin/tcsh", "ash", ""})
        EXPECT_EQ(TypedPathQuoting::readerOf(shell), Reader::plain) << shell;
}

// Every shell must read each quoted word back as exactly the original bytes: bash, zsh, the
// Korn shells and fish every name, dash and plain sh (which take no escape) every name
// without a control character.
TEST(TypedPathQuoting, EachShellReadsEveryWordBackUnchanged) {
    const std::vector<std::string> plain = {
        "/tmp/a b",       "/tmp/it's \"q\"", "/tmp/$(touch pwned)`id`", "/tmp/~user/*?[a]",
        "/tmp/'$'\\x41'", "/tmp/bs\\\\x",    "/tmp/{a,b} (c) $x; #d",   "/tmp/café \u202E",
    };
    auto every = plain;
    // Names only escaping readers can express, down to a name that is a single newline.
    every.insert(every.end(),
                 {"/tmp/new\nline\r", "/tmp/\x1b[2J\x7f\x01", "/tmp/\xC2\x9B\xFF\xFE", "\n"});
    EXPECT_EQ(readBack("/bin/bash", Reader::ansiC, every), joined(every));
    EXPECT_EQ(readBack("/usr/bin/zsh", Reader::ansiC, every), joined(every));
    EXPECT_EQ(readBack("/usr/bin/mksh", Reader::ansiC, every), joined(every));
    EXPECT_EQ(readBack("/usr/bin/fish", Reader::fish, every), joined(every));
    EXPECT_EQ(readBack("/usr/bin/dash", Reader::plain, plain), joined(plain));
}

}  // namespace
}  // namespace quorvel
