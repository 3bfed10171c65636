// The secret rules as a host reads them: each form's lines, picked out of a file by the rule's
// own patterns with the grep of GNU and of BusyBox, still show the scan the secret they hold,
// wherever in the file it stands; the plain twin of each form holds nothing.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/assistant/SecretRules.h"
#include "core/assistant/SecretScan.h"
#include "core/assistant/agent/SecretPolicy.h"
#include "platform/ProcessRunner.h"
#include "support/SampleFiles.h"
#include "support/SecretFixtures.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::secretFixtures;

// The greps a host may have: GNU's, and BusyBox's (its own regular expressions are libc's).
const std::vector<std::string> kGreps = {"grep", "busybox grep"};

// What grep prints of the files' lines that match pattern, as a host's look-up runs it.
std::string picked(const std::string& grep, const std::string& pattern,
                   const std::vector<std::string>& files) {
    std::vector<std::string> arguments = {
        "-c", "p=$1; shift; LC_ALL=C " + grep + " -n -a -A 1 -E -e \"$p\" -- /dev/null \"$@\"",
        "sh", pattern};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto result = ProcessRunner::run("/bin/sh", arguments, CancellationToken());
    EXPECT_LE(result.status, 1) << grep << ": " << result.standardError;
    return result.standardOutput;
}

// Whether the lines picked for file hold a secret, read back as the look-up reads them.
bool holdSecret(const std::string& output, const std::string& file) {
    std::string own;
    for (std::size_t at = 0; at < output.size();) {
        const auto end = output.find('\n', at);
        const auto line = output.substr(at, end - at + 1);
        if (line.starts_with(file + ":") || line.starts_with(file + "-")) own += line;
        at = end + 1;
    }
    const auto reading = secretpolicy::contentKind(own, {file});
    EXPECT_TRUE(reading.readBack) << own;
    return reading.secret.has_value();
}

// One file for each fixture in the folder, as make gives it.
std::vector<std::string> fixtureFiles(
    const test::TempDir& dir, const std::function<std::string(const test::SecretFixture&)>& make) {
    std::vector<std::string> files;
    for (const auto& fixture : secretFixtures()) {
        files.push_back((dir / ("fixture" + std::to_string(1000 + files.size()))).string());
        test::writeFile(files.back(), make(fixture));
    }
    return files;
}

TEST(SecretRulesTest, EachRuleHasFixturesAndEachFixtureItsRule) {
    std::set<std::string> covered;
    for (const auto& fixture : secretFixtures()) {
        EXPECT_NE(SecretRules::rule(fixture.rule), nullptr) << fixture.rule;
        covered.insert(fixture.rule);
    }
    for (const auto& rule : SecretRules::rules())
        EXPECT_TRUE(covered.contains(rule.name)) << rule.name;
}

TEST(SecretRulesTest, TheScanFindsEachFormAndNothingInItsPlainTwin) {
    for (const auto& fixture : secretFixtures()) {
        EXPECT_FALSE(SecretScan::find(fixture.secret).empty()) << fixture.name;
        EXPECT_EQ(SecretScan::find(fixture.plain), SecretScan::find("")) << fixture.name;
    }
}

// A rule's patterns alone pick out the lines its form needs, so that no other rule hides a
// gap in them.
TEST(SecretRulesTest, ARulesOwnLinesShowItsSecret) {
    test::TempDir dir;
    const auto files = fixtureFiles(dir, [](const auto& fixture) { return fixture.secret; });
    const auto& fixtures = secretFixtures();
    for (const auto& grep : kGreps)
        for (std::size_t i = 0; i < fixtures.size(); ++i) {
            SCOPED_TRACE(fixtures[i].name + " with " + grep);
            const auto pattern = SecretRules::hostPattern({SecretRules::rule(fixtures[i].rule)});
            EXPECT_TRUE(holdSecret(picked(grep, pattern, {files[i]}), files[i]));
        }
}

// Past any window: 70 KiB of a log before the secret and after it.
TEST(SecretRulesTest, EverySecretIsPickedOutWhereverItStands) {
    test::TempDir dir;
    const std::string around = test::plainLog(70 * 1024);
    const auto files =
        fixtureFiles(dir, [&](const auto& fixture) { return around + fixture.secret + around; });
    for (const auto& grep : kGreps) {
        const auto output = picked(grep, SecretRules::hostPattern(), files);
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(holdSecret(output, files[i]))
                << secretFixtures()[i].name << " with " << grep;
    }
}

// The output check knows every stored form of a key as the look-up does, also as read-only
// programs show it.
TEST(SecretRulesTest, TheOutputCheckFindsEachKeyFormAsProgramsShowIt) {
    test::TempDir dir;
    const auto files = fixtureFiles(dir, [](const auto& fixture) { return fixture.secret; });
    const std::set<std::string> keyRules = {"private key block", "key body", "PuTTY key",
                                            "binary key", "web key"};
    const std::vector<std::string> shows = {"cat",   "od -An -tu1", "od -td1", "od -An -tu2",
                                            "od -c", "od -tx1",     "xxd",     "base64"};
    std::string script;
    for (std::size_t k = 0; k < shows.size(); ++k)
        script += shows[k] + " \"$1\" > \"$1." + std::to_string(k) + "\"\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& fixture = secretFixtures()[i];
        if (!keyRules.contains(fixture.rule)) continue;
        ProcessRunner::run("/bin/sh", {"-c", script, "sh", files[i]}, CancellationToken());
        for (std::size_t k = 0; k < shows.size(); ++k) {
            const auto output = test::readFile(files[i] + "." + std::to_string(k));
            EXPECT_FALSE(SecretScan::find(output).empty()) << fixture.name << ": " << shows[k];
        }
    }
}

TEST(SecretRulesTest, PlainTwinsAndOrdinaryTextShowNothing) {
    test::TempDir dir;
    const auto files = fixtureFiles(
        dir, [](const auto& fixture) { return test::plainLog(8 * 1024) + fixture.plain; });
    for (const auto& grep : kGreps) {
        const auto output = picked(grep, SecretRules::hostPattern(), files);
        const auto reading = secretpolicy::contentKind(output, {files.begin(), files.end()});
        EXPECT_TRUE(reading.readBack) << grep << "\n" << output;
        EXPECT_EQ(reading.secret, std::nullopt) << grep << "\n" << output;
    }
}

}  // namespace
}  // namespace quorvel
