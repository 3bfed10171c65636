#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/terminal/Base64.h"
#include "core/terminal/LocalToolRunner.h"
#include "core/terminal/RemoteToolRunner.h"
#include "support/TempDir.h"

using namespace quorvel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string decodeBase64(const std::string& text) {
    auto result = ProcessRunner::run("/usr/bin/base64", {"-d"}, CancellationToken(), text);
    return result.standardOutput;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace

TEST(HostToolRunnerTest, ComposedScripts) {
    EXPECT_EQ(HostToolRunner::commandInDirectory("ls", std::nullopt), "ls");
    EXPECT_EQ(HostToolRunner::commandInDirectory("ls", std::string()), "ls");
    EXPECT_EQ(HostToolRunner::commandInDirectory("ls", std::string("/srv/my files")),
              "cd -- '/srv/my files' || exit 1\nls");
    EXPECT_EQ(HostToolRunner::readCommand("/etc/hosts", 4096), "head -c 4096 -- /etc/hosts");
    EXPECT_EQ(HostToolRunner::writeCommand("hi", "/tmp/it's.txt"),
              "mkdir -p -- \"$(dirname -- '/tmp/it'\\''s.txt')\" && printf '%s' aGk= | base64 -d > "
              "'/tmp/it'\\''s.txt' && printf 'wrote %s bytes to %s\\n' \"$(wc -c < '/tmp/it'\\''s.txt' "
              "| tr -d ' ')\" '/tmp/it'\\''s.txt'");
    EXPECT_NE(HostToolRunner::writeCommand("", "/tmp/x").find("printf '%s' '' |"), std::string::npos);
}

TEST(HostToolRunnerTest, LocalInvocation) {
    LocalToolRunner local;
    EXPECT_EQ(local.displayName(), "this computer");
    auto call = LocalToolRunner::invocation("echo hi");
    EXPECT_EQ(call.path, "/bin/sh");
    EXPECT_EQ(call.arguments, (std::vector<std::string>{"-c", "echo hi"}));
    EXPECT_FALSE(call.standardInput);

    std::string longScript(100 * 1024, '#');
    auto longCall = LocalToolRunner::invocation(longScript);
    EXPECT_EQ(longCall.arguments, (std::vector<std::string>{"-s"}));
    EXPECT_EQ(longCall.standardInput, longScript);
}

TEST(HostToolRunnerTest, RemoteInvocation) {
    using Args = std::vector<std::string>;
    RemoteToolRunner on22("root@db1", 22, {"-o", "BatchMode=yes"});
    EXPECT_EQ(on22.displayName(), "root@db1");
    std::string script = HostToolRunner::commandInDirectory("ls -la", std::string("/var/my log"));
    auto call = on22.invocation(script);
    EXPECT_EQ(call.path, "/usr/bin/ssh");
    std::string b = Base64::encoded(script);
    EXPECT_EQ(call.arguments, (Args{"-o", "BatchMode=yes", "--", "root@db1", "echo " + b + " | base64 -d | sh"}));
    EXPECT_EQ(decodeBase64(b), script);
    EXPECT_FALSE(call.standardInput);

    RemoteToolRunner on2222("db1", 2222, {"-x"});
    EXPECT_EQ(on2222.invocation("true").arguments,
              (Args{"-x", "-p", "2222", "--", "db1", "echo dHJ1ZQ== | base64 -d | sh"}));

    std::string longScript(60 * 1024, 'x');
    auto longCall = on22.invocation(longScript);
    EXPECT_EQ(longCall.arguments.back(), "base64 -d | sh");
    ASSERT_TRUE(longCall.standardInput);
    EXPECT_EQ(decodeBase64(*longCall.standardInput), longScript);
}

TEST(HostToolRunnerTest, LocalRunKeepsOutputAndTrimsErrors) {
    LocalToolRunner local;
    auto outcome = local.run("printf 'one\\ntwo\\n'; printf '\\n\\n  careful \\n\\n' >&2", std::nullopt,
                             10s, CancellationToken());
    EXPECT_EQ(outcome, (CommandOutcome{0, "one\ntwo\n", "careful", false}));
}

TEST(HostToolRunnerTest, LocalRunInDirectory) {
    test::TempDir dir;
    auto odd = dir / "it's a $(dir)";
    fs::create_directory(odd);
    LocalToolRunner local;
    EXPECT_EQ(local.run("pwd", odd.string(), 10s, CancellationToken()).standardOutput,
              odd.string() + "\n");
    auto missing = local.run("echo ran", (dir / "missing").string(), 10s, CancellationToken());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.standardOutput, "");
    EXPECT_NE(missing.standardError.find("cd"), std::string::npos);
}

TEST(HostToolRunnerTest, TimeLimitEndsTheChildBeforeReturning) {
    test::TempDir dir;
    auto pidFile = dir / "pid";
    LocalToolRunner local;
    auto started = std::chrono::steady_clock::now();
    auto outcome = local.run("echo $$ > '" + pidFile.string() + "'; echo partial; exec sleep 30",
                             std::nullopt, 300ms, CancellationToken());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(outcome, CommandOutcome::timeOut());
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the child has ended and been reaped";
}

TEST(HostToolRunnerTest, CancellationFailsTheRunAfterTheChildEnded) {
    LocalToolRunner local;
    CancellationToken token;
    std::thread canceller([token] {
        std::this_thread::sleep_for(200ms);
        token.cancel();
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(local.run("exec sleep 30", std::nullopt, 60s, token), CancelledError);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    CancellationToken early;
    early.cancel();
    EXPECT_THROW(local.run("true", std::nullopt, 60s, early), CancelledError);
}

TEST(HostToolRunnerTest, LocalFilesRoundTrip) {
    test::TempDir dir;
    LocalToolRunner local;
    auto path = dir / "deep" / "er" / "big file.txt";
    std::string contents;
    for (int i = 0; contents.size() < 10'000'000; ++i) contents += "line " + std::to_string(i) + " ✓\n";
    auto written = local.writeFile(contents, path.string(), std::nullopt, CancellationToken());
    EXPECT_EQ(written.status, 0) << written.standardError;
    EXPECT_EQ(written.standardOutput,
              "wrote " + std::to_string(contents.size()) + " bytes to " + path.string() + "\n");
    EXPECT_TRUE(slurp(path) == contents);  // not EXPECT_EQ: no 10 MB diff on failure

    // A limit that cuts the last ✓ after its first byte: the broken character is dropped.
    auto cutAt = contents.rfind("✓");
    auto read = local.readFile("big file.txt", static_cast<std::int64_t>(cutAt + 1),
                               (dir / "deep" / "er").string(), CancellationToken());
    EXPECT_EQ(read.status, 0);
    EXPECT_TRUE(read.standardOutput == contents.substr(0, cutAt));

    auto missing = local.readFile((dir / "nope").string(), 10, std::nullopt, CancellationToken());
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.standardError.find("nope"), std::string::npos);
}
