#pragma once

#include <string_view>

#include "core/assistant/agent/ProgramRules.h"

// The finer read-only rules over the shell's words, for programs that can also write, change
// system state or run another program through some of their arguments. The program table
// names which program reads by which.
namespace quorvel::readonly {

// A find primary that writes a file or runs a program.
bool isFindAction(std::string_view word);

bool apt(const ArgumentWords& words);
bool arp(const ArgumentWords& words);
bool awk(const ArgumentWords& words);
bool date(const ArgumentWords& words);
bool dmesg(const ArgumentWords& words);
bool env(const ArgumentWords& words);
bool file(const ArgumentWords& words);
bool find(const ArgumentWords& words);
bool git(const ArgumentWords& words);
bool hostname(const ArgumentWords& words);
bool ifconfig(const ArgumentWords& words);
bool ip(const ArgumentWords& words);
bool journalctl(const ArgumentWords& words);
bool kubectl(const ArgumentWords& words);
bool route(const ArgumentWords& words);
bool sed(const ArgumentWords& words);
bool sort(const ArgumentWords& words);
bool ss(const ArgumentWords& words);
bool sysctl(const ArgumentWords& words);
bool uniq(const ArgumentWords& words);
bool xxd(const ArgumentWords& words);

// git config words (from "config" on) that only read the configuration.
bool gitConfigOnlyReads(const ArgumentWords& words);

// A sed script (the -e texts joined by line feeds) with no command or flag that writes a file
// or runs a command, and that this reading follows to its end.
bool sedScriptIsReadOnly(std::string_view script);

}  // namespace quorvel::readonly
