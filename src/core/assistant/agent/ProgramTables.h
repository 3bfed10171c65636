#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/assistant/agent/ProgramReading.h"
#include "core/assistant/agent/ProgramRules.h"

// The data of the program table, by family; ProgramRules looks programs up in it.
namespace quorvel {

using ProgramTable = std::map<std::string, ProgramRule, std::less<>>;

ProgramTable programTable();

namespace tables {

// Listing and reading files (ls, cat, stat …), the shell's own (echo, pwd …), and the few
// programs that change local files (rm, cp, chmod …).
void addFileTools(ProgramTable& table);
// Searching, filtering, showing and comparing text (grep, sort, od, diff, sed …), and the
// programs whose words a checker reads (find, test, tar).
void addTextTools(ProgramTable& table);
// Programs the rules vouch for no use of, described only for the rules that look for the files
// a program reads (tac, base64, rsync …).
void addReaders(ProgramTable& table);
// The system, its network, services, containers and packages.
void addSystemTools(ProgramTable& table);
void addServices(ProgramTable& table);
void addGit(ProgramTable& table);

// Adds one reading of a program.
void add(ProgramTable& table, const std::string& name, ProgramReading reading);

using Options = std::vector<OptionRule>;
// The options with the two every GNU program knows (--help, --version) added.
Options gnu(Options options);
// The options of both lists.
Options joined(Options options, const Options& more);

// What an option takes, as the table lines say it: nothing (left out), a value (the next word,
// "--name=value" or the rest of a short cluster), a value only when joined, or the next word
// only when that is a value.
constexpr auto takesValue = OptionRule::Value::required;
constexpr auto joinedValue = OptionRule::Value::optional;
constexpr auto valueIfOneFollows = OptionRule::Value::nextIfValue;
constexpr auto noValue = OptionRule::Value::none;
constexpr OptionRule::NotVouched notVouched{};
// What an option says of the files the program reads: its value names one, or a file listing
// them; or its operands list them.
constexpr auto readsFile = OptionRule::Opens::file;
constexpr auto readsListOfFiles = OptionRule::Opens::listOfFiles;
constexpr auto operandsListFiles = OptionRule::Opens::operandLists;

using Effect = ProgramReading::Effect;

}  // namespace tables

}  // namespace quorvel
