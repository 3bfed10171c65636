#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

// What the approval rules know of each program: the ways of using it ("readings") whose every
// word is known, each with the options its parser reads and what it does. A word, option or
// form that no reading knows makes the command ask. Every rule that judges a program looks it
// up here.
namespace quorvel {

using ArgumentWords = std::vector<shelltext::ShellWord>;

// One option as the program's parser knows it: "-n" (one letter, clustered as getopt does),
// "--lines" (matched whole, never abbreviated) or, for programs that read whole words only,
// a word such as "-cols".
struct OptionRule {
    enum class Value {
        none,
        required,  // the next word, "--name=value" or the rest of a short cluster
        optional,  // only joined: "--name=value" or the rest of a short cluster
        // the next word when that is a value, else none (git's --merged, journalctl's -b):
        // reading a word either way must be harmless
        nextIfValue,
    };
    std::string name;
    Value value = Value::none;
};

// Where the program's parser reads options.
enum class OptionPlacement {
    anywhere,        // GNU getopt: options and operands mixed, up to "--"
    beforeOperands,  // the first operand ends the options (getopt with "+", xxd, awk)
    wholeWords,      // like beforeOperands, but options are whole words only: "-len 8"
    checkerReads,    // no option parser: the reading's checker reads every word (find, test)
};

// The arguments of one command as a reading parsed them.
struct ReadArguments {
    struct Option {
        std::string name;  // as listed: "-n", "--lines"
        std::optional<std::string> value;
        bool valueUnsure = false;  // the shell fills part of the value in later
    };
    std::vector<Option> options;
    std::vector<shelltext::ShellWord> operands;
    bool has(std::string_view name) const;
    // Every value of the options with these names, in order.
    std::vector<const Option*> uses(std::initializer_list<std::string_view> names) const;
};

using ReadingCheck = std::function<bool(const ReadArguments&)>;

// One way of using a program whose every word the rules know.
struct ProgramReading {
    enum class Effect {
        reads,    // only inspects
        changes,  // changes local files, but starts nothing and reaches nothing
        // starts, stops, reloads, enables or disables services: the system then runs the
        // programs their units name, at once or at the next start
        controlsServices,
    };
    Effect effect = Effect::reads;
    // The words that select it, right after the program's own leading options (or, for
    // programs that read their verb among their operands, its first operands).
    std::vector<std::string> subcommand{};
    OptionPlacement placement = OptionPlacement::anywhere;
    std::vector<OptionRule> options{};
    // Operands it takes at most (uniq and xxd write their second); -1 for any number.
    int maxOperands = -1;
    // The program accepts "-5" for a count (head, git log).
    bool numberOptions = false;
    // Every option the program has stays within its effect (it reads, or makes the same kind
    // of local change), so a word that the shell may still turn into other words (a glob,
    // $PWD) cannot make it do more.
    bool wordsMayExpand = false;
    // What the table cannot say: a positive check over what was read (a sed script, an awk
    // program, a find expression). None: everything read is fine.
    ReadingCheck check{};
};

struct ProgramRule {
    // Options the program reads before its subcommand (git's --no-pager).
    std::vector<OptionRule> leadingOptions;
    // The program reads options before its verb too, and takes its first operands as the verb
    // (systemctl --no-pager status x).
    bool verbAmongOperands = false;
    std::vector<ProgramReading> readings;
};

// The entry for a program name (letter case counts); none for a program the rules do not know.
const ProgramRule* programRule(std::string_view name);

// What a command does by the rules' reading of every one of its words: none when some word,
// option or form is not known (the command asks).
std::optional<ProgramReading::Effect> knownEffect(std::string_view program,
                                                  const ArgumentWords& arguments);

// One reading the rules vouch for: a program, the subcommand words that select it (may be
// empty), and the options it knows to only read.
// clang-format off
struct KnownOption { std::string name; int values = 0; };  // "-n" or "--lines"; values 0 or 1
struct KnownReading { std::string program; std::vector<std::string> subcommand; std::vector<KnownOption> options; };
// clang-format on
// Every read-only reading in the table, for tools that check the table by running it.
std::vector<KnownReading> knownReadOnlyReadings();

}  // namespace quorvel
