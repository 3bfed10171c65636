// The positive reading: a command runs unasked only when every word of it is one the program
// table knows to only read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReadOnlyCommandRows.h"
#include "base/CancellationToken.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/ProgramTables.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/ssh/LocalToolRunner.h"

using namespace quorvel;

namespace {

using Value = OptionRule::Value;

void expectAll(const std::vector<std::string>& commands, bool readOnly) {
    for (const auto& command : commands)
        EXPECT_EQ(isReadOnlyCommand(command), readOnly) << "command: [" << command << "]";
}

std::string join(const KnownReading& reading) {
    std::string text = reading.program;
    for (const auto& word : reading.subcommand) text += " " + word;
    return text;
}

}  // namespace

// Options, operand positions and forms that the table does not list: the program's parser
// may read them as something that writes, mounts, reaches or runs.
TEST(ProgramTableTest, WordsTheTableDoesNotKnowAsk) {
    expectAll(
        {
            "systemctl status x --image=disk.raw",  // mounts an image
            "systemctl --root=/srv/x status",
            "systemctl status x --host=h",
            "xxd in -b",  // after an operand, xxd reads -b as its output file
            "xxd -b in out",
            "git config user.name --get=x",
            "git config user.name x",
            "file -p f",  // puts the access time back: a write
            "file -z f",  // starts decompressors
            "git log --remerge-diff",
            "git log --diff-merges=remerge",
            "git log --textconv",
            "git log --show-signature",
            "git diff --submodule=diff",
            "git status --help",       // runs man, which writes its cache
            "zgrep -f patterns f.gz",  // the script copies the patterns to a temporary file
            // getopt would take an abbreviation of an option the table does not know
            "ls --hyp=always",
            "sort --out=x f",
            "git log --outp=x",
            // unknown options, also inside a cluster, and a value that looks like an option
            "cat --foo f",
            "ls -l@ x",
            "sort -rT /tmp f",
            "sed -nf script f",
            "grep -e -x f",
            "journalctl -n --vacuum-size=1",
            "env FOO=1 -i",
            "uniq -c in out",
            "date --set=tomorrow",
            "git branch -l new",
            "git branch --abbrev 7",  // --abbrev takes its value joined only: 7 is a new branch
            // git config stops taking options at the key: what follows is the value to set
            "git config a.txt --all",
            "git config --get a.txt x --all",
            "uniq f -c",  // with POSIXLY_CORRECT set, -c is uniq's output file
            // git's own programs and writes
            "git log --alternate-refs",
            "git rev-list --alternate-refs --all",
            "git describe --dirty",
            "git describe --always --broken",
            "git tag v1",
            "git tag -a v1 -m x",
            "git stash",
            "git stash drop",
            "git reflog expire --all",
            "git reflog delete HEAD@1",
            "git remote show origin",
            "kubectl get pods -f https://example.com/x.yaml",
            "docker container exec web sh",
            "docker ps -H ssh://x",
            "dpkg -i x.deb",
            "mount -l",
            "ip -batch cmds",
            "ip -br a add 10.0.0.1/24 dev eth0",
        },
        false);
}

// Everyday reading commands that asked before the table listed their forms.
TEST(ProgramTableTest, EverydayReadingsRunUnasked) {
    expectAll(quorvel::test::everydayReadingRows(), true);
}

// test and [ evaluate only their file and string tests unasked: bash's -v and -R evaluate an
// array subscript, and arithmetic comparisons take plain numbers only.
TEST(ProgramTableTest, TestBuiltinKnowsOnlyFileAndStringOperators) {
    expectAll({"[ -v x ]", "[ -R x ]", "test -v 'a[1]'", "[ 'a[1]' -eq 1 ]", "test x -lt 'a[2]'",
               "[ -e x", "[ -e *.txt ]", "[ -q x ]"},
              false);
}

TEST(ProgramTableTest, TarListsOnlyLocalArchives) {
    expectAll({"tar xf a.tar", "tar cf a.tar dir", "tar t", "tar tf host:a.tar",
               "tar -tf user@host:/a.tar", "tar -tf a.tar --to-command=sh", "tar -t -I sh -f a.tar",
               "tar tf a.tar --use-compress-program=sh", "tar -tf a.tar --use=sh",
               "tar -tf a.tar -C /", "tar tOf a.tar"},
              false);
    expectAll({"tar -tf 10:30.tar --force-local"}, true);
}

// gawk opens /inet/… as network connections, also as operands, and getline < reads a file
// whose name the program may compute.
TEST(ProgramTableTest, AwkProgramsThatMayReachAnotherHostAsk) {
    expectAll({"awk '{print}' /inet/tcp/0/example.com/80", "awk '{ getline l < $1; print l }' f",
               "awk 'BEGIN { getline l < \"/etc/hosts\"; print l }'",
               "awk 'BEGIN { ARGV[1] = \"/in\" \"et/tcp/0/example.com/80\"; ARGC = 2 } 1'",
               "awk -f prog.awk f"},
              false);
}

// Variables before a command: only the known harmless ones and plain one-word names pass.
TEST(ProgramTableTest, AssignmentsThatAProgramReadsAsConfigurationAsk) {
    expectAll({"OPENSSL_CONF=evil.cnf ls", "http_proxy=http://x ls", "POSIXLY_CORRECT=1 uniq in -c",
               "MYTOOL_CONFIG=x ls", "LESSOPEN='|x %s' ls", "TMPDIR=/x sort f", "GIT_DIR=x git log",
               "PAGER=x git log", "SSLKEYLOGFILE=x ls", "ZSTD_CLEVEL=1 ls"},
              false);
    expectAll(quorvel::test::harmlessAssignmentRows(), true);
}

// The table as other tools see it: what it lists is read as listed, and what must never run
// unasked is not in it.
TEST(ProgramTableTest, KnownReadingsAreReadAsListed) {
    const auto readings = knownReadOnlyReadings();
    ASSERT_FALSE(readings.empty());
    bool sawGitLog = false;
    for (const auto& reading : readings) {
        EXPECT_NE(reading.program, "rm");
        // What writes, runs or reaches, per program.
        std::vector<std::string> never;
        if (reading.program == "git")
            never = {"--output",
                     "--remerge-diff",
                     "--ext-diff",
                     "--textconv",
                     "--show-signature",
                     "--submodule",
                     "--open-files-in-pager",
                     "-O"};
        if (reading.program == "systemctl" || reading.program == "journalctl")
            never = {"--root", "--image", "--host", "-H", "--machine", "-M", "--cursor-file"};
        if (reading.program == "sed") never = {"-i", "--in-place", "-f", "--file"};
        if (reading.program == "xxd") never = {"-r", "-revert"};
        if (reading.program == "kubectl" || reading.program == "docker")
            never = {"--kubeconfig", "--server", "--context", "--host", "-H", "--config"};
        for (const auto& option : reading.options) {
            EXPECT_TRUE(option.values == 0 || option.values == 1);
            EXPECT_EQ(std::count(never.begin(), never.end(), option.name), 0)
                << join(reading) << " " << option.name;
        }
        if (join(reading) == "git log") {
            sawGitLog = true;
            auto has = [&](const std::string& name, int values) {
                return std::any_of(
                    reading.options.begin(), reading.options.end(),
                    [&](const KnownOption& o) { return o.name == name && o.values == values; });
            };
            EXPECT_TRUE(has("--oneline", 0));
            EXPECT_TRUE(has("-n", 1));
        }
    }
    EXPECT_TRUE(sawGitLog);

    // Each listed option, given alone with a plain value, is accepted by the classifier for
    // the readings that check nothing beyond their options.
    for (const char* program : {"ls", "grep", "systemctl", "journalctl", "git", "docker", "kubectl",
                                "dpkg", "df", "du", "ss", "lsblk"}) {
        for (const auto& reading : readings) {
            if (reading.program != program || join(reading) == "git config" ||
                join(reading) == "git remote show" || join(reading) == "git branch" ||
                join(reading) == "git tag")
                continue;
            for (const auto& option : reading.options) {
                std::string command = join(reading) + " " + option.name;
                if (option.values == 1) command += " 1";
                EXPECT_TRUE(isReadOnlyCommand(command)) << command;
            }
        }
    }
}

namespace {

// One table reading, named for the messages, with the options it lists.
struct ListedOptions {
    std::string name;
    const std::vector<OptionRule>* options;
};

std::vector<ListedOptions> everyOptionList(const ProgramTable& table) {
    std::vector<ListedOptions> lists;
    for (const auto& [program, rule] : table) {
        if (!rule.leadingOptions.empty())
            lists.push_back({program + " (before its subcommand)", &rule.leadingOptions});
        for (const auto& reading : rule.readings) {
            std::string name = program;
            for (const auto& word : reading.subcommand) name += " " + word;
            lists.push_back({name, &reading.options});
        }
    }
    return lists;
}

// What the program's own --help says of its options, in the GNU style and the ones that
// follow it (util-linux, systemd, git's -h): "-w, --width=NUM", "-S BYTES, --strings[=BYTES]",
// "-n, --table-name <name>", "-t --type=TYPE". A short option whose long twin takes a value
// takes it too (GNU's rule), unless the value is optional: then whether the short takes one
// differs from program to program, and it is not judged. A value written in lower case is a
// fixed one ("-p, --indicator-style=slash"), not a twin's. A word after a blank that ends the
// names is the value the option takes as its next word, however it is written ("-s
// [[bus]:][devnum]", "-d vendor:[product]", "--suffix .sss", "-b #"), unless it is the start of a
// description ("-c Create").
std::map<std::string, Value> helpValues(const std::string& help) {
    static const std::regex kName(
        R"((--?[A-Za-z0-9][A-Za-z0-9_-]*)(\[=?[^\]\s]*\]|=[^\s,]+|( (<[^>]+>|[A-Z][A-Z_]*\b|\{[^}]+\}|(?![A-Z][a-z])[^\s-]\S*$)))?)");
    // The names end where the description starts: two blanks that no further long name
    // follows.
    static const std::regex kDescription(R"(\s{2,}(?!--)|\t)");
    std::map<std::string, Value> values;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || start == 0 || line[start] != '-') continue;
        std::string head = line.substr(start);
        std::smatch description;
        if (std::regex_search(head, description, kDescription))
            head.resize(static_cast<std::size_t>(description.position(0)));
        struct Found {
            std::string name;
            std::optional<Value> value;
            bool fixedValue = false;
        };
        std::vector<Found> found;
        for (std::sregex_iterator it(head.begin(), head.end(), kName), end; it != end; ++it) {
            const std::string name = (*it)[1];
            const std::string valueText = (*it)[2];
            Found entry{name, std::nullopt};
            if (valueText.starts_with("[")) {
                entry.value = Value::optional;
            } else if (valueText.starts_with("=")) {
                entry.value = Value::required;
                entry.fixedValue = std::islower(static_cast<unsigned char>(valueText[1])) != 0;
            } else if (!valueText.empty()) {
                entry.value = Value::required;
            }
            found.push_back(entry);
        }
        std::optional<Value> longValue;
        bool fixed = false;
        for (const auto& entry : found)
            if (entry.name.starts_with("--") && entry.value) {
                longValue = entry.value;
                fixed = entry.fixedValue;
            }
        for (const auto& entry : found) {
            if (values.contains(entry.name)) continue;
            if (entry.value) {
                if (!entry.fixedValue) values[entry.name] = *entry.value;
            } else if (entry.name.starts_with("--") || !longValue) {
                values[entry.name] = Value::none;
            } else if (*longValue == Value::required && !fixed) {
                values[entry.name] = Value::required;
            }
        }
    }
    return values;
}

// Programs whose subcommands each have options and a help of their own.
bool helpsPerSubcommand(const std::string& program) {
    return program == "git" || program == "docker" || program == "kubectl";
}

std::string helpOf(const std::string& program, const std::vector<std::string>& subcommand) {
    using namespace std::chrono_literals;
    std::string command = "LANG=C COLUMNS=200 " + program;
    if (program == "git") {
        if (subcommand.empty()) return {};
        command += " " + subcommand.front() + " -h";
    } else {
        for (const auto& word : subcommand)
            if (helpsPerSubcommand(program)) command += " " + word;
        command += " --help";
    }
    return LocalToolRunner()
        .run(command + " 2>&1", std::nullopt, 20s, CancellationToken())
        .standardOutput;
}

// Whether a table's value kind is the one the help names. An option whose value the table
// takes only when one follows agrees with either; a newer version may give an option that
// took none an optional one.
bool agrees(Value table, Value help) {
    switch (help) {
        case Value::none:
            return table == Value::none || table == Value::optional;
        case Value::required:
            return table == Value::required || table == Value::nextIfValue;
        case Value::optional:
            return table == Value::optional || table == Value::nextIfValue;
        case Value::nextIfValue:
            return true;
    }
    return false;
}

}  // namespace

// Help lines as programs write them, read by the reader above whatever is installed here: getopt
// takes a value after a blank as the next word, whatever brackets it is written with.
TEST(ProgramTableTest, HelpLinesAreReadAsWritten) {
    const std::pair<const char*, std::map<std::string, Value>> cases[] = {
        {"  -s [[bus]:][devnum]\n      Show only devices", {{"-s", Value::required}}},
        {"  -d vendor:[product]\n", {{"-d", Value::required}}},
        {"  -S, --suffix .sss    Use suffix .sss",
         {{"-S", Value::required}, {"--suffix", Value::required}}},
        {"  -b #  Use # 512-byte records", {{"-b", Value::required}}},
        {"  -c Create  -r Add/Replace", {{"-c", Value::none}}},
        {"  -v, --verbose\n      Increase verbosity",
         {{"-v", Value::none}, {"--verbose", Value::none}}},
        {"  -w, --width=NUM    output width",
         {{"-w", Value::required}, {"--width", Value::required}}},
        {"  -S BYTES, --strings[=BYTES]  strings",
         {{"-S", Value::required}, {"--strings", Value::optional}}},
        {"  -n, --table-name <name>  name",
         {{"-n", Value::required}, {"--table-name", Value::required}}},
    };
    for (const auto& [help, expected] : cases) {
        const auto read = helpValues(help);
        for (const auto& [name, value] : expected) {
            const auto said = read.find(name);
            EXPECT_TRUE(said != read.end() && said->second == value)
                << "[" << help << "] " << name << ": "
                << (said == read.end() ? std::string("not read")
                                       : std::to_string(static_cast<int>(said->second)));
        }
    }
}

// Each option is one line of its table, listed once with every name it goes by, so that its
// short and long names cannot be given two different kinds of value by accident.
TEST(ProgramTableTest, EachOptionIsOneLineOfItsTable) {
    const auto table = programTable();
    for (const auto& list : everyOptionList(table)) {
        std::set<std::string> seen;
        for (const auto& option : *list.options) {
            EXPECT_FALSE(option.names.empty()) << list.name;
            for (const auto& name : option.names) {
                EXPECT_TRUE(name.size() > 1 && name.front() == '-') << list.name << ": " << name;
                EXPECT_TRUE(seen.insert(name).second) << list.name << " lists " << name << " twice";
            }
        }
    }
}

// What the table says an option takes is what the program's own help says: a short option
// and its long twin are held to the same kind of value, as the program reads them (diff's -W
// and --width both take one, as grep's -d and --directories do). Programs that are not
// installed here are skipped.
TEST(ProgramTableTest, ValueKindsAgreeWithEachProgramsOwnHelp) {
    // Helps that cannot be read this way: ip writes its options shortened ("-s[tatistics]"),
    // zip lists its options without their values,
    // git's rev-list and diff sum up the revision and diff options, whose "=" values git takes
    // joined only, and these leave an option's value out.
    const std::set<std::string> unreadable{
        "ip",           "zip",     "git rev-list",     "git diff",  "arp -i",
        "arp --device", "file -P", "file --parameter", "shasum -a", "shasum --algorithm",
        "ss -N",        "ss --net"};
    const auto table = programTable();
    // The key of the help that describes a reading's options: the program's, or for programs
    // whose subcommands each have a help, the subcommand's.
    const auto keyOf = [](const std::string& program, const ProgramReading& reading) {
        std::string key = program;
        if (program == "git" && !reading.subcommand.empty())
            key += " " + reading.subcommand.front();
        else if (helpsPerSubcommand(program))
            for (const auto& word : reading.subcommand) key += " " + word;
        return key;
    };
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> wanted;
    for (const auto& [program, rule] : table)
        for (const auto& reading : rule.readings)
            if (const auto key = keyOf(program, reading); !unreadable.contains(key))
                wanted.emplace(key, std::make_pair(program, reading.subcommand));
    // Asked for on a few threads at once: there are well over a hundred.
    std::atomic<std::size_t> next{0};
    std::vector<std::string> keys;
    for (const auto& [key, what] : wanted) keys.push_back(key);
    std::vector<std::map<std::string, Value>> found(keys.size());
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < 8; ++i)
            pool.emplace_back([&] {
                for (auto k = next++; k < keys.size(); k = next++) {
                    const auto& [program, subcommand] = wanted.at(keys[k]);
                    found[k] = helpValues(helpOf(program, subcommand));
                }
            });
    }
    std::map<std::string, std::map<std::string, Value>> helps;
    for (std::size_t k = 0; k < keys.size(); ++k) helps[keys[k]] = std::move(found[k]);

    std::size_t judged = 0;
    for (const auto& [program, rule] : table) {
        for (const auto& reading : rule.readings) {
            const auto key = keyOf(program, reading);
            if (unreadable.contains(key)) continue;
            const auto& help = helps[key];
            for (const auto& option : reading.options) {
                for (const auto& name : option.names) {
                    auto said = help.find(name);
                    if (said == help.end() || unreadable.contains(program + " " + name)) continue;
                    ++judged;
                    EXPECT_TRUE(agrees(option.valueOf(name), said->second))
                        << key << " " << name << ": the table says "
                        << static_cast<int>(option.valueOf(name)) << ", the help "
                        << static_cast<int>(said->second);
                }
            }
        }
    }
    // The machine has coreutils, grep and git at least.
    EXPECT_GT(judged, 500u);
}
