/*
 * Tests TerminalSession, the model behind a terminal tab, through a recording terminal engine.
 * They check when it launches the local shell or ssh and with which arguments and environment, and
 * how engine events become exit messages, titles and a current directory. They also cover close,
 * restart, tool runners and drops. Fixture supplies a name resolver and a host-name query that
 * answer only when a test delivers, plus manual timers for the one-second directory poll, so each
 * asynchronous step happens where the test chooses. Several tests check through weak_ptr that
 * pending callbacks do not keep a session alive.
 */
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/assistant/AssistantContext.h"
#include "core/hosttools/HostInfoRunner.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/store/SSHHost.h"
#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
#include "platform/LocalSystem.h"
#include "support/MainLoopUntil.h"
#include "support/ManualTimers.h"
#include "support/RecordingTerminalEngine.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace quorvel {
namespace {

using test::RecordingTerminalEngine;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Period of the local directory poll; tests find and fire the poll timer by this duration.
constexpr auto kPollInterval = 1000ms;

// The settings file lives in a throw-away folder for the whole run.
class SettingsHome : public ::testing::Environment {
  public:
    // Runs once before any test; ScopedEnvironment restores XDG_CONFIG_HOME when it is reset.
    void SetUp() override {
        home_ = std::make_unique<test::TempDir>();
        variables_ = std::make_unique<test::ScopedEnvironment>();
        variables_->set("XDG_CONFIG_HOME", home_->path());
    }
    // The variable is restored before the folder it named is deleted.
    void TearDown() override {
        variables_.reset();
        home_.reset();
    }

  private:
    std::unique_ptr<test::TempDir> home_;
    std::unique_ptr<test::ScopedEnvironment> variables_;
};
// AddGlobalTestEnvironment takes ownership; keeping the returned pointer makes the registration
// run during static initialization.
const auto* const kSettingsHome = ::testing::AddGlobalTestEnvironment(new SettingsHome);

std::shared_ptr<SSHHost> makeHost(std::string name = "web",
                                  std::string hostname = "web.example.com",
                                  std::optional<std::string> user = "admin",
                                  std::int64_t port = 22) {
    return std::make_shared<SSHHost>(std::move(name), std::move(hostname), std::move(user), port,
                                     "", nullptr);
}

// A resolver that hands its answer over only when the test says so.
struct PendingResolution {
    std::vector<std::string> hosts;
    std::function<void(HostResolver::Resolution)> deliver;

    // Each lookup records its host name and keeps only the latest callback, so deliver answers the
    // most recent request.
    TerminalSession::NameResolver resolver() {
        return [this](std::string host, std::function<void(HostResolver::Resolution)> onDone) {
            hosts.push_back(std::move(host));
            deliver = std::move(onDone);
            return Task();
        };
    }
};

// The host's answer to what it calls itself, handed over only when the test says so.
struct PendingHostName {
    int asked = 0;
    std::function<void(std::vector<std::string>)> deliver;

    TerminalSession::HostNameQuery query() {
        return [this](std::function<void(std::vector<std::string>)> onNames) {
            ++asked;
            deliver = std::move(onNames);
            // Running until it answers, as a real question is.
            return Task(CancellationToken());
        };
    }
    // exchange empties deliver before the call, so each question is answered once; with no
    // question pending the empty function throws std::bad_function_call.
    void answer(std::vector<std::string> names) { std::exchange(deliver, nullptr)(names); }
};

// A session over the recording view with the pending resolver, the host-name query and manual
// timers; a null host makes it a local tab.
struct Fixture {
    RecordingTerminalEngine* view = nullptr;
    PendingResolution resolution;
    PendingHostName hostName;
    test::ManualTimers timers;
    std::shared_ptr<TerminalSession> session;

    // The host-name query is installed for local tabs as well, which lets tests check that a local
    // tab never asks.
    explicit Fixture(std::shared_ptr<SSHHost> host = nullptr) {
        session = TerminalSession::create(std::move(host), RecordingTerminalEngine::factory(&view),
                                          resolution.resolver());
        session->setTimerStarter(timers.starter());
        session->setHostNameQuery(hostName.query());
    }
    // A session launches only when it is both requested and laid out in a window wider than 80;
    // this does both.
    void startLaidOut() {
        session->viewLayoutChanged(true, 800);
        session->start();
    }
};

// A child sitting in a folder, standing in for the shell whose directory is polled. It is
// in the folder from its first instruction on.
class ChildInFolder {
  public:
    explicit ChildInFolder(const fs::path& folder) {
        // sleep 30 outlasts any test; the destructor kills it.
        const char* argv[] = {"/bin/sleep", "30", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildInFolder() { stop(); }
    // After the kill and reap, pid_ is -1, so a second stop or the destructor does nothing;
    // waitpid keeps the killed child from lingering as a zombie.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// ---- start ----

TEST(TerminalSessionStart, WaitsForAWindowAndMoreThan80PointsThenLaunchesOnce) {
    Fixture f;
    f.session->start();
    f.session->viewLayoutChanged(false, 800);
    f.session->viewLayoutChanged(true, 80.0);
    EXPECT_TRUE(f.view->launches.empty());
    EXPECT_FALSE(f.session->started());

    f.session->viewLayoutChanged(true, 80.5);
    EXPECT_EQ(f.view->launches.size(), 1u);
    EXPECT_TRUE(f.session->started());

    f.session->start();
    f.session->viewLayoutChanged(true, 900);
    f.session->restart();
    EXPECT_EQ(f.view->launches.size(), 1u);
}

// The reverse order: laid out first, then start launches at once.
TEST(TerminalSessionStart, LayoutAloneDoesNotStartAnUnrequestedSession) {
    Fixture f;
    f.session->viewLayoutChanged(true, 800);
    EXPECT_TRUE(f.view->launches.empty());
    f.session->start();
    EXPECT_EQ(f.view->launches.size(), 1u);
}

// The local launch runs the login shell with argv0 set to its name behind a dash, in the home
// folder. Its environment starts with TERM and COLORTERM, includes TERM_PROGRAM, ends with the
// agent socket and leaves out unlisted variables. Launching also requests focus and starts the
// directory poll.
TEST(TerminalSessionStart, LocalTabRunsTheLoginShellAsALoginShellInTheHomeFolder) {
    test::ScopedEnvironment variables;
    variables.set("SSH_AUTH_SOCK", "/tmp/agent.sock");
    variables.set("QUORVEL_UNRELATED", "leak");
    Fixture f;
    int focusRequests = 0;
    f.session->signal_focus_requested().connect([&] { ++focusRequests; });
    f.startLaidOut();

    ASSERT_EQ(f.view->launches.size(), 1u);
    const auto& launch = f.view->launches[0];
    const std::string shell = LocalSystem::loginShell();
    EXPECT_EQ(launch.executable, shell);
    EXPECT_TRUE(launch.arguments.empty());
    EXPECT_EQ(launch.argv0, "-" + fs::path(shell).filename().string());
    EXPECT_EQ(launch.workingDirectory, LocalSystem::homeDirectory());
    EXPECT_EQ(launch.environment[0], "TERM=xterm-256color");
    EXPECT_EQ(launch.environment[1], "COLORTERM=truecolor");
    EXPECT_THAT(launch.environment, Contains("TERM_PROGRAM=Quorvel"));
    EXPECT_EQ(launch.environment.back(), "SSH_AUTH_SOCK=/tmp/agent.sock");
    EXPECT_THAT(launch.environment, Not(Contains("QUORVEL_UNRELATED=leak")));
    EXPECT_EQ(focusRequests, 1);
    EXPECT_TRUE(f.session->hasCwdTimer());
}

// The child environment takes only listed variables, in a fixed order: TERM, COLORTERM, LANG, the
// login and display ones, LC_CTYPE, HOME; PATH and SHELL are dropped. With nothing set, LANG and
// LC_CTYPE fall back to C.UTF-8.
TEST(TerminalEngineViewEnvironment, PassesOnlyTheListedVariablesWithLocaleFallbacks) {
    std::map<std::string, std::string> program{{"LOGNAME", "me"},
                                               {"USER", "me"},
                                               {"DISPLAY", ":1"},
                                               {"HOME", "/home/me"},
                                               {"WAYLAND_DISPLAY", "wayland-0"},
                                               {"XAUTHORITY", "/run/x"},
                                               {"XDG_RUNTIME_DIR", "/run/user/1"},
                                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/bus"},
                                               {"XDG_SESSION_TYPE", "wayland"},
                                               {"XDG_CURRENT_DESKTOP", "GNOME"},
                                               {"LANG", "de_DE.UTF-8"},
                                               {"LC_CTYPE", "de_DE.UTF-8"},
                                               {"PATH", "/usr/bin"},
                                               {"SHELL", "/bin/zsh"}};
    // Lookup over the map, so the output depends only on this table.
    auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        auto found = program.find(name);
        if (found == program.end()) return std::nullopt;
        return found->second;
    };
    EXPECT_THAT(TerminalEngineView::defaultChildEnvironment("xterm-256color", lookup),
                ElementsAre("TERM=xterm-256color", "COLORTERM=truecolor", "LANG=de_DE.UTF-8",
                            "LOGNAME=me", "USER=me", "DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0",
                            "XAUTHORITY=/run/x", "XDG_RUNTIME_DIR=/run/user/1",
                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/bus", "XDG_SESSION_TYPE=wayland",
                            "XDG_CURRENT_DESKTOP=GNOME", "LC_CTYPE=de_DE.UTF-8", "HOME=/home/me"));

    auto empty = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_THAT(TerminalEngineView::defaultChildEnvironment("xterm-256color", empty),
                ElementsAre("TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8",
                            "LC_CTYPE=C.UTF-8"));
}

// The ssh tab's socket is named from the first 8 characters of the session id, inside the shared
// socket folder. ControlMaster=auto and ControlPersist=no make this ssh the master for only as
// long as it runs. Launching records the host's last use and starts one name lookup; an ssh tab
// has no poll timer.
TEST(TerminalSessionStart, SSHTabIsTheMasterOfItsSocketAndMarksTheHostUsed) {
    auto host = makeHost("web", "web.example.com", "admin", 2222);
    Fixture f(host);
    ASSERT_TRUE(f.session->muxSocketPath().has_value()) << "socket folder unusable here";
    const std::string socket = *f.session->muxSocketPath();
    EXPECT_EQ(socket, ConnectionSharing::socketDirectoryPath() + "/" +
                          f.session->id().substr(0, 8) + ".sock");
    // A leftover file at the socket path, which must be gone by launch.
    std::ofstream(socket) << "stale";

    f.startLaidOut();

    ASSERT_EQ(f.view->launches.size(), 1u);
    const auto& launch = f.view->launches[0];
    EXPECT_EQ(launch.executable, "/usr/bin/ssh");
    EXPECT_THAT(launch.arguments,
                ElementsAre("-o", "ControlMaster=auto", "-o", "ControlPersist=no", "-o",
                            "ControlPath=" + socket, "-o", "ServerAliveInterval=15", "-o",
                            "ServerAliveCountMax=3", "-p", "2222", "--", "admin@web.example.com"));
    EXPECT_EQ(launch.argv0, std::nullopt);
    EXPECT_EQ(launch.workingDirectory, std::nullopt);
    EXPECT_THAT(launch.environment, Contains("TERM_PROGRAM=Quorvel"));
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_TRUE(host->lastUsedAt().has_value());
    EXPECT_FALSE(f.session->hasCwdTimer());
    EXPECT_THAT(f.resolution.hosts, ElementsAre("web.example.com"));
}

// The folder may be replaced between the session's creation and its start (or a restart
// much later); the master then gets no socket, and the jobs none either.
TEST(TerminalSessionStart, SSHTabLeavesOutASocketWhoseFolderWasReplaced) {
    test::TempDir dir;
    const auto folder = dir / "mux";
    test::ScopedEnvironment variables;
    // Points the socket folder at a temporary location the test can swap out.
    variables.set(ConnectionSharing::kDirectoryVariable, folder);
    Fixture f(makeHost());
    ASSERT_TRUE(f.session->muxSocketPath().has_value());
    // After the session has chosen its socket path, the folder is replaced by a symlink to another
    // folder.
    fs::remove(folder);
    fs::create_directory(dir / "planted");
    fs::create_directory_symlink(dir / "planted", folder);

    f.startLaidOut();
    ASSERT_EQ(f.view->launches.size(), 1u);
    // Only the destination remains; every ControlMaster and ControlPath option is left out.
    EXPECT_THAT(f.view->launches[0].arguments, ElementsAre("--", "admin@web.example.com"));
    // For an ssh tab the runner is a RemoteToolRunner; the reference cast below would throw
    // std::bad_cast otherwise.
    auto runner = f.session->toolRunner();
    EXPECT_EQ(dynamic_cast<RemoteToolRunner&>(*runner).extraSSHArguments(),
              (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}));
}

// ---- engine events ----

TEST(TerminalSessionEvents, ExitMessagesFollowTheWaitStatus) {
    const std::vector<std::pair<std::optional<std::int32_t>, std::string>> cases{
        {std::nullopt, "Session ended."},
        {0, "Session ended."},
        {3 << 8, "Session ended with exit code 3."},
        {9, "Session terminated by signal 9."},
        {0x80 | 11, "Session terminated by signal 11."},  // core dumped
    };
    // A fresh session per case, so no exit message carries over; started() stays true after the
    // child ends.
    for (const auto& [status, message] : cases) {
        Fixture f;
        f.startLaidOut();
        f.view->emitProcessEnded(status);
        EXPECT_EQ(f.session->exitMessage(), message);
        EXPECT_TRUE(f.session->started());
    }
}

// Only the URI's path is kept, percent-decoded. In file URIs # and ? stay part of the name, while
// in the ssh URI the path ends at ?. A report with no path, or one that does not decode to text,
// is kept as received, and a null report clears the directory.
TEST(TerminalSessionEvents, ReportedDirectoryIsThePercentDecodedPathOfTheURI) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"file://localhost/Users/me/My%20Files", "/Users/me/My Files"},
        {"file:///tmp/caf%C3%A9", "/tmp/café"},
        {"file:///srv/a%0Ab%0712%25", "/srv/a\nb\a12%"},      // control characters come encoded
        {"file:///srv/build#2/what?", "/srv/build#2/what?"},  // both are part of a name
        {"ssh://localhost/srv/a%20b?q#f", "/srv/a b"},
        {"file://localhost", "file://localhost"},  // empty path: kept as received
        {"not a uri at all", "not a uri at all"},
        {"file:///bad/%FF", "file:///bad/%FF"},  // decodes to no text: kept as received
    };
    Fixture f;
    // One session for all reports; each replaces the previous one.
    for (const auto& [report, expected] : cases) {
        f.view->emitDirectory(report);
        EXPECT_EQ(f.session->reportedCwd(), expected) << report;
    }
    f.view->emitDirectory(std::nullopt);
    EXPECT_EQ(f.session->reportedCwd(), std::nullopt);
}

// A nested ssh session, or a host naming another on purpose, must not move the browser or
// drops to a folder of the wrong machine.
TEST(TerminalSessionEvents, ReportsNamingAnotherMachineAreNotFollowed) {
    // This machine's name, localhost in any case and an empty host are followed; another machine's
    // name is ignored and keeps the last followed folder. A local tab never asks for a host name.
    const std::string self = LocalSystem::hostName();
    const std::vector<std::pair<std::string, std::optional<std::string>>> reports{
        {"file://evil.example.com/etc", std::nullopt},
        {"file://" + self + "/home", "/home"},
        {"file://LOCALHOST/tmp", "/tmp"},
        {"file://evil.example.com/etc", "/tmp"},
        {"file:///srv", "/srv"}};
    Fixture f;
    f.startLaidOut();
    for (const auto& [report, expected] : reports) {
        f.view->emitDirectory(report);
        EXPECT_EQ(f.session->reportedCwd(), expected) << report;
        EXPECT_EQ(f.session->currentDirectory(), expected) << report;
    }
    EXPECT_EQ(f.hostName.asked, 0);
}

// An ssh tab takes no report's word for the host's name, the first one included (a start-up
// file may print any): a name it does not know waits until the host said what it calls
// itself, over the tab's connection; the saved address and what it resolved to are known.
TEST(TerminalSessionEvents, AHostsOwnNameComesFromTheHostNotFromItsReports) {
    struct Step {
        std::string report;  // empty: the host answers with answer
        std::optional<std::string> expected;
        std::vector<std::string> answer = {};
    };
    const std::vector<Step> steps{
        {"file://evilhost/etc", std::nullopt},
        {"", std::nullopt, {"web1"}},
        {"file://web1/home/admin", "/home/admin"},
        {"file://evilhost/etc", "/home/admin"},
        {"file://Web1/srv", "/srv"},
        {"file://web.example.com/var", "/var"},
        {"file://web-canonical.example.com/opt", "/opt"},
        {"file:///tmp", "/tmp"},
        {"file://evil.example.com/etc", "/tmp"},
    };
    // The resolver delivers the FQDN and address first; with the saved hostname these count as
    // known names without asking the host.
    Fixture f(makeHost());
    f.startLaidOut();
    f.resolution.deliver({"web-canonical.example.com", "192.0.2.7"});
    // The first unknown name asks the host and waits; after the answer web1, that name is accepted
    // in any case, while evilhost stays refused.
    for (const auto& step : steps) {
        if (step.report.empty())
            f.hostName.answer(step.answer);
        else
            f.view->emitDirectory(step.report);
        EXPECT_EQ(f.session->reportedCwd(), step.expected) << step.report;
        EXPECT_EQ(f.session->currentDirectory(), step.expected) << step.report;
    }
    // One question in all, since an answered name is kept.
    EXPECT_EQ(f.hostName.asked, 1);
}

// The report that waited for the host's answer is followed once the answer names its host;
// only the last one waits, and a host that could not be asked is asked again later.
TEST(TerminalSessionEvents, AReportWaitingForTheHostsNameIsFollowedOnceItIsKnown) {
    Fixture f(makeHost());
    f.startLaidOut();
    f.view->emitDirectory("file://web1/home/admin");
    f.view->emitDirectory("file://web1/srv");
    EXPECT_EQ(f.hostName.asked, 1);
    // An empty answer names no host, so the waiting report is dropped, not followed.
    f.hostName.answer({});
    EXPECT_EQ(f.session->reportedCwd(), std::nullopt);
    // The earlier question found nothing, so a new unknown name asks again.
    f.view->emitDirectory("file://web1/var");
    ASSERT_EQ(f.hostName.asked, 2);
    // Names compare ignoring case: WEB1 accepts the waiting web1 report, the latest one, /var.
    f.hostName.answer({"WEB1"});
    EXPECT_EQ(f.session->reportedCwd(), "/var");
}

// After a restart the learned name is dropped: the new connection asks again, web2 is accepted and
// web1 no longer is, for two questions in all.
TEST(TerminalSessionEvents, AReconnectedHostMayNameItselfAnew) {
    Fixture f(makeHost());
    f.startLaidOut();
    f.view->emitDirectory("file://web1/home/admin");
    f.hostName.answer({"web1"});
    EXPECT_EQ(f.session->reportedCwd(), "/home/admin");
    f.view->emitProcessEnded(0);
    f.session->restart();
    f.view->emitDirectory("file://web2/srv");
    f.hostName.answer({"web2"});
    EXPECT_EQ(f.session->reportedCwd(), "/srv");
    f.view->emitDirectory("file://web1/etc");
    EXPECT_EQ(f.session->reportedCwd(), "/srv");
    EXPECT_EQ(f.hostName.asked, 2);
}

// The terminal passes on no report equal to the last: each prompt the shell marks stands for
// its folder reported again, so that a command that left it and came back is heard of.
TEST(TerminalSessionEvents, EachMarkedPromptTellsOfTheReportedFolderAgain) {
    // Prompt marks arrive as current-file URIs. One before any report changes nothing; after the
    // report each prompt mark counts as a directory change, but the command mark does not: 1 + 2 =
    // 3.
    Fixture f;
    int changes = 0;
    f.session->signal_current_directory_changed().connect([&] { ++changes; });
    f.view->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/7-1");
    EXPECT_EQ(changes, 0);
    f.view->emitDirectory("file:///srv");
    f.view->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/7-2");
    f.view->emitCurrentFile("file:///quorvel-shell/command");
    f.view->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/7-3");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(f.session->currentDirectory(), "/srv");
}

// A repeated title does not notify and an empty one replaces the old, giving two changes; a resize
// leaves the title alone.
TEST(TerminalSessionEvents, TitleChangesNotifyAndEmptyTitlesAreKept) {
    Fixture f;
    int changes = 0;
    f.session->signal_title_changed().connect([&] { ++changes; });
    f.view->emitTitle("vim");
    f.view->emitTitle("vim");
    f.view->emitTitle("");
    EXPECT_EQ(f.session->dynamicTitle(), "");
    EXPECT_EQ(changes, 2);
    f.view->emitResized(100, 30);
    EXPECT_EQ(changes, 2);
}

// ---- titles and directories ----

// The shell's own title stands alone, as GNOME's terminals show it; without one the window
// names this computer.
TEST(TerminalSessionTitles, LocalTitleIsTheProgramsTitleOrNamesTheComputer) {
    Fixture f;
    // Without a program title the window shows "Local — " and this machine's name; an empty title
    // falls back to that.
    const std::string base = "Local \u2014 " + LocalSystem::hostName();
    EXPECT_EQ(f.session->shortName(), "Local");
    EXPECT_EQ(f.session->endpointLabel(), "");
    EXPECT_EQ(f.session->displayTitle(), base);
    f.view->emitTitle("");
    EXPECT_EQ(f.session->displayTitle(), base);
    f.view->emitTitle("me@box: ~");
    EXPECT_EQ(f.session->displayTitle(), "me@box: ~");
}

// Resolved names follow user@hostname, each after a middle dot, but only those that differ from
// the hostname, ignoring case; WEB.example.com therefore hides web.example.com. Only a lookup that
// found something emits a title change.
TEST(TerminalSessionTitles, SSHTitleAddsResolvedNamesThatDifferFromTheHostName) {
    struct Case {
        std::string hostname;
        std::optional<std::string> fqdn, ip;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"web", "web.example.com", "10.0.0.5",
         "Web \u2014 admin@web \u00B7 web.example.com \u00B7 10.0.0.5"},
        {"WEB.example.com", "web.example.com", "10.0.0.5",
         "Web \u2014 admin@WEB.example.com \u00B7 10.0.0.5"},
        {"10.0.0.5", "web.example.com", "10.0.0.5",
         "Web \u2014 admin@10.0.0.5 \u00B7 web.example.com"},
        {"web", std::nullopt, std::nullopt, "Web \u2014 admin@web"},
    };
    for (const auto& c : cases) {
        Fixture f(makeHost("Web", c.hostname, "admin", 22));
        int changes = 0;
        f.session->signal_title_changed().connect([&] { ++changes; });
        f.startLaidOut();
        f.resolution.deliver({c.fqdn, c.ip});
        EXPECT_EQ(f.session->displayTitle(), c.expected);
        EXPECT_EQ(changes, (c.fqdn || c.ip) ? 1 : 0);
    }
}

// A host with no user and a port other than 22 is labelled host:port, and the program's title
// follows it. Renaming the saved host notifies once; editing its notes does not.
TEST(TerminalSessionTitles, SSHTitleFollowsThePortTheProgramAndTheSavedHost) {
    auto host = makeHost("db", "db.internal", std::nullopt, 2222);
    Fixture f(host);
    EXPECT_EQ(f.session->endpointLabel(), "db.internal:2222");
    f.view->emitTitle("root@db: /var/log");
    EXPECT_EQ(f.session->displayTitle(), "db \u2014 db.internal:2222 \u2014 root@db: /var/log");

    int changes = 0;
    f.session->signal_title_changed().connect([&] { ++changes; });
    host->setName("database");
    host->setNotes("not part of the title");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.session->shortName(), "database");
}

// A restart launches again without a second lookup. The pending lookup holds the session only
// weakly, so a late delivery must not touch it.
TEST(TerminalSessionTitles, ResolutionStartsOnceAndIsDroppedWhenTheSessionIsGone) {
    Fixture f(makeHost());
    f.startLaidOut();
    f.view->emitProcessEnded(0);
    f.session->restart();
    EXPECT_EQ(f.view->launches.size(), 2u);
    EXPECT_EQ(f.resolution.hosts.size(), 1u);

    auto deliver = f.resolution.deliver;
    std::weak_ptr<TerminalSession> weak = f.session;
    f.session.reset();
    EXPECT_TRUE(weak.expired()) << "the pending lookup must not keep the session";
    deliver({"late.example.com", "10.0.0.9"});  // must not touch the freed session
    EXPECT_TRUE(weak.expired());
}

// With the default resolver, localhost is looked up for real and the answer arrives on the main
// loop; resolvedFQDN stays empty and only the address is appended.
TEST(TerminalSessionTitles, RealLookupOfLocalhostAddsItsAddressOnTheMainLoop) {
    auto view = static_cast<RecordingTerminalEngine*>(nullptr);
    auto session = TerminalSession::create(makeHost("Box", "localhost", "me", 22),
                                           RecordingTerminalEngine::factory(&view));
    bool changed = false;
    session->signal_title_changed().connect([&] { changed = true; });
    session->viewLayoutChanged(true, 800);
    session->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return changed; }));
    EXPECT_EQ(session->resolvedFQDN(), std::nullopt);
    ASSERT_TRUE(session->resolvedIP().has_value());
    EXPECT_EQ(session->displayTitle(), "Box \u2014 me@localhost \u00B7 " + *session->resolvedIP());
}

// With no report, an ssh tab reads the folder from a title shaped "user@host: dir", trimming
// whitespace including a no-break space. No space after the colon, or another shape, gives none,
// and only the first ": " splits. A followed report then overrides the title.
TEST(TerminalSessionDirectory, SSHReadsTheDirectoryFromTheTitleWhenNothingWasReported) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"me@host: ~/src", "~/src"},     {"me@host: \t/var/log \u00A0", "/var/log"},
        {"me@host:~/src", std::nullopt}, {"vim: notes.txt", std::nullopt},
        {"me@host: /a: b", "/a: b"},
    };
    Fixture f(makeHost());
    for (const auto& [title, expected] : cases) {
        f.view->emitTitle(title);
        EXPECT_EQ(f.session->currentDirectory(), expected) << title;
    }
    f.view->emitDirectory("file://host/srv/www");
    f.hostName.answer({"host"});
    EXPECT_EQ(f.session->currentDirectory(), "/srv/www");
}

// A local tab polls its child's working directory each second through the child's PID. The first
// poll's folder becomes the current directory, and a poll finding the same folder emits no change.
TEST(TerminalSessionDirectory, LocalTabPollsTheShellsDirectoryEverySecond) {
    test::TempDir folder;
    ChildInFolder child(folder.path());
    Fixture f;
    f.startLaidOut();
    f.view->emitTitle("me@box: /elsewhere");
    f.view->childPID = child.pid();
    int changes = 0;
    f.session->signal_current_directory_changed().connect([&] { ++changes; });

    ASSERT_EQ(f.timers.pending(kPollInterval), 1);
    EXPECT_EQ(f.session->polledLocalCwd(), std::nullopt);
    EXPECT_TRUE(f.timers.fire(kPollInterval));
    // canonical resolves any symlinks in the temp path, matching the process's working directory
    // as read back.
    const std::string expected = fs::canonical(folder.path()).string();
    EXPECT_EQ(f.session->polledLocalCwd(), expected);
    EXPECT_EQ(f.session->currentDirectory(), expected);
    EXPECT_TRUE(f.timers.fire(kPollInterval));
    EXPECT_EQ(changes, 1);  // the second poll found the same folder

    // Once the child is gone, the poll still runs and keeps the last folder.
    child.stop();
    EXPECT_TRUE(f.timers.fire(kPollInterval));
    EXPECT_EQ(f.session->polledLocalCwd(), expected);  // a gone shell keeps the last one

    // A report takes over the current directory and notifies.
    f.view->emitDirectory("file:///reported");
    EXPECT_EQ(f.session->currentDirectory(), "/reported");
    EXPECT_EQ(changes, 2);

    // Beside a reported folder a polled one changes nothing: its news could only be older
    // than the shell's next report (a cd the shell has made but not reported yet).
    test::TempDir elsewhere;
    ChildInFolder moved(elsewhere.path());
    f.view->childPID = moved.pid();
    EXPECT_TRUE(f.timers.fire(kPollInterval));
    EXPECT_EQ(f.session->polledLocalCwd(), fs::canonical(elsewhere.path()).string());
    EXPECT_EQ(changes, 2);
}

// PIDs of 0 or below give nullopt; the test's own PID gives its current directory.
TEST(LocalSystemTest, WorkingDirectoryOfProcessRefusesImpossibleIDs) {
    EXPECT_EQ(LocalSystem::workingDirectoryOfProcess(0), std::nullopt);
    EXPECT_EQ(LocalSystem::workingDirectoryOfProcess(-5), std::nullopt);
    EXPECT_EQ(LocalSystem::workingDirectoryOfProcess(getpid()), fs::current_path().string());
}

// ---- restart and close ----

TEST(TerminalSessionLifecycle, RestartLaunchesAgainWithASinglePollTimer) {
    Fixture f;
    f.startLaidOut();
    f.view->childPID = getpid();
    f.view->emitProcessEnded(0);
    f.session->restart();
    EXPECT_EQ(f.view->launches.size(), 2u);
    EXPECT_EQ(f.session->exitMessage(), std::nullopt);
    f.view->emitProcessEnded(0);
    f.session->restart();
    EXPECT_EQ(f.view->launches.size(), 3u);

    auto polls = [&] {
        return std::count(f.view->calls.begin(), f.view->calls.end(), "childProcessID");
    };
    EXPECT_EQ(f.timers.pending(kPollInterval), 1);
    f.timers.fire(kPollInterval);
    EXPECT_EQ(polls(), 1);
}

// A restart while no window is shown waits; the exit message stays until a layout in a window
// launches, which clears it.
TEST(TerminalSessionLifecycle, RestartOfAnEndedSessionWaitsForItsViewAndKeepsTheMessageTillThen) {
    Fixture f;
    f.startLaidOut();
    f.view->emitProcessEnded(3 << 8);
    f.session->viewLayoutChanged(false, 0);
    f.session->restart();
    EXPECT_EQ(f.session->exitMessage(), "Session ended with exit code 3.");
    EXPECT_EQ(f.view->launches.size(), 1u);
    f.session->viewLayoutChanged(true, 640);
    EXPECT_EQ(f.view->launches.size(), 2u);
    EXPECT_EQ(f.session->exitMessage(), std::nullopt);
}

// close stops the poll timer before ending the child and removes the socket file only afterwards,
// once the master has been asked to exit off the main thread. The child is ended once, and a
// closed session never launches again.
TEST(TerminalSessionLifecycle, CloseStopsTheTimerThenEndsTheChildThenRemovesTheSocket) {
    Fixture f(makeHost());
    ASSERT_TRUE(f.session->muxSocketPath().has_value()) << "socket folder unusable here";
    const std::string socket = *f.session->muxSocketPath();
    f.startLaidOut();
    std::ofstream(socket) << "master";  // what the running master would have made
    bool timerRanAtEnd = true, socketAtEnd = false;
    // Records, at the moment the child is ended, whether the timer still exists and whether the
    // socket file is still there.
    f.view->onEndChild = [&] {
        timerRanAtEnd = f.session->hasCwdTimer();
        socketAtEnd = fs::exists(socket);
    };

    f.session->close();
    EXPECT_FALSE(timerRanAtEnd);
    EXPECT_TRUE(socketAtEnd);
    // The master is asked to exit first, off the main thread; the file goes after that.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !fs::exists(socket); }));
    EXPECT_EQ(std::count(f.view->calls.begin(), f.view->calls.end(), "endChild"), 1);

    f.session->start();
    f.session->viewLayoutChanged(true, 900);
    EXPECT_EQ(f.view->launches.size(), 1u);
}

// A local tab has no socket; close still ends its child and drops the timer.
TEST(TerminalSessionLifecycle, ClosingALocalTabEndsItsChildAndStopsPolling) {
    Fixture f;
    f.startLaidOut();
    f.session->close();
    EXPECT_FALSE(f.session->hasCwdTimer());
    EXPECT_EQ(f.session->muxSocketPath(), std::nullopt);
    EXPECT_THAT(f.view->calls, Contains("endChild"));
}

// Everything handed to the view holds the session weakly: once the last shared_ptr is reset, the
// handler has expired, a drop reaches nothing, and no poll timer remains.
TEST(TerminalSessionLifecycle, WorkHeldWeaklyDoesNothingOnceTheSessionIsGone) {
    Fixture f;
    f.startLaidOut();
    RecordingTerminalEngine* view = f.view;
    auto handler = view->handler;
    // Copied before the reset so it can still be called afterwards.
    FileDropHandler drop = view->fileDropHandler;
    std::weak_ptr<TerminalSession> weak = f.session;
    f.session.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(handler.expired());
    drop({"/tmp/x"});  // must not reach the freed session
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(f.timers.pending(kPollInterval), 0);
    EXPECT_FALSE(f.timers.fire(kPollInterval)) << "a live timer would touch the freed view";
}

// ---- services ----

TEST(TerminalSessionServices, SSHHandsOutRunnersBoundToItsSocket) {
    Fixture f(makeHost("web", "web.example.com", "admin", 2200));
    ASSERT_TRUE(f.session->muxSocketPath().has_value()) << "socket folder unusable here";
    // The options every helper command gets: batch mode, a connect timeout, and the tab's socket
    // with ControlMaster=no, so a helper never becomes a master itself.
    const std::vector<std::string> helper{
        "-o", "BatchMode=yes",    "-o", "ConnectTimeout=10",
        "-o", "ControlMaster=no", "-o", "ControlPath=" + *f.session->muxSocketPath()};

    auto runner = f.session->toolRunner();
    auto* remote = dynamic_cast<RemoteToolRunner*>(runner.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->destination(), "admin@web.example.com");
    EXPECT_EQ(remote->port(), 2200);
    EXPECT_EQ(remote->extraSSHArguments(), helper);

    // The host-info runner gets the same destination, port and options as the tool runner.
    EXPECT_EQ(HostInfoRunner::of(*f.session).remote,
              (HostInfoRunner::Remote{"admin@web.example.com", 2200, helper}));
    EXPECT_EQ(f.session->sessionDescription(),
              "SSH session to 'web' (admin@web.example.com); remote OS only known from output");
}

// A local tab hands out the local runner and no host target; its description names the OS and the
// login shell's file name.
TEST(TerminalSessionServices, LocalHandsOutTheLocalRunnerAndNoHostTarget) {
    Fixture f;
    EXPECT_NE(dynamic_cast<LocalToolRunner*>(f.session->toolRunner().get()), nullptr);
    EXPECT_EQ(HostInfoRunner::of(*f.session).remote, std::nullopt);
    const std::string shellName = fs::path(LocalSystem::loginShell()).filename().string();
    EXPECT_EQ(f.session->sessionDescription(),
              "local " + LocalSystem::operatingSystemName() + ", shell " + shellName);
}

// recentOutput returns the last N user-perceived characters of the screen, so a thumbs-up with a
// skin-tone modifier counts as one. An empty screen, or bytes that are not valid UTF-8, give
// nullopt.
TEST(TerminalSessionServices, RecentOutputCountsUserPerceivedCharacters) {
    Fixture f;
    EXPECT_EQ(f.session->recentOutput(10), std::nullopt);
    f.view->screen = "0123456789";
    EXPECT_EQ(f.session->recentOutput(4000), "0123456789");
    EXPECT_EQ(f.session->recentOutput(3), "789");
    f.view->screen = "ok \U0001F44D\U0001F3FD";  // thumbs up with a skin tone: one character
    EXPECT_EQ(f.session->recentOutput(1), "\U0001F44D\U0001F3FD");
    f.view->screen = "bad \xFF bytes";
    EXPECT_EQ(f.session->recentOutput(4000), std::nullopt);
}

TEST(TerminalSessionServices, AssistantContextSharesOutputOnlyWhenTheSettingSaysSo) {
    Fixture f(makeHost());
    f.view->screen = "$ uptime";
    // With the flag false no output is shared, even though the screen has text; the session
    // description is always included.
    auto context = AssistantContext::of(*f.session, false);
    EXPECT_EQ(context.sessionDescription, f.session->sessionDescription());
    EXPECT_EQ(context.recentOutput, std::nullopt);

    EXPECT_EQ(AssistantContext::of(*f.session, true).recentOutput, "$ uptime");
    f.view->screen.clear();
    EXPECT_EQ(AssistantContext::of(*f.session, true).recentOutput, std::nullopt);
}

// The name is PRETTY_NAME from the given file, with double or single quotes removed and backslash
// escapes undone; no PRETTY_NAME, or no file at all, gives Linux.
TEST(LocalSystemTest, OperatingSystemNameIsThePrettyNameOfOSRelease) {
    test::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=NoPretty\n", "Linux"},
    };
    for (const auto& [contents, expected] : cases) {
        // Each case overwrites the same file, since ofstream truncates by default.
        std::ofstream(dir / "os-release") << contents;
        EXPECT_EQ(LocalSystem::operatingSystemName((dir / "os-release").string()), expected);
    }
    EXPECT_EQ(LocalSystem::operatingSystemName((dir / "missing").string()), "Linux");
}

// ---- dropped files ----

TEST(TerminalSessionDrop, LocalTabTypesQuotedPathsWithoutReturn) {
    Fixture f;
    // Once a Tab owns the session, a local drop types each path, quoted as needed, followed by a
    // space and no return.
    Tab tab(f.session);  // the tab decides what a drop does
    f.view->fileDropHandler({"/tmp/a b.txt", "/tmp/c.txt", "/tmp/it's"});
    EXPECT_EQ(f.view->typed, "'/tmp/a b.txt' /tmp/c.txt '/tmp/it'\\''s' ");
}

// Rows of a host's browser dropped on a terminal: the tab of that same host types their
// paths there; any other tab leaves them, to be fetched and handled as files.
TEST(TerminalSessionDrop, RowsOfTheTabsOwnHostAreTypedAsPaths) {
    const std::vector<std::string> paths{"/var/lib/dpkg", "/srv/my files"};
    Fixture own(makeHost("web", "web.example.com", "admin", 2200));
    // A drop from the same user@host and port types the paths and returns true.
    EXPECT_TRUE(own.session->terminalHostPathsDropped({"admin@web.example.com", 2200, paths}));
    EXPECT_EQ(own.view->typed, "/var/lib/dpkg '/srv/my files' ");

    struct Case {
        const char* what;
        std::shared_ptr<SSHHost> host;
        HostPathsDrop drop;
    };
    // Any mismatch in host, user or port, or a local tab, returns false and types nothing.
    const std::vector<Case> left{
        {"another host",
         makeHost("web", "web.example.com", "admin", 2200),
         {"admin@db.example.com", 2200, paths}},
        {"another user",
         makeHost("web", "web.example.com", "admin", 2200),
         {"root@web.example.com", 2200, paths}},
        {"another port",
         makeHost("web", "web.example.com", "admin", 2200),
         {"admin@web.example.com", 22, paths}},
        {"a local tab", nullptr, {"admin@web.example.com", 2200, paths}},
    };
    for (const auto& c : left) {
        Fixture f(c.host);
        EXPECT_FALSE(f.session->terminalHostPathsDropped(c.drop)) << c.what;
        EXPECT_EQ(f.view->typed, "") << c.what;
    }
}

// encoded writes the destination, the port and every path, each followed by a NUL; decoded
// reverses it exactly, so newlines, quotes and tabs in names survive. Refused inputs: empty bytes,
// a field without its NUL, no path, a non-numeric port, an empty destination and an empty path.
TEST(TerminalSessionDrop, HostPathsKeepEveryByteOfTheirNamesOnTheWay) {
    const HostPathsDrop drop{
        "admin@web.example.com", 2200, {"/srv/line\nfeed", "/srv/it's", "/srv/tab\there"}};
    EXPECT_EQ(HostPathsDrop::decoded(drop.encoded()), drop);
    // Appends a NUL after each field, the layout encoded produces.
    auto ended = [](std::initializer_list<std::string_view> fields) {
        std::string bytes;
        for (auto field : fields) (bytes += field) += '\0';
        return bytes;
    };
    const std::vector<std::string> refused{
        "",
        "admin@web",
        ended({"admin@web", "22"}),
        ended({"admin@web", "22"}) + "/srv",
        ended({"admin@web", "x", "/srv"}),
        ended({"", "22", "/srv"}),
        ended({"admin@web", "22", ""}),
    };
    EXPECT_EQ(ended({"admin@web", "22", "/srv"}),
              (HostPathsDrop{"admin@web", 22, {"/srv"}}).encoded());
    for (const auto& bytes : refused) EXPECT_FALSE(HostPathsDrop::decoded(bytes)) << bytes;
}

}  // namespace
}  // namespace quorvel
