#pragma once

#include <string_view>

#include "core/assistant/agent/ProgramRules.h"

// Whether one invocation of a program may start another program (a shell, a pager, a helper
// named in an option) or reach another host, read by the program's own rules: options wherever
// its parser reads them, abbreviated long options, joined short options. The program table
// names which program is read by which.
namespace quorvel::reach {

bool apt(const ArgumentWords& words);
bool cpio(const ArgumentWords& words);
bool diffProgram(const ArgumentWords& words);  // sdiff and diff3
bool docker(const ArgumentWords& words);
bool dpkg(const ArgumentWords& words);
bool git(const ArgumentWords& words);
bool gpg(const ArgumentWords& words);
bool ip(const ArgumentWords& words);
bool kubectl(const ArgumentWords& words);
bool man(const ArgumentWords& words);
bool mount(const ArgumentWords& words);
bool openssl(const ArgumentWords& words);
bool printfBuiltin(const ArgumentWords& words);
bool rsync(const ArgumentWords& words);
bool sort(const ArgumentWords& words);
bool tar(const ArgumentWords& words);
bool tcpdump(const ArgumentWords& words);
bool test(const ArgumentWords& words);  // test and [

// systemd's tools, whose short options in `takesValue` take a value.
WordsRule systemd(std::string_view takesValue);

}  // namespace quorvel::reach
