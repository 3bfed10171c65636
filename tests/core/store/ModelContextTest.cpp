#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/store/ModelContainer.h"
#include "core/store/Persistence.h"
#include "platform/SqliteDatabase.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

class ModelContextTest : public ::testing::Test {
  protected:
    ModelContextTest() { open(); }

    void open() { container = makeModelContainer(dir / "Quorvel" / "Quorvel.store"); }
    void reopen() {
        container.reset();
        open();
    }
    ModelContext& context() { return container->mainContext(); }

    static std::shared_ptr<SSHHost> host(std::string name,
                                         std::shared_ptr<HostGroup> group = nullptr) {
        return std::make_shared<SSHHost>(name, name + ".example.net", std::nullopt, 22, "",
                                         std::move(group));
    }

    static std::vector<std::string> names(const std::vector<std::shared_ptr<SSHHost>>& hosts) {
        std::vector<std::string> result;
        for (const auto& h : hosts) result.push_back(h->name());
        return result;
    }

    test::TempDir dir;
    std::unique_ptr<ModelContainer> container;
};

TEST_F(ModelContextTest, NewObjectsStartAsTheirConstructorsSay) {
    auto before = currentTimestamp();
    SSHHost viaLink("db1", "db1", std::nullopt, 22, "", nullptr);
    HostGroup group("Prod");
    Snippet snippet("List", "ls -la", "");
    auto after = currentTimestamp();

    EXPECT_FALSE(viaLink.username().has_value());
    EXPECT_EQ(viaLink.notes(), "");
    EXPECT_EQ(viaLink.group(), nullptr);
    EXPECT_FALSE(viaLink.lastUsedAt().has_value());
    EXPECT_TRUE(group.hosts().empty());
    EXPECT_FALSE(snippet.lastUsedAt().has_value());
    for (auto created : {viaLink.createdAt(), group.createdAt(), snippet.createdAt()}) {
        EXPECT_LE(before, created);
        EXPECT_LE(created, after);
    }
}

TEST_F(ModelContextTest, EqualValuesAreStillDifferentObjects) {
    auto a = host("Web");
    auto b = host("Web");
    auto s1 = std::make_shared<Snippet>("t", "c", "n");
    auto s2 = std::make_shared<Snippet>("t", "c", "n");
    context().insert(a);
    context().insert(b);
    context().insert(s1);
    context().insert(s2);

    EXPECT_NE(a->id(), b->id());
    EXPECT_FALSE(*a == *b);
    EXPECT_NE(s1->id(), s2->id());
    EXPECT_FALSE(*s1 == *s2);
    EXPECT_EQ(context().model<SSHHost>(a->id()), a);
    auto roundTrip = PersistentIdentifier::fromString(b->id().toString());
    ASSERT_TRUE(roundTrip.has_value());
    EXPECT_EQ(context().model<SSHHost>(*roundTrip), b);
    // The identifier of a host names no snippet.
    EXPECT_EQ(context().model<Snippet>(a->id()), nullptr);
}

TEST_F(ModelContextTest, IdentifierTextRejectsMalformedInput) {
    for (const char* text : {"", "SSHHost", "SSHHost/", "SSHHost/0", "SSHHost/-3", "SSHHost/4x",
                             "Other/4", "sshhost/4", "SSHHost/+4"}) {
        EXPECT_FALSE(PersistentIdentifier::fromString(text).has_value()) << text;
    }
    EXPECT_EQ(PersistentIdentifier::fromString("HostGroup/17"),
              PersistentIdentifier(EntityKind::group, 17));
}

TEST_F(ModelContextTest, MovingAHostWritesOnlyItsGroup) {
    auto a = std::make_shared<HostGroup>("A");
    auto b = std::make_shared<HostGroup>("B");
    auto web = host("web", a);
    context().insert(web);  // brings its group along
    context().insert(b);
    EXPECT_TRUE(a->id().isValid());
    EXPECT_EQ(a->hosts(), std::vector{web});

    web->setGroup(b);
    EXPECT_TRUE(a->hosts().empty());
    EXPECT_EQ(b->hosts(), std::vector{web});

    auto id = web->id();
    auto bId = b->id();
    context().save();
    reopen();
    auto reloaded = context().model<SSHHost>(id);
    ASSERT_NE(reloaded, nullptr);
    ASSERT_NE(reloaded->group(), nullptr);
    EXPECT_EQ(reloaded->group()->id(), bId);
    EXPECT_EQ(reloaded->group()->hosts(), std::vector{reloaded});
}

TEST_F(ModelContextTest, DeletingAGroupLeavesItsHostsUngrouped) {
    auto group = std::make_shared<HostGroup>("Prod");
    std::vector hosts{host("a", group), host("b", group), host("c", group)};
    for (auto& h : hosts) context().insert(h);
    context().save();

    int groupNotifications = 0;
    hosts[1]->signal_property_changed(SSHHost::Property::group).connect([&] {
        ++groupNotifications;
    });
    context().remove(group);
    EXPECT_EQ(groupNotifications, 1);
    for (auto& h : hosts) EXPECT_EQ(h->group(), nullptr);
    context().save();

    reopen();
    EXPECT_TRUE(context().fetchAll<HostGroup>().empty());
    auto reloaded = context().fetchAll<SSHHost>();
    EXPECT_EQ(names(reloaded), (std::vector<std::string>{"a", "b", "c"}));
    for (auto& h : reloaded) EXPECT_EQ(h->group(), nullptr);
}

TEST_F(ModelContextTest, DeletingAHostTakesItOutOfItsGroup) {
    auto group = std::make_shared<HostGroup>("Prod");
    auto a = host("a", group);
    auto b = host("b", group);
    context().insert(a);
    context().insert(b);
    context().remove(a);
    EXPECT_EQ(group->hosts(), std::vector{b});
    EXPECT_EQ(context().model<SSHHost>(a->id()), nullptr);
    context().save();
    reopen();
    EXPECT_EQ(names(context().fetchAll<SSHHost>()), std::vector<std::string>{"b"});
}

TEST_F(ModelContextTest, WritingAnEqualValueStillNotifies) {
    auto web = host("web");
    context().insert(web);
    std::vector<SSHHost::Property> changes;
    int nameChanges = 0;
    web->signal_changed().connect([&](SSHHost::Property p) { changes.push_back(p); });
    web->signal_property_changed(SSHHost::Property::name).connect([&] { ++nameChanges; });
    web->setName("web");
    web->setPort(22);
    EXPECT_EQ(changes, (std::vector{SSHHost::Property::name, SSHHost::Property::port}));
    EXPECT_EQ(nameChanges, 1);
    EXPECT_TRUE(context().hasChanges());
}

TEST_F(ModelContextTest, SnippetQueryUsesCodePointOrderAndFollowsChanges) {
    for (const char* title : {"beta", "Alpha", "alpha"})
        context().insert(std::make_shared<Snippet>(title, "true", ""));
    auto query =
        context().query(SortDescriptor<Snippet>::byText(Snippet::Property::title, &Snippet::title));
    auto titles = [&] {
        std::vector<std::string> result;
        for (auto& s : query->results()) result.push_back(s->title());
        return result;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha", "alpha", "beta"}));

    int deliveries = 0;
    query->signal_results_changed().connect([&] { ++deliveries; });
    auto zed = std::make_shared<Snippet>("Zed", "true", "");
    context().insert(zed);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha", "Zed", "alpha", "beta"}));
    zed->setTitle("gamma");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma"}));
    zed->setLastUsedAt(currentTimestamp());  // not the sort key, still a change
    context().remove(query->results().front());
    EXPECT_EQ(titles(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(deliveries, 4);
}

TEST_F(ModelContextTest, HostQueryKeepsStoreOrderForEqualNames) {
    auto first = host("same");
    auto second = host("same");
    auto other = host("a");
    for (auto& h : {first, second, other}) context().insert(h);
    auto query =
        context().query(SortDescriptor<SSHHost>::byText(SSHHost::Property::name, &SSHHost::name));
    other->setName("same");
    EXPECT_EQ(query->results(), (std::vector{first, second, other}));
    first->setName("same");
    EXPECT_EQ(query->results(), (std::vector{first, second, other}));
}

TEST_F(ModelContextTest, HostQueryOrdersTextsByTheirBytesPastTheirFirstSixteen) {
    // Ties and long shared beginnings, bytes above ASCII, a name that ends where another
    // goes on (also with a zero byte), lengths at the 8- and 16-byte marks.
    const std::vector<std::string> given{"production-server-b",
                                         "production-server-a",
                                         "production-server-a",
                                         "é-host",
                                         "z",
                                         "",
                                         "abcdefgh",
                                         "abcdefg",
                                         "abcdefghijklmnop",
                                         "abcdefghijklmnopq",
                                         std::string("abc\0", 4),
                                         "abc",
                                         "abcdefghijklmnop",
                                         "Zed",
                                         "production-server-",
                                         "production-server-a1"};
    std::vector<std::shared_ptr<SSHHost>> hosts;
    for (const auto& name : given) {
        hosts.push_back(host(name));
        context().insert(hosts.back());
    }
    auto expected = hosts;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    auto query =
        context().query(SortDescriptor<SSHHost>::byText(SSHHost::Property::name, &SSHHost::name));
    EXPECT_EQ(names(query->results()), names(expected));
    EXPECT_EQ(query->results(), expected);  // equal names keep store order
}

TEST_F(ModelContextTest, ReopeningKeepsIdentifiersAndValues) {
    auto group = std::make_shared<HostGroup>("Prod");
    auto web = std::make_shared<SSHHost>("Web", "web1", std::string(""), -1, "notes\nline", group);
    web->setLastUsedAt(currentTimestamp());
    auto snippet = std::make_shared<Snippet>("Disk", "df -h", "");
    context().insert(web);
    context().insert(snippet);
    context().save();

    reopen();
    auto reloaded = context().model<SSHHost>(web->id());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->record().name, "Web");
    EXPECT_EQ(reloaded->username(), std::optional<std::string>(""));
    EXPECT_EQ(reloaded->port(), -1);
    EXPECT_EQ(reloaded->notes(), "notes\nline");
    EXPECT_EQ(reloaded->createdAt(), web->createdAt());
    EXPECT_EQ(reloaded->lastUsedAt(), web->lastUsedAt());
    EXPECT_EQ(reloaded->group()->id(), group->id());
    EXPECT_EQ(context().model<Snippet>(snippet->id())->command(), "df -h");
}

TEST_F(ModelContextTest, DeletedRowsAreNotHandedOutAgain) {
    auto a = host("a");
    auto b = host("b");
    context().insert(a);
    context().insert(b);
    context().save();
    context().remove(b);
    context().save();
    reopen();
    auto c = host("c");
    context().insert(c);
    EXPECT_GT(c->id().row(), b->id().row());
}

TEST_F(ModelContextTest, AutosaveWritesAtTheEndOfTheTurn) {
    auto snippet = std::make_shared<Snippet>("t", "c", "");
    context().insert(snippet);
    snippet->setNotes("written");
    EXPECT_TRUE(context().hasChanges());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(context().hasChanges());

    SqliteDatabase reader(container->storeFile(), SqliteDatabase::OpenMode::existing);
    auto row = reader.prepare("SELECT notes FROM Snippet WHERE id = ?");
    row.bind(1, snippet->id().row());
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), "written");
}

TEST_F(ModelContextTest, PendingChangesAreWrittenWhenTheContainerCloses) {
    context().setAutosaveEnabled(false);
    auto web = host("web");
    context().insert(web);
    auto id = web->id();
    reopen();
    EXPECT_NE(context().model<SSHHost>(id), nullptr);
}

// Closing saves what is pending; whatever goes wrong there is told, never thrown out of the
// destructor (which would end the program).
TEST_F(ModelContextTest, ClosingOutlivesAnyFailureOfItsLastSave) {
    std::vector<std::string> warnings;
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer into) {
            static_cast<std::vector<std::string>*>(into)->emplace_back(message);
        },
        &warnings);
    context().setAutosaveEnabled(false);
    context().insert(host("web"));
    context().signal_saved().connect([] { throw std::logic_error("an observer failed"); });
    EXPECT_NO_THROW(container.reset());
    g_log_remove_handler(nullptr, handler);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings.front().find("an observer failed"), std::string::npos) << warnings.front();
    open();
    EXPECT_EQ(names(context().fetchAll<SSHHost>()), std::vector<std::string>{"web"});
}

TEST_F(ModelContextTest, AFailedSaveThrowsAndKeepsTheChanges) {
    context().setAutosaveEnabled(false);
    context().insert(std::make_shared<Snippet>("t", "c", ""));
    {
        SqliteDatabase other(container->storeFile(), SqliteDatabase::OpenMode::existing);
        other.execute("DROP TABLE Snippet");
    }
    try {
        context().save();
        FAIL() << "save should fail";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("Snippet"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(context().hasChanges());
    // Nothing may be flushed into the damaged file when the test ends.
    context().remove(context().fetchAll<Snippet>().front());
}

}  // namespace
}  // namespace quorvel
