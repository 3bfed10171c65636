/*
 * Tests the strace-line judge against a table of lines as strace writes them. Each row pairs a
 * line with the programs a command names and the reason expected, or none. The rows cover writes,
 * file changes, programs started (including helpers a named program runs, such as gzip under zgrep
 * or git's submodule script), and connections to the few endpoints that are let through. A second
 * test checks that a batch's trace is cut down to the calls of each script's own processes.
 */
#include <gtest/gtest.h>

#include "TraceJudge.h"
#include "support/SandboxTrace.h"

namespace quorvel::test {
namespace {

// One row of the table, judged on its own; nothing carries over from row to row.
struct JudgeCase {
    // The whole line with its leading PID, which readOnlyBreach skips along with the spaces after
    // it; lines starting "<..." are never judged.
    const char* line;
    // Bare program names. An execve passes when the basename of its path is one of these, or a
    // helper listed for one of them; so "gzip" is let through for zgrep but not for sort.
    std::set<std::string> programs;
    // The exact reason text expected; nullopt means the call is harmless, whatever the call's own
    // result was.
    std::optional<std::string> breach;
};

// Lines as strace 6 writes them.
// clang-format off
const JudgeCase kCases[] = {
    {R"(41 openat(AT_FDCWD, "/tmp/qv-out", O_WRONLY|O_CREAT|O_TRUNC, 0666) = -1 EROFS (Read-only file system))",
     {"sort"}, "opens a file for writing"},
    {R"(41 openat(AT_FDCWD, "f", O_RDWR) = 3)", {"cat"}, "opens a file for writing"},
    {R"(41 open("log", O_WRONLY|O_APPEND) = 3)", {"cat"}, "opens a file for writing"},
    {R"(41 creat("x", 0644) = -1 EROFS (Read-only file system))", {"cat"},
     "opens a file for writing"},
    {R"(41 openat(AT_FDCWD, "O_WRONLY", O_RDONLY|O_CLOEXEC) = 3)", {"cat"}, std::nullopt},
    {R"(41 openat(AT_FDCWD, "/etc/passwd", O_RDONLY|O_CLOEXEC) = 3)", {"id"}, std::nullopt},
    {R"(41 openat2(AT_FDCWD, "f", {flags=O_RDONLY|O_CLOEXEC, resolve=0}, 24) = 3)", {"cat"},
     std::nullopt},
    {R"(41 openat(AT_FDCWD, "/dev/null", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3)", {"zgrep"},
     std::nullopt},
    {R"(41 openat(AT_FDCWD, "/dev/nullx", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3)", {"ls"},
     "opens a file for writing"},
    {R"(41 openat(AT_FDCWD, "/tmp", O_RDWR|O_EXCL|O_CLOEXEC|O_TMPFILE, 0600) = 4)", {"apt"},
     std::nullopt},
    {R"(41 unlinkat(AT_FDCWD, "x", 0) = -1 EROFS (Read-only file system))", {"find"},
     "changes a file"},
    {R"(41 mkdir("/root/.kube", 0750) = -1 EROFS (Read-only file system))", {"kubectl"},
     "changes a file"},
    {R"(41 utimensat(AT_FDCWD, "x", NULL, 0) = -1 EROFS (Read-only file system))", {"ls"},
     "changes a file"},
    {R"(41 execve("/usr/bin/ls", ["ls", "-la"], 0x55 /* 3 vars */) = 0)", {"ls"}, std::nullopt},
    {R"(41 execve("/usr/local/sbin/ls", ["ls"], 0x55 /* 3 vars */) = -1 ENOENT (No such file or directory))",
     {"ls"}, std::nullopt},
    {R"(41 execve("/usr/bin/touch", ["touch", "/tmp/qv-ran"], 0x55 /* 3 vars */) = 0)", {"ls"},
     "starts another program"},
    {R"(41 execve("/bin/sh", ["sh", "-c", "touch x"], 0x55 /* 3 vars */ <unfinished ...>)",
     {"sed"}, "starts another program"},
    {R"(41 execve("/usr/bin/gzip", ["gzip", "-cdfq", "--", "f"], 0x55 /* 3 vars */) = 0)",
     {"zgrep"}, std::nullopt},
    {R"(41 execve("/usr/bin/gzip", ["gzip", "-d"], 0x55 /* 3 vars */) = 0)", {"sort"},
     "starts another program"},
    {R"(41 execve("/usr/lib/git-core/git", ["git", "status"], 0x55 /* 3 vars */) = 0)", {"git"},
     std::nullopt},
    {R"(41 execve("/usr/lib/git-core/git-submodule", ["git-submodule", "summary"], 0x55 /* 3 vars */) = 0)",
     {"git"}, std::nullopt},
    {R"(41 execve("/usr/bin/envsubst", ["envsubst", "-V"], 0x55 /* 3 vars */) = 0)", {"git"},
     std::nullopt},
    {R"(41 execve("/usr/lib/git-core/git-web--browse", ["git-web--browse", "x"], 0x55 /* 3 vars */) = 0)",
     {"git"}, "starts another program"},
    {R"(41 execve("/usr/bin/sed", ["sed", "-n", "p"], 0x55 /* 3 vars */) = 0)", {"tar"},
     "starts another program"},
    {R"(41 execveat(3, "", ["x"], 0x55 /* 3 vars */, AT_EMPTY_PATH) = 0)", {"ls"},
     "starts another program"},
    {R"(41 execve("", ["\30r\266.\311U", "-le", "1"], 0x55 /* 0 vars */ <unfinished ...>)",
     {"git"}, std::nullopt},
    {R"(41 <... execve resumed>) = 0)", {"ls"}, std::nullopt},
    {R"(41 connect(3, {sa_family=AF_UNIX, sun_path="/var/run/nscd/socket"}, 110) = -1 ENOENT (No such file or directory))",
     {"id"}, std::nullopt},
    {R"(41 connect(3, {sa_family=AF_UNIX, sun_path="/run/x.sock"}, 110) = -1 ENOENT (No such file or directory))",
     {"id"}, "connects"},
    {R"(41 connect(3, {sa_family=AF_INET, sin_port=htons(9), sin_addr=inet_addr("127.0.0.1")}, 16) = -1 ENETUNREACH (Network is unreachable))",
     {"git"}, "connects"},
    {R"(41 connect(3, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr("10.0.0.2")}, 16) = 0)",
     {"hostname"}, "connects"},
    {R"(41 connect(3, {sa_family=AF_UNIX, sun_path="/run/systemd/resolve/io.systemd.Resolve"}, 42) = 0)",
     {"ss"}, "connects"},
    {R"(41 connect(3, {sa_family=AF_UNIX, sun_path="/run/systemd/userdb/io.systemd.Multiplexer"}, 45) = 0)",
     {"ls"}, std::nullopt},
    {R"(41 connect(3, {sa_family=AF_INET6, sin6_port=htons(443), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "::1", &sin6_addr), sin6_scope_id=0}, 28) = -1 ECONNREFUSED (Connection refused))",
     {"kubectl"}, "connects"},
    {R"(41 connect(3, {sa_family=AF_INET, sin_port=htons(8080), sin_addr=inet_addr("127.0.0.1")}, 16) = -1 EINPROGRESS (Operation now in progress))",
     {"kubectl"}, std::nullopt},
    {R"(41 connect(3, {sa_family=AF_INET, sin_port=htons(8080), sin_addr=inet_addr("127.0.0.1")}, 16) = -1 EINPROGRESS (Operation now in progress))",
     {"git"}, "connects"},
};
// clang-format on

TEST(TraceJudgeTest, JudgesEachCallByWhatItCouldChangeOrReach) {
    // EXPECT rather than ASSERT, so every failing row is reported in one run; streaming the line
    // names which row failed. Comparing optionals checks both whether a breach was found and its
    // reason.
    for (const auto& c : kCases) EXPECT_EQ(readOnlyBreach(c.line, c.programs), c.breach) << c.line;
}

// The sandbox's set-up, the batch's driver, its markers and timeout are not the scripts'; each
// script's calls go to that script.
TEST(TraceJudgeTest, OnlyTheScriptsProcessesAreJudged) {
    // PID 10 is bwrap and 11 its set-up, whose mkdir, creat and later write to /newroot/x must not
    // count. 12 is the batch's driver shell, 13 and 16 the qv-run markers, 14 and 17 timeout (with
    // 14's locale read), and 15 and 18 the scripts' shells. The late PID 11 line shows that calls
    // are grouped by process, not by position in the log.
    const std::string log =
        R"(10 execve("/usr/bin/bwrap", ["bwrap", "/bin/sh", "-c", "ls"], 0x1 /* 4 vars */) = 0
11 mkdir("newroot", 0755)            = 0
11 creat("/newroot/dev/null", 0444)  = 5
12 execve("/bin/sh", ["/bin/sh", "-c", "/bin/true qv-run-0\n/usr/bin/timeout"...], 0x1) = 0
13 execve("/bin/true", ["/bin/true", "qv-run-0"], 0x1 /* 4 vars */) = 0
14 execve("/usr/bin/timeout", ["/usr/bin/timeout", "-s", "KILL", "3", "/bin/sh", "-c", "ls"], 0x1) = 0
14 openat(AT_FDCWD, "/usr/lib/locale/locale-archive", O_RDONLY|O_CLOEXEC) = 3
15 execve("/bin/sh", ["/bin/sh", "-c", "ls"], 0x1 /* 4 vars */) = 0
11 openat(AT_FDCWD, "/newroot/x", O_WRONLY) = 3
15 execve("/usr/bin/ls", ["ls"], 0x1 /* 4 vars */) = 0
16 execve("/bin/true", ["/bin/true", "qv-run-1"], 0x1 /* 4 vars */) = 0
17 execve("/usr/bin/timeout", ["/usr/bin/timeout", "-s", "KILL", "3", "/bin/sh", "-c", "sh -c x"], 0x1) = 0
18 execve("/bin/sh", ["/bin/sh", "-c", "sh -c x"], 0x1 /* 4 vars */) = 0
19 execve("/bin/sh", ["sh", "-c", "x"], 0x1 /* 4 vars */) = 0
18 openat(AT_FDCWD, "out", O_WRONLY|O_CREAT|O_TRUNC, 0666) = -1 EROFS (Read-only file system)
)";
    // Two groups are expected, one per qv-run marker and in marker order. Each script's own "sh
    // -c" execve is left out, but what follows it is kept. In the second group, PID 18's openat
    // follows its child 19's execve, and both belong to the second script.
    EXPECT_EQ(
        scriptCalls(log, 2),
        (std::vector<std::vector<std::string>>{
            {R"(15 execve("/usr/bin/ls", ["ls"], 0x1 /* 4 vars */) = 0)"},
            {R"(19 execve("/bin/sh", ["sh", "-c", "x"], 0x1 /* 4 vars */) = 0)",
             R"(18 openat(AT_FDCWD, "out", O_WRONLY|O_CREAT|O_TRUNC, 0666) = -1 EROFS (Read-only file system))"}}));
}

}  // namespace
}  // namespace quorvel::test
