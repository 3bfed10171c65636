#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/LinkLimits.h"
#include "core/app/URLCommands.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using std::nullopt;

struct ReadCase {
    std::string url;
    std::optional<LinkedHost> expected;
};

TEST(URLCommandsReading, ConnectLinks) {
    const std::vector<ReadCase> cases = {
        {"quorvel://connect?to=ssh%20-p%202222%20admin@db1",
         LinkedHost{"admin", "db1", 2222, nullopt, nullopt}},
        {"quorvel://connect?to=ssh%20-p%202222%20admin@db1&name=Web%20Server",
         LinkedHost{"admin", "db1", 2222, "Web Server", nullopt}},
        {"quorvel://connect?to=ssh%20-p%202222%20admin@db1&port=2200&port=1",
         LinkedHost{"admin", "db1", 2200, nullopt, nullopt}},
        {"quorvel://connect?to=db1&port=%2B2200",
         LinkedHost{nullopt, "db1", 2200, nullopt, nullopt}},
        {"quorvel://connect?to=db1&port=22x", LinkedHost{nullopt, "db1", 22, nullopt, nullopt}},
        {"quorvel://connect?to=db1&port=+-1", LinkedHost{nullopt, "db1", 22, nullopt, nullopt}},
        {"quorvel://connect?to=db1&port=-1", LinkedHost{nullopt, "db1", -1, nullopt, nullopt}},
        {"quorvel://connect?to=db1&port=99999999999999999999",
         LinkedHost{nullopt, "db1", 22, nullopt, nullopt}},
        {"Quorvel://CONNECT?to=db1", LinkedHost{nullopt, "db1", 22, nullopt, nullopt}},
        {"quorvel://connect?to=ssh+db1", LinkedHost{nullopt, "ssh+db1", 22, nullopt, nullopt}},
        {"quorvel://connect?to=db1&name=", LinkedHost{nullopt, "db1", 22, "", nullopt}},
        {"quorvel://connect?to=db1&name", LinkedHost{nullopt, "db1", 22, nullopt, nullopt}},
        {"quorvel://connect?name=x&to=@db1&to=other", LinkedHost{"", "db1", 22, "x", nullopt}},
        {"quorvel://connect?To=db1", nullopt},
        {"quorvel://connect?to", nullopt},
        {"quorvel://connect?to=", nullopt},
        {"quorvel://connect?to=db1@", nullopt},
        {"quorvel://connect", nullopt},
        {"quorvel://open?to=db1", nullopt},
        {"quorvel:connect?to=db1", nullopt},
        {"quorvel://connect?to=%ZZ", nullopt},
        {"quorvel://connect?to=a%00b",
         LinkedHost{nullopt, std::string("a\0b", 3), 22, nullopt, nullopt}},
        {"quorvel://%63onnect?to=db1", nullopt},
        // Controls, line breaks and bidirectional controls are taken out of the name.
        {"quorvel://connect?to=db1&name=Web%E2%80%AEServer%0A%E2%81%A6x%1B%C2%85%E2%80%A8!",
         LinkedHost{nullopt, "db1", 22, "WebServerx!", nullopt}},
        {"quorvel://connect?to=db1&name=%E2%80%AA%E2%80%AE%E2%81%A9",
         LinkedHost{nullopt, "db1", 22, "", nullopt}},
        {"quorvel://connect?to=db1&name=Caf%C3%A9%20%E2%80%8D",
         LinkedHost{nullopt, "db1", 22, "Café \u200D", nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(URLCommands::readConnectURL(c.url), c.expected) << c.url;
}

TEST(URLCommandsReading, SSHLinks) {
    const std::vector<ReadCase> cases = {
        {"ssh://admin@db1", LinkedHost{"admin", "db1", 22, nullopt, nullopt}},
        {"ssh://db1:2222", LinkedHost{nullopt, "db1", 2222, nullopt, nullopt}},
        {"SSH://us%65r@db1", LinkedHost{"user", "db1", 22, nullopt, nullopt}},
        {"ssh://admin:secret@db1:2200/ignored", LinkedHost{"admin", "db1", 2200, nullopt, nullopt}},
        {"ssh://@db1", LinkedHost{"", "db1", 22, nullopt, nullopt}},
        {"ssh://r%6Fot@d%62:22", LinkedHost{"root", "db", 22, nullopt, nullopt}},
        {"ssh://[::1]:2222", LinkedHost{nullopt, "::1", 2222, nullopt, nullopt}},
        // Ports ssh would refuse are read, to be refused with their reason.
        {"ssh://db1:70000", LinkedHost{nullopt, "db1", 70000, nullopt, nullopt}},
        {"ssh://me@[::1]:65536/x", LinkedHost{"me", "::1", 65536, nullopt, nullopt}},
        {"ssh://db1:99999999999999999999",
         LinkedHost{nullopt, "db1", std::numeric_limits<std::int64_t>::max(), nullopt, nullopt}},
        {"ssh://db1:70x", nullopt},
        {"ssh://db%zz1:70000", nullopt},
        {"ssh://", nullopt},
        {"ssh://admin@", nullopt},
        {"ssh:db1", nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(URLCommands::readHostURL(c.url), c.expected) << c.url;
}

// Both forms split user and host where ssh would: at the last "@".
TEST(URLCommandsReading, BothFormsSplitUserAndHostAlike) {
    const std::vector<std::pair<std::string, LinkedHost>> cases = {
        {"u@h4@evil", LinkedHost{"u@h4", "evil", 22, nullopt, nullopt}},
        {"u@a@h27.example", LinkedHost{"u@a", "h27.example", 22, nullopt, nullopt}},
        {"admin@db1", LinkedHost{"admin", "db1", 22, nullopt, nullopt}},
        {"@db1", LinkedHost{"", "db1", 22, nullopt, nullopt}},
    };
    for (const auto& [destination, expected] : cases) {
        EXPECT_EQ(URLCommands::readHostURL("ssh://" + destination), expected) << destination;
        EXPECT_EQ(URLCommands::readConnectURL("quorvel://connect?to=" + destination), expected)
            << destination;
    }
}

// Records what the application was asked to do; questions wait for the test's answer.
class RecordingDelegate : public URLCommandsDelegate {
  public:
    explicit RecordingDelegate(const std::filesystem::path& store) : container(store) {}
    void bringToFront() override { ++broughtToFront; }
    ModelContext& modelContext() override { return container.mainContext(); }
    std::vector<std::shared_ptr<SSHHost>> savedHosts() override {
        auto saved = hosts();
        std::erase_if(saved, [&](const auto& host) { return pendingDeletion == host; });
        return saved;
    }
    void ask(const AlertText& alert, AlertCompletion onAnswer) override {
        alerts.push_back(alert);
        answers.push_back(std::move(onAnswer));
    }
    void openTab(const std::shared_ptr<SSHHost>& host) override { opened.push_back(host); }
    std::vector<std::shared_ptr<SSHHost>> hosts() {
        return container.mainContext().fetchAll<SSHHost>();
    }

    ModelContainer container;
    int broughtToFront = 0;
    std::vector<AlertText> alerts;
    std::vector<AlertCompletion> answers;
    std::vector<std::shared_ptr<SSHHost>> opened;
    std::shared_ptr<SSHHost> pendingDeletion;  // deleted, its Undo still offered
};

class URLCommandsConnect : public ::testing::Test {
  protected:
    std::shared_ptr<SSHHost> save(const std::string& name, const std::string& hostname,
                                  std::optional<std::string> user, std::int64_t port) {
        auto host = std::make_shared<SSHHost>(name, hostname, std::move(user), port, "", nullptr);
        app.modelContext().insert(host);
        app.modelContext().save();
        return host;
    }
    test::TempDir dir;
    RecordingDelegate app{dir / "Quorvel.store"};
};

TEST_F(URLCommandsConnect, SavedHostOpensAtOnce) {
    const auto other = save("Other", "db1", "root", 22);
    const auto db1 = save("DB", "db1", "admin", 2222);

    URLCommands::route("ssh://admin@db1:2222", app);
    URLCommands::route("QUORVEL://connect?to=db1%20-p%202222", app);  // no user: any saved user

    EXPECT_TRUE(app.alerts.empty());
    ASSERT_EQ(app.opened.size(), 2u);
    EXPECT_EQ(app.opened[0], db1);
    EXPECT_EQ(app.opened[1], db1);
    EXPECT_EQ(app.hosts().size(), 2u);
    EXPECT_EQ(app.broughtToFront, 2);
}

TEST_F(URLCommandsConnect, MatchingIsExact) {
    const auto db1 = save("DB", "db1", "admin", 22);
    EXPECT_TRUE(URLCommands::findSavedHost(*db1, "db1", 22, nullopt));
    EXPECT_TRUE(URLCommands::findSavedHost(*db1, "db1", 22, "admin"));
    EXPECT_FALSE(URLCommands::findSavedHost(*db1, "db1", 22, "root"));
    EXPECT_FALSE(URLCommands::findSavedHost(*db1, "db1", 22, ""));
    EXPECT_FALSE(URLCommands::findSavedHost(*db1, "DB1", 22, nullopt));
    EXPECT_FALSE(URLCommands::findSavedHost(*db1, "db1", 2222, nullopt));
    const auto noUser = save("N", "db2", nullopt, 22);
    EXPECT_FALSE(URLCommands::findSavedHost(*noUser, "db2", 22, "admin"));

    URLCommands::route("ssh://DB1", app);
    EXPECT_TRUE(app.opened.empty());
    EXPECT_EQ(app.alerts.size(), 1u);
}

TEST_F(URLCommandsConnect, UnknownHostAsksThenAddsAndOpens) {
    URLCommands::route("quorvel://connect?to=ssh%20-p%202222%20admin@db1&name=Web%20Server", app);

    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(
        app.alerts[0],
        (AlertText{"Add and connect to “\u2068Web Server\u2069”?",
                   "A link wants to add \u2068admin@db1:2222\u2069 to your hosts and open an SSH "
                   "session to it. Only continue if you trust where this link came from.",
                   {"Add & Connect", "Cancel"}}));
    EXPECT_TRUE(app.hosts().empty());
    EXPECT_TRUE(app.opened.empty());

    app.answers[0](0);
    ASSERT_EQ(app.opened.size(), 1u);
    const auto& host = *app.opened[0];
    EXPECT_EQ(host.name(), "Web Server");
    EXPECT_EQ(host.hostname(), "db1");
    EXPECT_EQ(host.username(), "admin");
    EXPECT_EQ(host.port(), 2222);
    EXPECT_EQ(host.notes(), "");
    EXPECT_EQ(host.group(), nullptr);
    EXPECT_FALSE(host.lastUsedAt());
    EXPECT_FALSE(app.container.mainContext().hasChanges());  // saved at once

    // Read back from the file: the host survives a restart.
    ModelContainer reopened(dir / "Quorvel.store");
    const auto stored = reopened.mainContext().fetchAll<SSHHost>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->name(), "Web Server");
}

TEST_F(URLCommandsConnect, QuestionTextsForPlainLinks) {
    URLCommands::route("ssh://admin@db1", app);
    URLCommands::route("ssh://db1:2222", app);
    URLCommands::route("quorvel://connect?to=@db1&name=", app);
    ASSERT_EQ(app.alerts.size(), 3u);
    EXPECT_EQ(app.alerts[0].message, "Add and connect to “\u2068db1\u2069”?");
    EXPECT_NE(app.alerts[0].informativeText.find("add \u2068admin@db1\u2069 to your hosts"),
              std::string::npos);
    EXPECT_NE(app.alerts[1].informativeText.find("add \u2068db1:2222\u2069 to your hosts"),
              std::string::npos);
    EXPECT_EQ(app.alerts[2].message, "Add and connect to “\u2068\u2069”?");
    EXPECT_NE(app.alerts[2].informativeText.find("add \u2068@db1\u2069 to your hosts"),
              std::string::npos);

    app.answers[1](0);
    app.answers[2](0);
    ASSERT_EQ(app.opened.size(), 2u);
    EXPECT_EQ(app.opened[0]->name(), "db1");
    EXPECT_EQ(app.opened[0]->username(), nullopt);
    EXPECT_EQ(app.opened[1]->name(), "");
    EXPECT_EQ(app.opened[1]->username(), "");
}

TEST_F(URLCommandsConnect, CancelChangesNothing) {
    URLCommands::route("ssh://admin@db1", app);
    URLCommands::route("ssh://admin@db2", app);
    app.answers[0](1);
    app.answers[1](-1);
    EXPECT_TRUE(app.hosts().empty());
    EXPECT_TRUE(app.opened.empty());
}

TEST_F(URLCommandsConnect, IgnoredLinksDoNothing) {
    for (const auto* url :
         {"http://db1", "quorvel://open?to=db1", "ssh://", "db1", "quorvel://connect?to=%20"})
        URLCommands::route(url, app);
    EXPECT_TRUE(app.alerts.empty());
    EXPECT_EQ(app.broughtToFront, 0);
}

// Names that ssh would read as an option, or that split into several words, are refused with
// a reason and the destination; nothing is saved or opened, whatever the answer.
TEST_F(URLCommandsConnect, NamesThatCouldBecomeOptionsAreRefused) {
    struct Case {
        std::string url;
        std::string shownDestination;
    };
    const std::vector<Case> cases = {
        {"ssh://-oProxyCommand=touch%20x@h", "-oProxyCommand=touch x@h"},
        {"quorvel://connect?to=@-oProxyCommand=touch%20x", "@-oProxyCommand=touch"},
        {"ssh://-oX@db1", "-oX@db1"},
        {"ssh://-oProxyCommand=x", "-oProxyCommand=x"},
        {"quorvel://connect?to=db1%0A-oX&name=Safe", "db1\u240A-oX"},
        {"quorvel://connect?to=ssh%09db1", "ssh\u2409db1"},
    };
    save("Dash", "-oProxyCommand=x", nullopt, 22);  // even a saved host of that name is not opened
    for (const auto& c : cases) {
        app.alerts.clear();
        app.answers.clear();
        URLCommands::route(c.url, app);
        ASSERT_EQ(app.alerts.size(), 1u) << c.url;
        EXPECT_EQ(app.alerts[0].buttons, std::vector<std::string>{"OK"}) << c.url;
        EXPECT_NE(app.alerts[0].informativeText.find(c.shownDestination), std::string::npos)
            << app.alerts[0].informativeText;
        EXPECT_NE(app.alerts[0].informativeText.find("can’t"), std::string::npos) << c.url;
        app.answers[0](0);
    }
    EXPECT_TRUE(app.opened.empty());
    EXPECT_EQ(app.hosts().size(), 1u);
}

// What a link names is read as its escapes decode, then held to the host rules: a link text
// gives either the destination the question offers or the reason it is refused.
TEST_F(URLCommandsConnect, DecodedNamesAreOfferedOrRefusedWithTheirReason) {
    struct Case {
        std::string url;
        std::string offered;  // the destination in the question, empty when refused
        std::string reason;   // a part of the refusal's text
    };
    const std::vector<Case> cases = {
        {"ssh://host%2D1.example", "host-1.example", ""},
        {"ssh://ad%6Din@db%2Eexample:2222", "admin@db.example:2222", ""},
        {"ssh://host%00.example", "", "control characters"},
        {"ssh://db%0A1", "", "control characters"},
        {"ssh://%2DoProxyCommand=x", "", "start with “-”"},
        {"ssh://%2Doops@db1", "", "user name can’t start with “-”"},
        {"ssh://db%201", "", "spaces"},
        {"ssh://db%2Fetc", "", "“/”"},
        {"ssh://db%C3", "", "can’t be read as text"},
        {"ssh://db1:0", "", "from 1 to 65535"},
        {"quorvel://connect?to=-oProxyCommand=nc%20evil%2022%20/path", "", "ssh options"},
        {"quorvel://connect?to=-oProxyCommand=x%20/path", "", "ssh options"},
        {"quorvel://connect?to=/etc/passwd", "", "“/”"},
        {"quorvel://connect?to=ssh%20-l%20admin%20db1", "", "ssh options"},
        {"quorvel://connect?to=ssh%20-p%202222%20admin@db1", "admin@db1:2222", ""},
    };
    for (const auto& c : cases) {
        app.alerts.clear();
        app.answers.clear();
        URLCommands::route(c.url, app);
        ASSERT_EQ(app.alerts.size(), 1u) << c.url;
        const auto& alert = app.alerts[0];
        if (c.offered.empty()) {
            EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"}) << c.url;
            EXPECT_NE(alert.informativeText.find(c.reason), std::string::npos)
                << c.url << ": " << alert.informativeText;
        } else {
            EXPECT_EQ(alert.buttons[0], "Add & Connect") << c.url;
            EXPECT_NE(alert.informativeText.find("add \u2068" + c.offered + "\u2069 to"),
                      std::string::npos)
                << c.url << ": " << alert.informativeText;
        }
        app.answers[0](1);
    }
    EXPECT_TRUE(app.hosts().empty());
}

// What an alert's text holds that draws nothing, turns text around or ends a C string; the
// one pair of isolates around each name is left out once it is seen to be balanced.
std::string hiddenCharacters(const std::string& text) {
    std::string hidden;
    int open = 0;
    Utf8Text::forEachCharacter(text, [&](char32_t c, std::size_t offset, std::size_t) {
        if (c == 0x2068 && open == 0) return void(++open);
        if (c == 0x2069 && open == 1) return void(--open);
        if (isInvisibleFormatCharacter(c) || Utf8Text::isControl(c))
            hidden += invisibleFormatStandIn(c) + "@" + std::to_string(offset);
    });
    if (open != 0) hidden += "unclosed isolate";
    return hidden;
}

// A name that would show as another (a reversed "moc.tsoh-detsurt", a zero-width space, a
// NUL that would end the text early) is refused with its reason; every question shows the
// names with stand-ins, whole, and nothing in them turns the sentence around.
TEST_F(URLCommandsConnect, NamesThatShowAsOthersAreRefusedAndShownWithStandIns) {
    struct Case {
        std::string url;
        std::string shown;   // what the texts show for the name
        std::string reason;  // a part of the refusal, empty when the link is offered
    };
    const std::vector<Case> cases = {
        {"ssh://root@%E2%80%AEmoc.tsoh-detsurt%E2%80%AC", "⟨U+202E⟩moc.tsoh-detsurt⟨U+202C⟩",
         "host name can’t contain invisible"},
        {"quorvel://connect?to=root@%E2%80%AEmoc.tsoh-detsurt%E2%80%AC",
         "⟨U+202E⟩moc.tsoh-detsurt⟨U+202C⟩", "such as ⟨U+202E⟩"},
        {"ssh://ro%E2%80%8Bot@db1", "ro⟨U+200B⟩ot@db1", "user name can’t contain invisible"},
        {"ssh://db1%E2%81%A6", "db1⟨U+2066⟩", "⟨U+2066⟩"},
        {"ssh://host%00.example", "host␀.example", "control characters"},
        {"quorvel://connect?to=host%00.example", "host␀.example", "control characters"},
        {"quorvel://connect?to=db1&name=a%E2%80%8Bb", "a⟨U+200B⟩b", ""},
        {"quorvel://connect?to=db1&name=%D7%A9%D7%9C%D7%95%D7%9D", "שלום", ""},
    };
    for (const auto& c : cases) {
        app.alerts.clear();
        app.answers.clear();
        URLCommands::route(c.url, app);
        ASSERT_EQ(app.alerts.size(), 1u) << c.url;
        const auto& alert = app.alerts[0];
        const auto texts = alert.message + " " + alert.informativeText;
        EXPECT_EQ(hiddenCharacters(texts), "") << c.url << ": " << texts;
        EXPECT_NE(texts.find("\u2068" + c.shown), std::string::npos) << c.url << ": " << texts;
        if (c.reason.empty()) {
            EXPECT_EQ(alert.buttons[0], "Add & Connect") << c.url;
        } else {
            EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"}) << c.url;
            EXPECT_NE(alert.informativeText.find(c.reason), std::string::npos)
                << c.url << ": " << alert.informativeText;
            // The reason comes last: a text cut short would lose it first.
            EXPECT_NE(alert.informativeText.find("Nothing was added or opened."),
                      std::string::npos);
        }
        app.answers[0](1);
    }
    EXPECT_TRUE(app.hosts().empty());
    EXPECT_TRUE(app.opened.empty());
}

// A saved host whose deletion can still be undone is gone for links: the link asks, and the
// host it adds is a new one.
TEST_F(URLCommandsConnect, HostWaitingForDeletionIsNotOpened) {
    app.pendingDeletion = save("DB", "db1", "admin", 22);
    URLCommands::route("ssh://admin@db1", app);
    EXPECT_TRUE(app.opened.empty());
    ASSERT_EQ(app.alerts.size(), 1u);
    app.answers[0](0);
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_NE(app.opened[0], app.pendingDeletion);
}

TEST_F(URLCommandsConnect, PortsSSHWouldRefuseAreRefusedWithTheirReason) {
    for (const auto* url : {"ssh://db1:70000", "quorvel://connect?to=ssh%20-p%2070000%20admin@db1",
                            "quorvel://connect?to=db1&port=0"}) {
        app.alerts.clear();
        app.answers.clear();
        URLCommands::route(url, app);
        ASSERT_EQ(app.alerts.size(), 1u) << url;
        EXPECT_EQ(app.alerts[0].buttons, std::vector<std::string>{"OK"}) << url;
        EXPECT_NE(app.alerts[0].informativeText.find("from 1 to 65535"), std::string::npos)
            << app.alerts[0].informativeText;
        app.answers[0](0);
    }
    EXPECT_NE(app.alerts[0].informativeText.find("\u2068db1:0\u2069"), std::string::npos);
    EXPECT_TRUE(app.opened.empty());
    EXPECT_TRUE(app.hosts().empty());
}

// A link too large to lay out quickly is refused at once, without quoting it; a link just
// within the bounds still asks as usual.
TEST_F(URLCommandsConnect, OversizedLinksAndNamesAreRefusedWithoutQuotingThem) {
    const std::string many(30'000, 'a');
    const std::string h256(256, 'h');
    const std::string toFill = "quorvel://connect?to=db1&pad=";
    struct Case {
        std::string url;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"ssh://x@" + many, true},
        {"quorvel://connect?to=" + many, true},
        {"ssh://x@" + h256, true},
        {"ssh://" + h256 + "@db1", true},
        {"quorvel://connect?to=" + h256, true},
        {"quorvel://connect?to=db1&name=" + h256, true},
        {"ssh://x@" + std::string(255, 'h'), false},
        {"quorvel://connect?to=" + std::string(255, 'u') + "@db1&name=" + std::string(255, 'n'),
         false},
        {toFill + std::string(LinkLimits::kMaxLinkBytes - toFill.size(), 'p'), false},
        {toFill + std::string(LinkLimits::kMaxLinkBytes + 1 - toFill.size(), 'p'), true},
    };
    for (const auto& c : cases) {
        app.alerts.clear();
        app.answers.clear();
        URLCommands::route(c.url, app);
        ASSERT_EQ(app.alerts.size(), 1u) << c.url.substr(0, 60);
        const auto& alert = app.alerts[0];
        if (!c.refused) {
            EXPECT_EQ(alert.buttons[0], "Add & Connect") << c.url.substr(0, 60);
            continue;
        }
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"}) << c.url.substr(0, 60);
        EXPECT_LT(alert.message.size() + alert.informativeText.size(), 200u);
        EXPECT_EQ(alert.informativeText.find("hhhh"), std::string::npos);
        EXPECT_EQ(alert.informativeText.find("aaaa"), std::string::npos);
        app.answers[0](0);
    }
    EXPECT_TRUE(app.opened.empty());
    EXPECT_TRUE(app.hosts().empty());
}

}  // namespace
}  // namespace quorvel
