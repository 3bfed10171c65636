#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadOnlyCommandRows.h"
#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/assistant/agent/UnaskedRun.h"

using quorvel::isReadOnlyCommand;

namespace {

void expectAll(const std::vector<std::string>& commands, bool readOnly) {
    for (const auto& command : commands)
        EXPECT_EQ(isReadOnlyCommand(command), readOnly) << "command: [" << command << "]";
}

}  // namespace

TEST(ReadOnlyCommandTest, InspectingCommandsRunFreely) {
    expectAll(quorvel::test::readOnlyCommandRows(), true);
}

TEST(ReadOnlyCommandTest, CommandsThatWriteRunOrFailTheRulesAsk) {
    expectAll(
        {
            "",
            "   ",
            "LS",
            "FOO=1",
            "--x=1 ls",
            "cat a && rm b",
            "echo $(whoami)",
            "echo `id`",
            "echo ${HOME}",
            "exec ls",
            "Eval x",
            "echo exec x",
            "ls\npwd",
            "ls > out.txt",
            "echo hi >",
            "ls 2>&1",
            "sed '/^#/d;/^$/d' f",  // the ";" inside the quotes still splits the command
            "sed -E 's|^/usr|~|' f",
            "sed -i s/a/b/ f",
            "perl -i.bak -pe x f",
            "find . -name x -delete",
            "sort -o out f",
            "sort --output=out f",
            "sysctl -w a=1",
            "sysctl a=1",
            "git",
            "git push",
            "git -C dir status",
            "systemctl restart nginx",
            "mount /dev/sdb1 /mnt",
            "sudo ls",
        },
        false);
}

// Each group names the way in which a command that the table of programs lets through still
// writes, changes the system or runs something.
TEST(ReadOnlyCommandTest, WritesAndProgramRunsHiddenBehindReadOnlyProgramsAsk) {
    expectAll(
        {
            // process substitution and redirections that are not exactly /dev/null
            "cat <(rm -rf ~)",
            "diff >(tee x) f",
            "ls > /dev/nullfile",
            "ls >/dev/null.txt",
            "ls >&out",
            "ls >| out",
            "cat <> f",
            // wrappers that run another program
            "env rm -rf x",
            "env -S 'rm x'",
            "env -C / ls",
            "FOO=1 env ls",
            "command ls",
            "builtin echo",
            "nice ls",
            "nohup ls",
            "timeout 5 ls",
            "time ls",
            "stdbuf -oL ls",
            "ls | xargs rm",
            "doas ls",
            "sh -c ls",
            "bash script.sh",
            // interpreters
            "awk 'BEGIN { system(\"rm -rf x\") }'",
            "awk '{ print > \"out\" }' f",
            "awk '{ print | \"sh\" }' f",
            "awk -f prog.awk f",
            "awk --file=prog.awk f",
            "awk 'BEGIN { f = \"system\"; @f(\"id\") }'",
            "awk -l ext '{print}' f",
            "awk -o out '{print}' f",
            "perl -ne print f",
            "perl -e 'unlink \"x\"'",
            "python3 -c 'print(1)'",
            "ruby -e 1",
            "node -e 1",
            // sed scripts that write or run, and in-place forms getopt also accepts
            "sed 'w out' f",
            "sed -n '1,5w out' f",
            "sed 's/a/b/w out' f",
            "sed 's/a/b/gw out' f",
            "sed 's/x/date/e' f",
            "sed '1e rm -rf ~' f",
            "sed 'W out' f",
            "sed -n 'p;w out' f",
            "sed -e p -e 'w out' f",
            "sed --expression='w out' f",
            "sed -f script.sed f",
            "sed --file=script.sed f",
            "sed --in-place s/a/b/ f",
            "sed -ni p f",
            "sed -n -e p -i f",
            "sed \"$SCRIPT\" f",
            "sed 's/[/]/x/w out' f",
            "sed -n 'b end w out' f",  // a label ends at the blank
            "sed ':a w out' f",
            "sed 'T x w out' f",
            "sed 'v 4.2 w out' f",
            // find actions that write or run
            "find . -fprint0 out",
            "find . -fprintf out %p",
            "find . -fls out",
            "find . -exec rm {} ;",
            "find . -okdir rm {} ;",
            // git options and subcommands that write or run
            "git config user.name x",
            "git config --unset user.name",
            "git config --get-regexp x --add y z",
            "git config -e",
            "git -c core.pager=sh log",
            "git log --output=out",
            "git diff --output out",
            "git show --outp=out",
            "git log -p --ext-diff",
            "git grep -O x",
            "git branch new",
            "git branch -d old",
            "git branch -m a b",
            "git branch -l new",  // creates "new" with an older git
            "git branch --set-upstream-to=origin/x",
            "git tag v1",
            "git remote add x url",
            "git remote remove origin",
            "git remote set-url origin y",
            // read-only programs used to change state
            "date 010112002030",
            "date -s '2030-01-01'",
            "date --set=tomorrow",
            "hostname newname",
            "hostname -F /etc/hostname",
            "hostname -b x",
            "dmesg -c",
            "dmesg -C",
            "dmesg --clear",
            "dmesg -D",
            "dmesg -E",
            "dmesg -n 1",
            "dmesg -Tc",
            "ifconfig eth0 up",
            "ifconfig eth0 down",
            "ifconfig eth0 10.0.0.1 netmask 255.0.0.0",
            "ifconfig eth0 -arp",
            "route add default gw 10.0.0.1",
            "route del default",
            "route -n flush",
            "route -f",
            "arp -d 10.0.0.1",
            "arp -s 10.0.0.1 aa:bb:cc:dd:ee:ff",
            "arp -f ethers",
            "ip addr add 10.0.0.1/24 dev eth0",
            "ip a a 10.0.0.1/24 dev eth0",
            "ip link set eth0 down",
            "ip route flush table main",
            "ip route del default",
            "ip neigh replace 10.0.0.1 lladdr aa:bb:cc:dd:ee:ff dev eth0",
            "ip -batch cmds",
            "ip -b cmds",
            "ip netns exec x rm -rf y",
            "ss -K dst 10.0.0.1",
            "ss --kill",
            "ss -tK",
            "ss -D dump",
            "sysctl -p",
            "sysctl --system",
            "sysctl -nw kernel.x",
            "uniq in out",
            "uniq -c in out",
            "uniq -f 1 in out",
            "xxd -r dump bin",
            "xxd -revert dump",
            "xxd in out",
            "sort -no out f",
            "sort -ro out f",
            "sort --compress-program=sh f",
            "journalctl --vacuum-size=1G",
            "journalctl --vacuum-time=1d",
            "journalctl -u x --rotate",
            "journalctl -u x --flush",
            "journalctl -u x --rot",
            "journalctl -u x --cursor-file=f",
            "kubectl config set-context x",
            "kubectl config use-context x",
            "kubectl config delete-context x",
            "file -C -m magic",
            // quoting, tabs and expansions that would hide an argument from a blank split
            "find . \"-delete\"",
            "find . -\\delete",
            "find . -name x\t-delete",
            "sed \"-i\" s/a/b/ f",
            "X=1\\ ls find . -delete",
            "find . -name$IFS-delete",
            "find . $PS4-delete",
            "sed -{i,n} s/a/b/ f",
            "sort -{o,x} out f",
            "sed -n 1p *",
            "uniq *.txt",
            "find * -name x",
            "LD_PRELOAD=/tmp/x.so ls",
            "PATH=/tmp ls",
            "GIT_EXTERNAL_DIFF=sh git diff",
            "ls 'open",
            "(ls)",
            "{ ls; }",
            "ls $'\\x2d'",
        },
        false);
}

// Words that the shell fills in only when it runs the line, and names it looks up elsewhere,
// can turn a command the rules passed into one that writes or runs something.
TEST(ReadOnlyCommandTest, ValuesAndProgramsTheShellSuppliesLaterAsk) {
    expectAll(
        {
            // $_ is the last word of the command before: find . -delete
            "ls -delete; find . \"$_\"",
            "find . \"$_\"",  // after the runner's "cd -- dir", $_ is the directory given
            "echo -i >/dev/null; sed \"$_\" s/a/b/ f",
            "find $PWD -name x",
            // subscripts that bash evaluates, command substitutions included
            "test -v 'a[$''(touch x)]'",
            "echo '$''(touch x)' >/dev/null; test -v \"a[$_]\"",
            "test -R x",
            "printf -v PATH %s /tmp",
            "printf -vPATH /tmp; ls",
            "printf \"$_\" x",
            "echo $[x=1]",
            "echo -delete >/dev/null; find . $=_",  // a login shell may be zsh
            "sed ~+ f",                             // the working directory /x/e runs e
            "sed s=~+/=x= f",  // in /srv/a=b=w: s=/srv/a=b=w/=x= writes the file /=x=
                               // the shell is handed the text only up to a NUL
            std::string("find . -delete") + '\0' + "x",
            "ls\r; pwd",
            // a program by path outside the system's program directories is not the one named
            "./ls",
            "../bin/ls",
            "/tmp/ls -la",
            "~/ls",
            "/usr/bin/../../tmp/ls",
            // variables that choose configuration files, libraries or programs to run
            "GREP=touch zgrep /tmp/x f",
            "HOME=/tmp/x git status",
            "XDG_CONFIG_HOME=/tmp git log",
            "GCONV_PATH=/tmp ls",
            "KUBE_EDITOR=x kubectl get po",
            "DOCKER_HOST=ssh://x docker ps",
            "APT_CONFIG=/tmp/x apt list",
            "SSH_ASKPASS=x git remote show origin",
            "GLIBC_TUNABLES=glibc.malloc.check=3 ls",
            // APT writes its cache files where these point
            "apt list -o Dir::Cache::pkgcache=/etc/x",
            "apt-cache policy -p /etc/x",
            "apt-cache show --src-cache=/etc/x x",
            "apt show -c /tmp/apt.conf x",
            "apt-cache policy -qo Dir::Cache=/x",
        },
        false);
}

// The shell itself reaches another host when a file read from names a connection, however the
// name is quoted, and "<>" opens for writing; output may only go to /dev/null or a descriptor.
// A job put in the background outlives the run that started it.
TEST(ReadOnlyCommandTest, ConnectionsOfTheShellAndBackgroundJobsAsk) {
    expectAll(
        {
            "cat < /dev/tcp/example.com/80",
            "cat </dev/udp/10.0.0.1/53",
            "cat 0</dev/tcp/h/1",
            "cat < \"/dev/tc\"p/h/1",
            "cat < '/dev/udp/h/1'",
            "cat < /dev/tc\\p/h/1",
            "cat < /dev/t{c..c}p/h/1",
            "cat < /dev/tc?/h/1",
            "cat < $X",
            "cat <> f",
            "wc -c <>/dev/null",
            "ls > \"/dev/tc\"p/h/1",
            "ls >/dev/tc\\p/h/1",
            "ls 2> '/dev/null'",
            "ls >& /dev/tcp/h/1",
            "sha256sum /dev/zero >/dev/null 2>&1 &",
            "sleep 300 & ls",
            "ls & ",
            "ls&",
            "ls & >/dev/null",
            "ls & wait",
        },
        false);
    expectAll(
        {
            "cat < f",
            "cat < /dev/tcpdump.log",
            "cat < /dev/null",
            "cat <<< '/dev/tcp/h/1'",
            "ls && ls",
            "ls >/dev/null 2>/dev/null",
        },
        true);
}

// Options that send the program to another host or machine are read wherever the program's own
// parser reads them: after the subcommand and operands too, abbreviated or joined, until "--".
TEST(ReadOnlyCommandTest, CommandsThatReachAnotherHostAsk) {
    expectAll(
        {
            "systemctl status -H user@host",
            "systemctl status nginx --host=user@host",
            "systemctl status nginx --host user@host",
            "systemctl status nginx --ho=x",
            "systemctl is-active nginx -Hx",
            "systemctl status -aH x nginx",
            "systemctl status -M container nginx",
            "systemctl status --machine=c",
            "systemctl show --mach c x",
            "systemctl -H host status",
            "journalctl -u x -H host",
            "journalctl -u ssh --machine=c",
            "journalctl -n 5 -M c",
            "git remote show origin",
            "git remote -v show origin",
            "kubectl get pods --kubeconfig=/tmp/k",
            "kubectl get pods --kubeconfig /tmp/k",
            "kubectl logs x --server=https://example.com",
            "kubectl get pods -s https://example.com",
            "kubectl describe pod x --context=other",
            "kubectl get pods --token=x",
            "docker ps -H ssh://x",
            "docker ps --host=ssh://x",
            "docker logs web --context remote",
            "docker inspect x -H tcp://h:2375",
            "docker ps -aH ssh://x",
            "docker images --config /tmp/d",
        },
        false);
}

// A host name is looked up on a name server, another host: the forms that name hosts, or show
// the hosts they list by name, ask; their twins that show numbers run.
TEST(ReadOnlyCommandTest, NameLookUpsAskAndTheirNumericTwinsRun) {
    expectAll(
        {
            "lspci -q",
            "lspci -nq",
            "lspci -vq -s 00:02.0",
            "arp",
            "arp -a",
            "arp -ane FILE",
            "arp -n host.example",
            "arp -n -a 10.0.0.1x",
            "route",
            "route -e",
            "netstat -t",
            "netstat -tl --numeric-ports",
            "netstat -r",
            "netstat -g",
            "ss -F FILE",
            "ss --filter=f",
            "ss -4op FILE",
            "ss -r",
            "ss -tn dst example.com",
            "ss -tn 'dst example.com'",
            "ss -tn '( dport = :22 or src beef )'",
            "ss -tn dst '[db]:22'",
            "ip -r route",
            "ip -resolve neigh",
            "hostname -f",
            "hostname --fqdn",
            "hostname -d",
            "hostname -i",
            "hostname -A",
            "hostname -a",
            "hostname -y",
        },
        false);
    expectAll(
        {
            "lspci",
            "lspci -nn -k",
            "arp -n",
            "arp -an",
            "arp -ne 10.0.0.1",
            "route -n",
            "route --numeric -e",
            "netstat -tn",
            "netstat -tl --numeric-hosts",
            "netstat -rn",
            "netstat -s",
            "netstat -i",
            "ss -4opn",
            "ss -tn dst 10.0.0.1",
            "ss -tln 'sport = :22'",
            "ss -tn '( dport = :ssh or sport = :22 )'",
            "ss -tn dst '[::1]:22' and src 10.0.0.0/8",
            "ss -tn dst fe80::1",
            "ss -t state established dev eth0",
            "ss -x src '*'",
            "ip route",
            "hostname",
            "hostname -s",
            "hostname -I",
        },
        true);
}

// Which program a command runs is read once, as the shell reads it, quotes and escapes in the
// program's name too: the classifier, the allow-list, the sheet's Always Allow names and the
// unasked run's git prelude all see git in these spellings.
TEST(ReadOnlyCommandTest, QuotedAndEscapedProgramNamesAreReadAsTheShellReadsThem) {
    using quorvel::allowListEntries;
    using quorvel::commandPrograms;
    using quorvel::isAllowedByAllowList;
    for (const std::string command :
         {"g\"i\"t status", "g''it diff", "gi\\t log -p", "/usr/bin/g\\it show",
          "A=x\\ ls g\\it status", "\\git status", "'git' -P diff", "/usr/bin/\"git\" status",
          "LANG=C g\"it\" log --oneline | h\\ead -3"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(isReadOnlyCommand(command));
        EXPECT_TRUE(isAllowedByAllowList(command, {"git", "head"}));
        const auto programs = commandPrograms(command);
        EXPECT_EQ(programs.front(), "git");
        EXPECT_EQ(allowListEntries(command).front(), "git");
        const auto script = quorvel::UnaskedRun::script(command);
        ASSERT_TRUE(script);
        EXPECT_TRUE(script->ends_with(command));
        EXPECT_NE(script->find("core.fsmonitor"), std::string::npos);
    }
    // The name the shell does not read as git is not git to any rule either.
    for (const std::string command : {"./git status", "\"gi t\" status", "git\\ status"}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(isReadOnlyCommand(command));
        EXPECT_TRUE(allowListEntries(command).empty());
    }
}
