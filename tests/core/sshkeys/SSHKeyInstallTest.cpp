// Finding the user's public keys, the chooser's texts, the install script and its result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/hosttools/SSHKeyInstall.h"
#include "core/ssh/ShellQuoting.h"
#include "platform/ProcessRunner.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace K = SSHKeyInstall;

const std::string kEd25519Body = "AAAAC3NzaC1lZDI1NTE5AAAAIGl1Z2h0IHRvIGJlIDMyIGJ5dGVzIGxvbmcuLi4=";

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PublicKeyParsing, AcceptsTheFirstLineOfAnOfferedTypeWithABase64Body) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> line;  // absent: no key
        std::string blob;
    };
    const std::string key = "ssh-ed25519 " + kEd25519Body + " me@laptop";
    const Case cases[] = {
        {"plain", key + "\n", key, kEd25519Body},
        {"comment line first", "# my key\n" + key + "\n", key, kEd25519Body},
        {"surrounding blanks and CRLF", "\r\n \t" + key + "  \r\n", key, kEd25519Body},
        {"no comment", "ssh-rsa AAAA", "ssh-rsa AAAA", "AAAA"},
        {"tab between fields", "ssh-rsa\tAAAA c", "ssh-rsa\tAAAA c", "AAAA"},
        {"separator other than LF", "junk\xE2\x80\xA8" + key, key, kEd25519Body},
        {"first accepted wins", key + "\nssh-rsa AAAA\n", key, kEd25519Body},
        {"dss is not offered", "ssh-dss " + kEd25519Body, std::nullopt, ""},
        {"body not Base64", "ssh-ed25519 not*base64", std::nullopt, ""},
        {"body cut short", "ssh-ed25519 AAAAC3N", std::nullopt, ""},
        {"padding inside", "ssh-ed25519 AA==AAAA", std::nullopt, ""},
        {"type alone", "ssh-ed25519", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto parsed = K::parsePublicKey("id.pub", c.text);
        ASSERT_EQ(parsed.has_value(), c.line.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(*parsed, (K::PublicKey{"id.pub", *c.line, c.blob})) << c.name;
    }
}

TEST(PublicKeyFolder, OffersVisiblePubFilesWithKeysInFileManagerOrder) {
    test::TempDir folder;
    const std::string key = "ssh-ed25519 " + kEd25519Body + " me";
    for (const char* name : {"id_rsa.pub", "id_ed25519.pub", ".backup.pub", "id_rsa.PUB",
                             "key10.pub", "key2.pub", "id_ed25519"})
        write(folder / name, key + "\n");
    write(folder / "notes.pub", "just some text\n");
    write(folder / "latin1.pub", "ssh-ed25519 " + kEd25519Body + " caf\xE9\n");
    std::filesystem::create_directory(folder / "sub.pub");
    std::filesystem::create_directory(folder / "nested");
    write(folder / "nested" / "inner.pub", key);

    std::vector<std::string> names;
    for (const auto& found : K::publicKeys(folder.path())) names.push_back(found.fileName);
    EXPECT_EQ(names,
              (std::vector<std::string>{"id_ed25519.pub", "id_rsa.pub", "key2.pub", "key10.pub"}));
}

TEST(PublicKeyFolder, AMissingOrUnreadableFolderGivesNoKeys) {
    test::TempDir folder;
    EXPECT_TRUE(K::publicKeys(folder / "missing").empty());
    write(folder / "id_ed25519.pub", "ssh-ed25519 " + kEd25519Body);
    ::chmod(folder.path().c_str(), 0);
    // Root reads it anyway.
    if (::access(folder.path().c_str(), R_OK) != 0) {
        EXPECT_TRUE(K::publicKeys(folder.path()).empty());
    }
    ::chmod(folder.path().c_str(), 0700);
}

TEST(KeyChooser, PreselectsEd25519AndShowsTheListOnlyForSeveralKeys) {
    auto keys = [](std::vector<std::string> names) {
        std::vector<K::PublicKey> result;
        for (auto& name : names) result.push_back({name, "ssh-rsa AAAA", "AAAA"});
        return result;
    };
    auto several = K::keyChooser("web1", keys({"id_ecdsa.pub", "id_ed25519.pub", "id_rsa.pub"}));
    EXPECT_EQ(several.message, "Install your SSH key on “web1”?");
    EXPECT_EQ(several.selectedIndex, 1u);
    EXPECT_TRUE(several.showsPopup);
    EXPECT_EQ(several.items,
              (std::vector<std::string>{"id_ecdsa.pub", "id_ed25519.pub", "id_rsa.pub"}));
    EXPECT_EQ(several.informativeText,
              "Choose a public key from ~/.ssh. Quorvel adds it to ~/.ssh/authorized_keys on the "
              "host over this tab’s connection, so later logins can use the key instead of a "
              "password.");
    EXPECT_EQ(several.buttons, (std::vector<std::string>{"Install Key", "Cancel"}));

    EXPECT_EQ(K::keyChooser("web1", keys({"id_ecdsa.pub", "id_rsa.pub"})).selectedIndex, 0u);

    auto single = K::keyChooser("web1", keys({"id_rsa.pub"}));
    EXPECT_FALSE(single.showsPopup);
    EXPECT_EQ(single.informativeText,
              "Quorvel adds ~/.ssh/id_rsa.pub to ~/.ssh/authorized_keys on the host over this "
              "tab’s connection, so later logins can use the key instead of a password.");

    // A host saved before such names were refused never reads as another in the question.
    EXPECT_EQ(K::keyChooser("\u202Emoc.tsoh-detsurt", keys({"id_rsa.pub"})).message,
              "Install your SSH key on “⟨U+202E⟩moc.tsoh-detsurt”?");
}

// The key line and its body reach the host as they are, never as code.
TEST(InstallScript, BothValuesReachTheHostAsTheyAre) {
    test::TempDir home;
    const K::PublicKey key{"id_ed25519.pub", "ssh-ed25519 AAAA+/== o'brien@host $(touch pwned)",
                           "AAAA+/=="};
    const auto install = [&] {
        return ProcessRunner::run("/bin/sh",
                                  {"-c", "HOME=" + ShellQuoting::quoted(home.path().string()) +
                                             "; export HOME\n" + K::installScript(key)},
                                  CancellationToken());
    };
    const auto added = install();
    EXPECT_EQ(added.standardOutput, std::string(K::kAddedMarker) + "\n") << added.standardError;
    EXPECT_EQ(test::readFile(home / ".ssh/authorized_keys"), key.line + "\n");
    const auto again = install();
    EXPECT_EQ(again.standardOutput, std::string(K::kPresentMarker) + "\n");
    EXPECT_EQ(test::readFile(home / ".ssh/authorized_keys"), key.line + "\n");
    EXPECT_FALSE(std::filesystem::exists(home / "pwned"));
}

// The script runs in the login shell's umask, often 022: what it makes must still be private.
TEST(InstallScript, MakesAPrivateFolderAndFileWhateverTheUmask) {
    test::TempDir home;
    const K::PublicKey key{"id_ed25519.pub", "ssh-ed25519 " + kEd25519Body + " me@host",
                           kEd25519Body};
    const auto result =
        ProcessRunner::run("/bin/sh",
                           {"-c", "umask 022; HOME=" + ShellQuoting::quoted(home.path().string()) +
                                      "; export HOME\n" + K::installScript(key)},
                           CancellationToken());
    ASSERT_EQ(result.status, 0) << result.standardError;
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat((home / ".ssh").c_str(), &folder), 0);
    ASSERT_EQ(::stat((home / ".ssh" / "authorized_keys").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
}

TEST(InstallOutcome, ReadsTheMarkerOnlyFromASuccessfulRun) {
    using Kind = K::Outcome::Kind;
    struct Case {
        CommandOutcome run;
        K::Outcome expected;
    };
    const Case cases[] = {
        {{0, "quorvel-key-added\n", "", false}, {Kind::added, ""}},
        {{0, "motd\nquorvel-key-present\n\n", "", false}, {Kind::alreadyPresent, ""}},
        {{0, "", "", false}, {Kind::failed, "The install command exited with status 0."}},
        {{1, "   \n", "", false}, {Kind::failed, "The install command exited with status 1."}},
        {{1, "quorvel-key-added\n", "", false}, {Kind::failed, "quorvel-key-added"}},
        {{0, "quorvel-key-added\nsomething else\n", "", false},
         {Kind::failed, "quorvel-key-added\nsomething else"}},
        {{1, "out", "mkdir: cannot create directory '.ssh': Permission denied", false},
         {Kind::failed, "mkdir: cannot create directory '.ssh': Permission denied"}},
        {{255, "", "", false}, {Kind::failed, "The install command exited with status 255."}},
        {CommandOutcome::timeOut(), {Kind::failed, "The host didn’t answer in time."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(K::outcome(c.run), c.expected) << c.run.standardOutput << c.run.status;
}

}  // namespace
}  // namespace quorvel
