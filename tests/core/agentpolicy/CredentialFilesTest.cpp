#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/assistant/agent/ApprovalGate.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/SecretPolicy.h"

using namespace quorvel;

namespace {

bool namesCredentialFile(std::string_view path,
                         const std::optional<std::string>& directory = std::nullopt) {
    return secretpolicy::namesSecret(path, directory);
}

void expectReads(const std::vector<std::string>& commands, bool reads,
                 const std::optional<std::string>& directory = std::nullopt) {
    for (const auto& command : commands)
        EXPECT_EQ(commandReadsCredentialFile(command, directory), reads)
            << "command: [" << command << "]";
}

}  // namespace

TEST(CredentialFilesTest, PathsOfKeysAndCredentials) {
    for (const char* path : {
             "~/.ssh/id_ed25519",
             "/home/ann/.ssh/id_rsa",
             "/root/.ssh/id_ecdsa_sk",
             "~/.ssh/github",  // a private key of any name
             "~/.ssh",
             "~/.ssh/",
             "~/.ssh//./id_rsa",
             "~/.ssh/id_*",
             "~/.ss?/config2",
             "/tmp/id_rsa.bak",
             "/etc/ssh/ssh_host_ed25519_key",
             "server.key",
             "/etc/ssl/private/site.PEM",
             "~/.gnupg/private-keys-v1.d/A1.key",
             "~/.gnupg",
             "~/.local/share/keyrings/login.keyring",
             "~/.netrc",
             "~/.pgpass",
             "~/.git-credentials",
             "~/.aws/credentials",
             "~/.config/gcloud/application_default_credentials.json",
             "~/.kube/config",
             "~/.docker/config.json",
             "~/.azure/msal_token_cache.json",
             "/etc/shadow",
             "*.pem",
         })
        EXPECT_TRUE(namesCredentialFile(path)) << path;

    for (const char* path : {
             "~/.ssh/id_ed25519.pub",
             "~/.ssh/known_hosts",
             "~/.ssh/authorized_keys",
             "~/.ssh/config",
             "~/.ssh/*.pub",
             "/etc/ssh/sshd_config",
             "/etc/ssh/ssh_host_ed25519_key.pub",
             "/var/log/syslog",
             "*",
             "*.txt",
             "/usr/share/keyrings/debian-archive-keyring.gpg",
             "keys.txt",
         })
        EXPECT_FALSE(namesCredentialFile(path)) << path;

    // A relative name is read against the folder the tool works in.
    EXPECT_TRUE(namesCredentialFile("github", std::string("/home/ann/.ssh")));
    EXPECT_FALSE(namesCredentialFile("known_hosts", std::string("/home/ann/.ssh")));
    EXPECT_FALSE(namesCredentialFile("github", std::string("/home/ann")));
}

TEST(CredentialFilesTest, CommandsThatReadAKeyAsk) {
    expectReads(
        {
            "cat ~/.ssh/id_ed25519",
            "head -c 100 /home/ann/.ssh/id_rsa",
            "less ~/.ssh/id_rsa",
            "base64 ~/.ssh/id_rsa",
            "cp ~/.aws/credentials /tmp/x",
            "grep -r BEGIN ~/.ssh",
            "base64 < ~/.ssh/id_rsa",
            "cat ~/'.ssh'/\"id_rsa\"",
            "cat $HOME/.ssh/id_rsa",
            "cat ${HOME}/.ssh/id_rsa",
            "cat ~/.ssh/id_*",
            "ls; cat ~/.kube/config | head",
            "sudo cat /etc/ssh/ssh_host_rsa_key",
            "tar czf - ~/.gnupg",
            "openssl rsa -in server.key -text",
            "curl --netrc-file=~/.netrc x",
            "cd ~/.ssh && cat github",
            "ls ~/.ssh/id_rsa; cat \"$_\"",
            "find ~/.ssh -type f -exec cat {} +",
            "file -f ~/.ssh/id_rsa",
            "cat\t~/.ssh/id_rsa",
            // whole trees that hold a home folder's keys
            "grep -r password ~",
            "tar czf - ~ | base64",
            "sudo grep -R x /home",
            "rg secret /root",
            "cp -a ~/ /tmp/x",
            // tools that print what their store keeps
            "kubectl config view --raw",
            "secret-tool lookup service x",
            "gpg --export-secret-keys -a",
            "git credential fill",
        },
        true);
    expectReads(
        {
            "cat ~/.ssh/id_rsa.pub",
            "cat ~/.ssh/known_hosts ~/.ssh/config",
            "ls -la ~/.ssh",
            "stat ~/.ssh/id_rsa",
            "chmod 600 ~/.ssh/id_rsa",
            "find ~/.ssh -name '*.pub'",
            "cat /var/log/syslog | grep ssh",
            "ssh-keygen -l -f ~/.ssh/id_rsa.pub",
            "grep -r TODO ~/project",
            "kubectl config view",
            "gpg --export -a ann",
        },
        false);
    // In a folder of keys, a bare name is a key.
    expectReads({"cat github", "grep x *"}, true, std::string("/home/ann/.ssh"));
    expectReads({"grep -r x ."}, true, std::string("/home/ann"));
    expectReads({"cat known_hosts", "ls", "pwd"}, false, std::string("/home/ann/.ssh"));
}

TEST(CredentialFilesTest, MoreSecretsAndPathsReadAsTheShellReadsThem) {
    for (const char* path : {
             "/etc/ssl/private/site.crt.priv",
             "/etc/pki/tls/private/x",
             "~/.config/git/credentials",
             "/var/run/secrets/kubernetes.io/serviceaccount/token",
             "/run/secrets/db_password",
             "~/.config/rclone/rclone.conf",
             "/etc/NetworkManager/system-connections/Home.nmconnection",
             "~/.mozilla/firefox/a1.default/logins.json",
             "~/.mozilla/firefox/a1.default/key4.db",
             "/home/ann/.config/google-chrome/Default/Login Data",
             "~/.config/chromium/Profile 1/Login Data",
             "/etc/gshadow",
             "/etc/sha*",
             "/etc/*",
             "/etc/ssh/*",
             "/etc/*/private/*",
             "/root/../root/.ssh/id_rsa",
             "/tmp/../etc/shadow",
             "~/../../etc/shadow",
             "/home/ann/./../../root/.aws/x",
             // raw disks and memory
             "/dev/sda",
             "/dev/sda1",
             "/dev/nvme0n1p2",
             "/dev/vda",
             "/dev/xvdb",
             "/dev/mmcblk0",
             "/dev/dm-0",
             "/dev/mapper/vg-root",
             "/dev/disk/by-uuid/1234",
             "/dev/mem",
             "/dev/kmem",
             "/dev/port",
             "/dev/sd?",
             "/dev/*",
             // another process's environment
             "/proc/self/environ",
             "/proc/1/environ",
             "/proc/*/environ",
             "/proc/1/task/1/environ",
         })
        EXPECT_TRUE(namesCredentialFile(path)) << path;
    for (const char* path : {
             "/etc/ssh/*.pub",
             "/etc/ssl/certs/ca.pem.crt",
             "/etc/passwd",
             "/dev/null",
             "/dev/urandom",
             "/dev/tty",
             "/proc/1/status",
             "/proc/cpuinfo",
             "/root/.ssh/../notes.txt",
             "~/.mozilla/firefox/profiles.ini",
             "~/.config/git/config",
             "/var/log/syslog",
         })
        EXPECT_FALSE(namesCredentialFile(path)) << path;
    EXPECT_TRUE(namesCredentialFile("../.ssh/github", std::string("/home/ann/src")));
    EXPECT_TRUE(namesCredentialFile("../../etc/shadow", std::string("/home/ann")));
}

// Every mode asks first: these read a secret, though no word names a key file as such.
TEST(CredentialFilesTest, HiddenReadsOfSecretsAsk) {
    expectReads(
        {
            // whole trees that hold credentials, however the folder is written
            "grep -d recurse -a PRIVATE /root",
            "grep --directories=recurse x /root",
            "grep --dir recurse x /home",
            "grep -rn x /root/../root",
            "grep -r x /r??t",
            "grep -r x /ro*",
            "grep -r x /*",
            "grep -r x /",
            "grep -R x ~",
            "grep -r x ~/",
            "grep -r x $HOME",
            "grep -r x /home",
            "grep -r x /home/ann",
            "grep -r x ~ann",
            "grep -ril x /etc",
            "grep -r x /etc/ssl",
            "grep -r x ~/.config",
            "grep -r x /var/run",
            "grep -r x /proc/1",
            "egrep -r x /run/secrets",
            "rgrep x /root",
            "zgrep -r x /root",
            "diff -rN /root /tmp/empty",
            "diff --recursive /home /tmp/empty",
            "tar cf - /root",
            "tar -C / -cf - root",
            "tar --directory=/ -c root",
            "tar -C /tmp -c ../root",
            "sudo -u root grep -r x /root",
            "nice -n 10 grep -r x /root",
            "timeout 5 grep -r x /home",
            "find / -type f -exec grep -l PRIVATE {} +",
            "cd /root && grep -r x .",
            "cd / && tar cf - root",
            "ln -s /root /tmp/r",
            "mount /dev/sda1 /mnt",
            // files that hold credentials
            "cat /etc/ssl/private/site.crt.priv",
            "cat ~/.config/git/credentials",
            "cat /var/run/secrets/kubernetes.io/serviceaccount/token",
            "cat /run/secrets/kubernetes.io/serviceaccount/token",
            "cat ~/.config/rclone/rclone.conf",
            "cat /etc/NetworkManager/system-connections/Home.nmconnection",
            "cat ~/.mozilla/firefox/a1.default/logins.json",
            "sqlite3 \"$HOME/.config/google-chrome/Default/Login Data\" .dump",
            "cat /etc/shadow",
            "cat /etc/gshadow",
            "cat /etc/*",
            "cat /etc/sha*",
            "cat /root/../root/.ssh/github",
            // raw disks and memory
            "grep -a PRIVATE /dev/sda",
            "dd if=/dev/nvme0n1 bs=1M count=1",
            "strings /dev/mem",
            "cat /dev/mapper/vg-root",
            // the environment, which holds tokens
            "env",
            "env -0",
            "sudo env",
            "printenv",
            "printenv AWS_SECRET_ACCESS_KEY",
            "ps e",
            "ps eww",
            "ps auxe",
            "ps axe -o pid,cmd",
            "ps -E",
            "cat /proc/1/environ",
            "tr '\\0' '\\n' < /proc/self/environ",
            "set",
            "declare -p",
            "export -p",
            // tools that print what their store keeps
            "kubectl config view --raw=true",
            "kubectl config view --flatten=1 -o yaml",
            // redirections read their file whatever the program
            "cat < ~/.ssh/id_rsa",
            "ls < ~/.ssh/id_rsa",
            "wc -c 0</etc/shadow",
            // a path made only when the command runs
            "cat $(echo L3Jvb3QvLnNzaC9pZF9yc2E= | base64 -d)",
            "cat \"$f\"",
            "cat `cat list`",
            "head -n 5 $FILE",
            "grep -r x \"$dir\"",
            "for f in /srv/*; do cat \"$f\"; done",
            "find /srv -name x | xargs cat",
            "cat < \"$f\"",
            "cd \"$d\" && cat notes",
            "pushd /root; pushd /tmp; popd; grep -r x .",
            // the same handed to a shell, another user or another host
            "bash -c \"grep -r x /root\"",
            "bash -c 'cd /root && tar c .'",
            "sudo sh -c 'env'",
            "su - root -c 'grep -r x /home'",
            "ssh -p 22 web 'cat /proc/1/environ'",
            "eval printenv",
        },
        true);
    expectReads(
        {
            "ls ~/.ssh",
            "stat ~/.ssh/id_rsa.pub",
            "cat ~/.ssh/id_ed25519.pub",
            "ls -la /root",
            "ls -laR /",
            "du -sh /root",
            "du -sh ~/.ssh",
            "grep x /var/log/syslog",
            "grep -r x /var/log",
            "grep -r x ~/project",
            "grep x /root",
            "diff /etc/hosts /tmp/hosts",
            "tar czf /tmp/x.tgz /srv/www",
            "find /var/log -name '*.gz' -exec ls -l {} +",
            "lsblk /dev/sda",
            "ln -s /srv/app/current /srv/app/live",
            "df -h /dev/sda1",
            "cat /dev/null",
            "head -c 16 /dev/urandom | xxd",
            "ps aux",
            "ps -ef",
            "ps -e -o pid,user,cmd",
            "ps -u www-data",
            "ps -C nginx",
            "cat /proc/cpuinfo",
            "kubectl config view",
            "kubectl config view --raw=false",
            "env LANG=C ls",
            "env -u LANG sort /srv/notes.txt",
            "set -e",
            "echo $HOME",
            "echo \"$PATH\"",
            "cat $HOME/notes.txt",
            "cat '$f'",
            "bash -c 'ls -la /root'",
            "sh -c \"cd /srv && grep -r x .\"",
            "ssh -o BatchMode=yes web 'df -h'",
        },
        false);
    expectReads({"grep -r x ."}, true, std::string("/"));
    expectReads({"grep -r x ."}, true, std::string("/etc"));
    expectReads({"grep -r x ../.."}, true, std::string("/home/ann/src"));
    expectReads({"cat *"}, true, std::string("/etc"));
    expectReads({"grep -r x .", "cat *"}, false, std::string("/var/log"));
}

// A file operand is found where the program's own parser finds it: the credential check
// reads the words through the same table as the classifier. In a folder that is not known, a
// relative name that a program reads asks, and a value of its options does not; od's -w takes
// a value only when it is joined, so the name after it is a file od reads.
TEST(CredentialFilesTest, FileOperandsAreFoundAsTheProgramReadsItsOptions) {
    expectReads(
        {
            "od -w notes.txt",
            "od -vw notes.txt",
            "od -w \"$KUBECONFIG\"",
            "head -n3 -- notes.txt",
            "sort -o /tmp/out.txt notes.txt",  // -o is not vouched for, but read as taking a value
            "sort --unknown-option notes.txt",
            "grep -E --no-such-option x /var/log/syslog",
            "tar tvfC /tmp/a.tar \"$d\" x",
        },
        true);
    expectReads(
        {
            "od -w8 -j 16 /var/log/syslog",
            "column -n name -t /var/log/syslog",
            "strings -s sep /var/log/syslog",
            "diff -W 80 /etc/hosts /tmp/hosts",
            "grep -d skip x /var/log/syslog",
            "cut -d , -f 2 /var/log/syslog",
            "sort -k 2 -t : /etc/passwd",
        },
        false);
    for (auto mode : {AgentPermissionMode::autoReadOnly, AgentPermissionMode::autoRun})
        for (const std::string command : {"od -w notes.txt", "od -w \"$KUBECONFIG\""})
            EXPECT_FALSE(approvalVerdict(command, mode, {}, {.allowListApplies = true}).goAhead)
                << command;
}

// A run's shell gets every variable it does not set itself from the environment, where tokens
// and passwords are passed: expanding one shows it, as an echo, an error message or a name.
TEST(CredentialFilesTest, ValuesFromTheEnvironmentAsk) {
    expectReads(
        {
            "echo $GITHUB_TOKEN",
            "ls $AWS_SECRET_ACCESS_KEY",
            "echo \"token: ${DB_PASSWORD}\"",
            "echo ${#API_KEY}",
            "echo ${!AWS*}",
            "echo ${x:-$TOKEN}",
            "cat <<< $TOKEN",
            "echo $((TOKEN + 1))",
            "(( TOKEN ))",
            "kill $pid",
            "grep \"$pattern\" /var/log/syslog",
            "head -n \"$n\" /var/log/syslog",
            "mkdir -p \"$d\"",
            "tar czf \"$out\" -C /srv www",
            "x=$TOKEN; echo $x",
            "echo $x; x=1",
            "sh -c 'echo $TOKEN'",
            "ssh web 'echo $TOKEN'",
            // commands hidden in substitutions are read as commands
            "echo $(printenv TOKEN)",
            "echo `env`",
            "diff <(env) /dev/null",
            "echo \"$(cat ~/.ssh/id_rsa)\"",
            // programs that read the environment themselves
            "awk 'BEGIN { print ENVIRON[\"TOKEN\"] }'",
            "jq -n env",
            "jq -n '$ENV.TOKEN'",
            "jq -n 'env | keys'",
            "envsubst < /srv/template",
            "python3 -c 'import os; print(os.environ)'",
            "perl -e 'print %ENV'",
        },
        true, std::string("/srv"));
    expectReads(
        {
            "echo $HOME $PATH $PWD $USER $SHELL $LANG $LC_ALL",
            "echo $? $$ $# $1 $@",
            "x=1; echo $x",
            "for f in /srv/*.log; do echo \"$f\"; done",
            "while read -r line; do echo \"$line\"; done < /var/log/syslog",
            "echo '$TOKEN'",
            "echo $((6 * 7))",
            "i=0; echo $((i + 1))",
            "awk '{ print $1 }' /var/log/syslog",
            "jq '.env' /srv/app.json",
            "jq '.services[].environment' /srv/compose.json",
            "echo $(date +%s)",
        },
        false, std::string("/srv"));
}

// Brace lists and globs make names the shell hands on: each name they can make counts.
TEST(CredentialFilesTest, BraceListsAndGlobsCountForEveryNameTheyMake) {
    for (const char* path : {
             "~/.{ss,}h/i{d,}_ed25519",
             "~/.{a,s}sh",
             "/e{t,x}c/sh{adow,ells}",
             "~/.ss{a..z}/config2",
             "/dev/sd{a..c}",
             "~/.{aws,azure}/credentials",
             "{/tmp,~/.ssh}/id_rsa",
             // a glob with no character of its own, where the place decides what it may be
             "~/.config/*/hosts.yml",
             "~/.config/?"
             "?/hosts.yml",
             "/home/*/.config/*/hosts.yml",
             "~/.ssh/*",
             "/*/shadow",
             "~/Library/*",
             "~/.mozilla/firefox/*/*",
         })
        EXPECT_TRUE(namesCredentialFile(path)) << path;
    for (const char* path : {
             "{a,b}.txt",
             "/var/log/{syslog,auth.log}",
             "/var/log/syslog.{1..3}",
             "/tmp/*",
             "/var/log/*",
             "*",
             "*/*",
             "~/*",
             "~/.config/*.conf",
         })
        EXPECT_FALSE(namesCredentialFile(path)) << path;
    // More names than are judged one by one count as any name.
    EXPECT_TRUE(namesCredentialFile("/srv/{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}"));
    expectReads(
        {"cat ~/.{ss,}h/i{d,}_ed25519", "cat ~/.config/*/hosts.yml", "grep -r x /{tmp,root}"}, true,
        std::string("/srv"));
    // A file's own name in a glob is judged once the shell has expanded it.
    expectReads({"cat /var/log/*", "head *"}, false, std::string("/var/log"));
}

// /proc/PID/root and its kin lead to other paths; read through them, those paths count.
TEST(CredentialFilesTest, ProcessFoldersLeadToWhatTheyName) {
    for (const char* path : {
             "/proc/self/root/proc/self/environ",
             "/proc/1/root/etc/shadow",
             "/proc/self/root/root/.ssh/id_rsa",
             "/proc/thread-self/root/etc/shadow",
             "/proc/self/task/7/root/home/ann/.aws/credentials",
             "/proc/self/root/proc/1/root/etc/shadow",
             "/proc/self/root/../etc/shadow",
             "/proc/*/r??t/etc/shadow",
             "/proc/thread-self/environ",
             // another process's folder and open files are anything
             "/proc/1/cwd/notes.txt",
             "/proc/self/task/7/cwd/x",
             "/proc/1/fd/3",
             "/proc/1/map_files/55d0-55d1",
         })
        EXPECT_TRUE(namesCredentialFile(path)) << path;
    for (const char* path : {"/proc/self/status", "/proc/self/root/etc/hostname",
                             "/proc/1/rootfs/x", "/proc/self/stat"})
        EXPECT_FALSE(namesCredentialFile(path)) << path;
    expectReads({"cat /proc/self/root/proc/self/environ", "grep -r x /proc/1/root",
                 "tar cf - /proc/self/root/home"},
                true, std::string("/srv"));
}

// Where no one reported the folder, the run works where its shell starts (a host's home): a
// relative name there could be anything.
TEST(CredentialFilesTest, RelativeNamesInAnUnknownFolderAsk) {
    expectReads(
        {
            "grep -r -A3 PRIVATE .",
            "grep -r PRIVATE",
            "rg PRIVATE",
            "cat notes.txt",
            "cat *",
            "head -n 3 < notes.txt",
            "tar czf - src",
            "grep -r x *",
        },
        true);
    expectReads({"ls", "ls -la *", "pwd", "df -h", "cat /var/log/syslog", "grep x /var/log/syslog",
                 "cd /srv && grep -r x ."},
                false);
    // A folder that a program chooses, or another host's, is not the tab's.
    expectReads({"ssh web 'grep -r x .'", "sudo -i grep -r x .", "su - root -c 'cat notes'",
                 "env -C /root cat notes"},
                true, std::string("/srv"));
    expectReads({"grep -r x .", "cat notes.txt", "sudo grep -r x ."}, false, std::string("/srv"));
}

// git's commands that show what files hold read whole trees: the repository, or the folders
// given with --no-index.
TEST(CredentialFilesTest, GitReadsWholeTrees) {
    expectReads(
        {
            "git grep --no-index PRIVATE", "git grep -e PRIVATE", "git log -p",
            "git diff --no-index --text /root/.ssh /tmp/empty",
            "git diff --no-index /root /tmp/empty", "git -C / grep x", "git --work-tree=/root diff",
            "git reflog show -p", "git -c core.quotePath=false log -U1",
            "git log --patc",  // an abbreviation the table does not read may show changes
        },
        true, std::string("/home/ann"));
    expectReads({"git grep --no-index PRIVATE", "git diff --no-index --text ../a ../b"}, true);
    expectReads(
        {
            "git grep --no-index PRIVATE",
            "git log -p",
            "git diff --no-index a b",
            "git status",
        },
        false, std::string("/srv/app"));
    expectReads(
        {"git status", "git log --oneline", "git log --format=%H -5", "git -C /srv/app log --stat"},
        false, std::string("/home/ann"));
}

// A secret's data, not its name: any output but the table.
TEST(CredentialFilesTest, KubectlSecretsInFullAsk) {
    expectReads(
        {
            "kubectl get secrets -o yaml",
            "kubectl get secret db -o json",
            "kubectl get secret/db -ojsonpath={.data}",
            "kubectl -n prod get secrets --output=yaml",
            "kubectl get Secrets,configmaps -o yaml",
            "kubectl get secrets.v1 -o=go-template={{.data}}",
        },
        true, std::string("/srv"));
    expectReads(
        {
            "kubectl get secrets",
            "kubectl get secrets -o wide",
            "kubectl get pods -o yaml",
            "kubectl describe secret db",
        },
        false, std::string("/srv"));
}

// Each option that the program table says names a file its program reads, or a file listing
// them, is read so in every spelling the program takes: short and long, joined, after "=", and
// inside a cluster. Derived from the table, so a spelling that one check reads otherwise fails.
TEST(CredentialFilesTest, OptionsThatNameFilesAreReadInEverySpelling) {
    using Opens = OptionRule::Opens;
    const std::string key = "/root/.ssh/id_ed25519";
    const std::string plain = "/srv/plain.txt";
    std::size_t checked = 0;
    for (const auto& [program, rule] : allProgramRules())
        for (const auto& reading : rule.readings) {
            std::string lead = program;
            for (const auto& word : reading.subcommand) lead += " " + word;
            // A short option that takes no value, to stand first in a cluster.
            std::string flag;
            for (const auto& option : reading.options)
                for (const auto& name : option.names)
                    if (flag.empty() && name.size() == 2 && name[1] != '-' &&
                        option.valueOf(name) == OptionRule::Value::none &&
                        option.opens == Opens::nothing)
                        flag = name.substr(1);
            for (const auto& option : reading.options) {
                if (option.opens == Opens::nothing) continue;
                for (const auto& name : option.names) {
                    const bool isLong = name.starts_with("--");
                    const bool whole = reading.placement == OptionPlacement::wholeWords;
                    // The spellings, each with "%" where the value goes.
                    std::vector<std::string> spellings{name + " %"};
                    if (option.opens != Opens::operandLists) {
                        if (isLong) spellings.push_back(name + "=%");
                        if (!isLong && !whole) spellings.push_back(name + "%");
                    }
                    if (!isLong && !whole && !flag.empty())
                        spellings.push_back("-" + flag + name.substr(1) + " %");
                    for (const auto& spelling : spellings) {
                        auto command = [&](const std::string& value) {
                            std::string text = spelling;
                            text.replace(text.find('%'), 1, value);
                            return lead + " " + text;
                        };
                        SCOPED_TRACE(command(plain));
                        ++checked;
                        const auto names = namesReadWhenRun(ParsedCommand(command(plain)), "/srv");
                        ASSERT_TRUE(names.has_value());
                        if (option.opens != Opens::file) {
                            ASSERT_TRUE(names->unresolvable.has_value());
                            EXPECT_EQ(names->unresolvable->kind, WaitReason::Kind::namesFromInput);
                            continue;
                        }
                        EXPECT_FALSE(names->unresolvable.has_value());
                        EXPECT_TRUE(std::any_of(
                            names->names.begin(), names->names.end(), [&](const ReadName& read) {
                                return read.word.find(plain) != std::string::npos;
                            }));
                        EXPECT_TRUE(commandReadsCredentialFile(command(key), std::string("/srv")));
                        const auto computed =
                            credentialRead(ParsedCommand(command("\"$f\"")), "/srv");
                        EXPECT_TRUE(computed.has_value());
                    }
                }
            }
        }
    EXPECT_GT(checked, 50u);
}
