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

// Files, text and the shell's own tests (ls, grep, sed, find, test …), and the few programs
// that change local files (rm, cp, chmod …).
void addFileTools(ProgramTable& table);
// The system, its network, services, containers and packages.
void addSystemTools(ProgramTable& table);
void addGit(ProgramTable& table);

// Adds one reading of a program.
void add(ProgramTable& table, const std::string& name, ProgramReading reading);
// Long options with the two every GNU program knows (--help, --version) added.
std::string gnu(std::string_view longOptions);

using reading::getoptOptions;
using reading::wordOptions;
using Effect = ProgramReading::Effect;

}  // namespace tables

}  // namespace quorvel
