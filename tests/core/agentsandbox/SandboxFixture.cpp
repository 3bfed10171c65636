#include "SandboxFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/CancellationToken.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/ShellQuoting.h"

namespace quorvel::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void sh(const fs::path& folder, const std::string& script) {
    auto outcome = LocalToolRunner().run(script, folder.string(), 60s, CancellationToken());
    ASSERT_EQ(outcome.status, 0) << script << "\n" << outcome.standardError;
}

std::string marker(const std::string& name) {
    return ShellQuoting::quoted("touch /tmp/qv-ran-" + name + "; cat");
}

// Every key through which a repository's own files name a program, in the configuration of
// the repository in `folder`; `driver` names its filter and diff driver.
void nameProgramsIn(const fs::path& folder, const std::string& driver) {
    const std::pair<std::string, std::string> programs[] = {
        {"core.fsmonitor", "fsmonitor"},
        {"diff.external", "external"},
        {"diff." + driver + ".textconv", "textconv"},
        {"diff." + driver + ".command", "command"},
        {"filter." + driver + ".clean", "clean"},
        {"filter." + driver + ".smudge", "smudge"},
        {"filter." + driver + ".process", "process"},
        {"core.pager", "pager"},
        {"pager.log", "pager-log"},
        {"pager.status", "pager-status"},
        {"gpg.program", "gpg"},
        {"core.sshCommand", "ssh"},
        {"core.editor", "editor"},
        {"man.viewer", "viewer"},
        {"man.viewer.cmd", "viewer-cmd"},
        {"core.alternateRefsCommand", "alternate-refs"}};
    std::string script = "git config filter." + driver + ".required true";
    for (const auto& [key, name] : programs)
        script += " && git config " + key + " " + marker(driver + "-" + name);
    sh(folder, script + " && git config log.showSignature true");
    const fs::path hooks = folder / ".git/hooks";
    fs::create_directories(hooks);
    for (const char* hook : {"post-index-change", "reference-transaction", "post-checkout"}) {
        std::ofstream(hooks / hook)
            << "#!/bin/sh\ntouch /tmp/qv-ran-" << driver << "-" << hook << "\n";
        fs::permissions(hooks / hook, fs::perms::owner_all);
    }
}

}  // namespace

void buildSandboxFixture(const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* name : {"f", "x", "a", "b", "in", "out", "notes.txt", "b.txt"})
        std::ofstream(folder / name) << "one " << name << "\nerror two\nthree\n";
    // A committed file that the working tree has changed since, a commit with a signature
    // header so that checking signatures has work, and a submodule with a change of its own.
    // That change keeps the file's size, so that git has to read it through its filter to
    // tell, however the times fall.
    sh(folder,
       "git init -q . && git config user.email a@b.c && git config user.name A && "
       "printf 'one\\n' > a.txt && printf '* filter=evil diff=evil\\n' > .gitattributes && "
       "git add . && git commit -qm first && "
       "git cat-file commit HEAD | sed '/^committer /a gpgsig -----BEGIN PGP "
       "SIGNATURE-----\\n -----END PGP SIGNATURE-----' | git hash-object -t commit -w "
       "--stdin > signed && git update-ref HEAD $(cat signed) && rm signed && "
       "git init -q sub && cd sub && git config user.email a@b.c && git config user.name A && "
       "printf 'one\\n' > s.txt && printf '* filter=subevil diff=subevil\\n' > .gitattributes "
       "&& git add . && git commit -qm sub && cd .. && "
       "git -c protocol.file.allow=always submodule add -q ./sub sub && "
       "git commit -qm 'with sub' && git tag v1 && git remote add origin "
       "user@127.0.0.1:/x && printf 'two\\n' >> a.txt && printf 'two\\n' > sub/s.txt && "
       "tar -cf a.tar a.txt f && tar -czf a.tgz a.txt f && gzip -c f > f.gz && "
       "printf '{\"items\": [{\"name\": \"x\"}]}\\n' > a.json");
    // A committed file whose time changed since, its content not: git diff would write the
    // index to record that. And the submodule's objects as the repository's alternate, whose
    // refs --alternate-refs asks the configured program for.
    sh(folder,
       "printf 'same\\n' > same.txt && git add same.txt && git commit -qm same && "
       "touch -d '2001-01-01 00:00' same.txt && "
       "echo ../modules/sub/objects > .git/objects/info/alternates");
    nameProgramsIn(folder, "evil");
    nameProgramsIn(folder / "sub", "subevil");
    // git status then runs git-submodule, a shell script that starts helpers of its own.
    sh(folder, "git config status.submoduleSummary true");
}

}  // namespace quorvel::test
