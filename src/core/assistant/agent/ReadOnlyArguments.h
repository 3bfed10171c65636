#pragma once

#include <string_view>

#include "core/assistant/agent/ProgramRules.h"

// The checks that an option table cannot express: what a sed script, an awk program, a find
// expression or a date operand says, and whether a network tool names hosts by number only. Each
// says yes only to what it knows to only read; the program table names which reading is checked by
// which.
namespace quorvel::readonly {

// A find primary that writes a file or runs a program.
bool isFindAction(std::string_view word);

bool arp(const ReadArguments& read);
bool awk(const ReadArguments& read);
bool date(const ReadArguments& read);
bool env(const ReadArguments& read);
bool find(const ReadArguments& read);
bool gitConfig(const ReadArguments& read);
bool ip(const ReadArguments& read);
bool netstat(const ReadArguments& read);
bool printfBuiltin(const ReadArguments& read);
bool route(const ReadArguments& read);
bool sed(const ReadArguments& read);
bool ss(const ReadArguments& read);
bool sysctl(const ReadArguments& read);
bool tarListing(const ReadArguments& read);
bool testExpression(const ReadArguments& read);     // test
bool bracketExpression(const ReadArguments& read);  // [ … ]

// A sed script (the -e texts joined by line feeds) with no command or flag that writes a file
// or runs a command, and that this reading follows to its end.
bool sedScriptIsReadOnly(std::string_view script);

}  // namespace quorvel::readonly
