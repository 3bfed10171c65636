#pragma once

#include <functional>
#include <initializer_list>
#include <map>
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

// One option as the program's parser knows it, as one line of a table: every name it goes by
// ("-n --lines": one letter, clustered as getopt does, and its long twin, matched whole and never
// abbreviated; or, for programs that read whole words only, words such as "-c -cols") and the
// value it takes. Twins take the same kind of value unless the line says otherwise.
struct OptionRule {
    enum class Value {
        none,
        required,  // the next word, "--name=value" or the rest of a short cluster
        optional,  // only joined: "--name=value" or the rest of a short cluster
        // the next word when that is a value, else none (git's --merged, journalctl's -b):
        // reading a word either way must be harmless
        nextIfValue,
    };
    // Marks an option whose syntax the table knows, so that the words around it can be told
    // apart, but not that it stays within the reading's effect (it writes, runs or reaches).
    struct NotVouched {};
    // What the option says of the files the program opens and reads, for every spelling alike.
    enum class Opens {
        nothing,
        file,          // its value names a file it reads (grep -f, du -X, date -f)
        listOfFiles,   // its value names a file that lists the files it reads (--files-from)
        operandLists,  // its operands list the files it reads (sha256sum -c); takes no value
    };

    OptionRule(std::string_view spellings, Value value = Value::none);
    // Twins that take their values differently (od's -S takes the next word, --strings a
    // joined value only).
    OptionRule(std::string_view spellings, Value shortValue, Value longValue);
    OptionRule(std::string_view spellings, NotVouched);
    OptionRule(std::string_view spellings, Value value, NotVouched);
    // An option that names files the program reads; all but operandLists take a value.
    OptionRule(std::string_view spellings, Opens opens);
    OptionRule(std::string_view spellings, Opens opens, NotVouched);

    std::vector<std::string> names;
    Value value = Value::none;      // that of every name but a "--" one
    Value longValue = Value::none;  // that of the "--" name
    bool vouched = true;
    Opens opens = Opens::nothing;

    bool isNamed(std::string_view name) const;
    Value valueOf(std::string_view name) const;
};

// Where the program's parser stops taking options; what follows is read as operands, whatever it
// looks like.
enum class OptionPlacement {
    anywhere,        // at "--" only: options and operands mixed (GNU getopt, git, cobra)
    beforeOperands,  // the first operand ends the options (getopt with "+", xxd, awk)
    wholeWords,      // like beforeOperands, but options are whole words only: "-len 8"
    checkerReads,    // no option parser: the reading's checker reads every word (find, test)
};

// The arguments of one command as a reading parsed them.
struct ReadArguments {
    struct Option {
        std::string name;                // the name given: "-n", "--lines"
        std::vector<std::string> names;  // every name of the option, its twin's too
        std::optional<std::string> value;
        bool valueUnsure = false;  // the shell fills part of the value in later
        std::size_t word = 0;      // the index of the word that held the value (or the name)
        OptionRule::Opens opens = OptionRule::Opens::nothing;
    };
    std::vector<Option> options;
    std::vector<shelltext::ShellWord> operands;
    std::vector<std::size_t> operandWords;  // the index of each operand's word
    // Whether an option with this name (or whose twin has it) was given.
    bool has(std::string_view name) const;
    // Every use of the options with these names (or whose twins have them), in order.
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
        // No use is vouched for: the table only tells how the program reads its words, for
        // the rules that look for the files a program reads.
        unjudged,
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
    // The first word may be option letters without their hyphen (tar's "cf a.tar"); those
    // that take a value take the words after it, in turn.
    bool lettersWithoutHyphen = false;
    // The first operand is the program's script or pattern (grep's, sed's, awk's) unless one
    // of these options gave it; the other operands may be files it reads. Empty: every operand
    // may be one.
    std::vector<std::string> scriptOptions{};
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

// How the program reads these arguments by the table, every option the table knows of it
// taken, whether the rules vouch for it or not: for the rules that look for the files a
// program reads. None when the table has no reading of the program that takes every word.
struct TableReading {
    const ProgramReading* reading = nullptr;
    ReadArguments read;
};
std::optional<TableReading> readByTable(std::string_view program, const ArgumentWords& arguments);

// The program's own options before its subcommand (git's -C, --git-dir …), read by the table
// with every option it knows, and the index of the word its subcommand starts at. None for a
// program without such options, or when one of them is not known.
struct LeadingRead {
    ReadArguments options;
    std::size_t subcommand = 0;
};
std::optional<LeadingRead> readLeadingOptions(std::string_view program,
                                              const ArgumentWords& arguments);

// One reading the rules vouch for: a program, the subcommand words that select it (may be
// empty), and the options it knows to only read.
// clang-format off
struct KnownOption { std::string name; int values = 0; };  // "-n" or "--lines"; values 0 or 1
struct KnownReading { std::string program; std::vector<std::string> subcommand; std::vector<KnownOption> options; };
// clang-format on
// Every read-only reading in the table, for tools that check the table by running it.
std::vector<KnownReading> knownReadOnlyReadings();

// Every program the table knows, with its rule: for checks derived from the table.
const std::map<std::string, ProgramRule, std::less<>>& allProgramRules();

}  // namespace quorvel
