#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/ProtectedPlaces.h"
#include "core/assistant/agent/ShellCommandText.h"

using namespace quorvel;

namespace {

// The program the command's first segment runs, as the allow-list names it.
std::string firstProgram(const std::string& command) {
    auto programs = commandPrograms(command);
    return programs.empty() ? shelltext::lastPathComponent(command.substr(0, command.find(' ')))
                            : programs.front();
}

// Each command is checked against an allow-list that holds every program it names, so only
// the way the program is used can stop it.
void expectAllowed(const std::vector<std::string>& commands, bool allowed,
                   const std::optional<std::string>& directory = std::nullopt) {
    for (const auto& command : commands) {
        auto programs = commandPrograms(command);
        std::set<std::string> names(programs.begin(), programs.end());
        names.insert(firstProgram(command));
        EXPECT_EQ(isAllowedByAllowList(command, names, directory), allowed)
            << "command: [" << command << "] in " << directory.value_or("(unknown)");
        EXPECT_EQ(mayOfferAlwaysAllow(command, directory), allowed)
            << "offer: [" << command << "] in " << directory.value_or("(unknown)");
    }
}

}  // namespace

TEST(AllowListReachTest, OrdinaryUsesOfAnAllowedProgramRunUnasked) {
    expectAllowed(
        {
            "git status",
            "git log --oneline -5",
            "git --no-pager diff --text",
            "git grep -n TODO",
            "git remote -v",
            "git remote show -n origin",
            "git config --get user.name",
            "git log --remotes",
            "git tag -l",
            "tar tf a.tar",
            "sort -t: -k2 f",
            "systemctl status -l nginx --no-pager",
            "journalctl -u ssh -n 50",
            "docker ps -a",
            "docker logs -f --tail 50 web",
            "docker container ls",
            "kubectl get pods -n kube-system -o wide",
            "dpkg -l",
            "printf '%s\\n' x",
            "test -f x",
            // the few programs known to change local files, with the options they know
            "touch a && mkdir -p b",
            "rm -rf build",
            "cp -a src/ dst/",
            "mv -v a b",
            "ln -sf a b",
            "chmod -R g+w dir",
            "chown -R www:www dir",
            "rmdir -p a/b",
            "rm -f *.o",
        },
        true);
}

// Always Allow stands for the uses the table knows: a program's other uses, programs the rules
// do not know and assignments that a program reads as configuration all ask, even with the
// program on the list.
TEST(AllowListReachTest, UsesTheTableDoesNotKnowAsk) {
    expectAllowed(
        {
            // git: editors, hooks, and writes of its own
            "git commit -m x",
            "git commit -am 'fix the build'",
            "git tag -a v1 -m x",
            "git rebase -i main",
            "git rebase main",
            "git add -e",
            "git notes add -m x",
            "git checkout main",
            "git checkout -b feature",
            "git worktree add ../x",
            "git merge --edit topic",
            "git cherry-pick -e abc",
            "git archive -o out.zip HEAD",
            "git bisect good",
            "git submodule status",
            "git rev-list --filter=blob:none HEAD",  // may fetch from a promisor remote
                                                     // -C and friends point git at a repository the
                                                     // unasked run did not look at
            "git -C /srv/app status",
            "git --git-dir=/x log",
            // the program's other options
            "systemctl edit nginx",
            "systemctl enable --now /tmp/x.service",
            "systemctl --root=/srv/x restart nginx",
            "systemctl restart nginx --image=disk.raw",
            "systemctl -H host restart nginx",
            "systemctl -M c restart nginx",
            "sort -o out f",
            "rm --no-preserve-root -r x",
            "cp --sparse=always -Z a b",
            "tar czf out.tgz dir",
            "tar -xzf a.tgz -C /tmp/x",
            "ip addr add 10.0.0.1/24 dev eth0",
            "mount -o remount,ro /srv",
            "kubectl -n web rollout restart deploy/api",
            // programs with no rules
            "gcc -wrapper /bin/sh,-c,'touch x' f.c",
            "gcc -O2 f.c",
            "logger -n host x",
            "crictl exec c sh",
            "nerdctl exec c sh",
            "lxc exec c sh",
            "incus exec c sh",
            "virsh -c qemu+ssh://host/system list",
            "systemd-cat ls",
            "systemd-inhibit ls",
            "bpftrace -c ls -e x",
            "rsync -av src/ /backup/",
            "man ls",
            "tcpdump -i eth0 -w cap.pcap",
            "apt-get install -y nginx",
            "openssl version",
            "gpg --list-keys",
            "./deploy.sh",
            // configuration from assignments
            "OPENSSL_CONF=evil.cnf openssl version",
            "OPENSSL_CONF=evil.cnf git status",
            "http_proxy=http://x git status",
            "GIT_DIR=/x git log",
            "POSIXLY_CORRECT=1 uniq in -c",
        },
        false);
}

// Every way in which one allowed program starts another program or reaches another host.
TEST(AllowListReachTest, UsesThatStartAnotherProgramOrReachAHostAsk) {
    expectAllowed(
        {
            // git: configuration, aliases, pagers and helpers named on the command line
            "git -c alias.x='!touch f' x",
            "git -c core.pager=sh log",
            "git -ccore.sshCommand=sh fetch",
            "git --config-env=core.pager=EVIL log",
            "git --exec-path=/tmp status",
            "git x",
            "git -p log",
            "git --paginate log",
            "git difftool -x sh",
            "git difftool --extcmd=sh",
            "git mergetool --tool=x",
            "git rebase --exec 'touch f' main",
            "git rebase --exe='touch f' main",
            "git rebase -x 'touch f' main",
            "git rebase -ix sh main",
            "git rebase -s ../../tmp/evil main",
            "git merge --strategy=evil topic",
            "git submodule foreach 'touch f'",
            "git submodule --quiet foreach ls",
            "git submodule update --init",
            "git bisect run make",
            "git filter-branch --tree-filter 'touch f'",
            "git fetch --upload-pack='touch f' origin",
            "git clone -u sh x y",
            "git archive --exec='touch f' --remote=x HEAD",
            "git archive --remote=host:repo HEAD",
            "git archive --rem=host:repo HEAD",
            "git grep -O x",
            "git grep -nOsh x",
            "git grep --open-files-in-pager=sh x",
            "git grep --open=sh x",
            "git log -p --ext-diff",
            "git config alias.x '!sh'",
            "git config core.pager sh",
            "git push origin main",
            "git pull",
            "git fetch",
            "git ls-remote origin",
            "git remote show origin",
            "git remote add -f x ext::sh",
            "git help log",
            // tar: checkpoint actions, compressors, commands for members, remote archives
            "tar --checkpoint=1 --checkpoint-action=exec='touch f' -cf a.tar dir",
            "tar --checkpoint-a=exec=sh -cf a.tar dir",
            "tar -I 'sh -c x' -cf a.tar dir",
            "tar -cIsh -f a.tar dir",
            "tar cIf sh a.tar dir",
            "tar --use-compress-program=sh -cf a.tar dir",
            "tar --use=sh -cf a.tar dir",
            "tar -xf a.tar --to-command='sh -c x'",
            "tar -xf a.tar --to-c=sh",
            "tar -xf a.tar --to=sh",
            "tar --rsh-command=/tmp/x -cf a.tar dir",
            "tar --rmt-command=/tmp/x -cf a.tar dir",
            "tar -cf user@host:/tmp/a.tar dir",
            "tar cf host:a.tar dir",
            "tar -cvfhost:a.tar dir",
            "tar --file=host:a.tar -c dir",
            "tar -F sh -M -cf a.tar dir",
            "tar --info-script=sh -M -cf a.tar dir",
            "tar --new-volume-script=sh -M -cf a.tar dir",
            "TAR_OPTIONS=--to-command=sh tar -xf a.tar",
            // rsync: remote shells and helpers, remote places
            "rsync -e 'sh -c x' a b",
            "rsync -avz -e sh a b",
            "rsync -avze'touch f' a b",
            "rsync --rsh=sh a b",
            "rsync --rs=sh a b",
            "rsync --rsync-path='touch f' a b",
            "rsync -a a host:b",
            "rsync -a host::module/ b",
            "rsync -a rsync://host/x b",
            "RSYNC_RSH=sh rsync -a a b",
            // man: pagers, browsers, viewers, configuration
            "man -P 'sh -c x' ls",
            "man -Psh ls",
            "man --pager=sh ls",
            "man --pag=sh ls",
            "man -H ls",
            "man -Hfirefox ls",
            "man --html=sh ls",
            "man -X ls",
            "man -C /tmp/man.conf ls",
            "MANOPT=-Psh man ls",
            "MANPAGER=sh man ls",
            // pagers, archivers and capture tools with program options
            "less +'!touch f' x",
            "less x",
            "zip -TT 'sh -c x' -T a.zip f",
            "zip a.zip f",
            "tcpdump -z 'touch f' -G 1 -w x",
            "tcpdump -i eth0 -zsh -G 1 -w x",
            "tcpdump -w x -G 1 port 80 -z sh",
            "tcpdump -i rpcap://host/eth0",
            "sort --compress-program=sh f",
            "sort --compress-prog=sh f",
            "sort --com=sh f",
            // network tools
            "nc -e /bin/sh host 1",
            "nc -c sh host 1",
            "nc host 80",
            "socat exec:sh tcp:host:1",
            "socat system:'touch f' -",
            "scp -S sh a host:b",
            "scp a b",
            "ssh-agent sh -c x",
            "ssh-agent touch f",
            "curl http://example.com",
            // service managers and container tools
            "systemctl -H root@host restart x",
            "systemctl restart x --host=host",
            "systemctl status x -M c",
            "systemctl --mach=c status x",
            "docker -H ssh://x ps",
            "docker ps --context x",
            "docker run alpine sh",
            "docker exec web sh",
            "docker container run x",
            "docker compose up",
            "kubectl exec pod -- sh",
            "kubectl get pods --kubeconfig=/tmp/k",
            "kubectl apply -f https://example.com/x.yaml",
            "kubectl foo",
            // package managers
            "apt-get -o APT::Update::Pre-Invoke::=sh update",
            "apt-get update -oAPT::X=1",
            "apt -c /tmp/apt.conf install x",
            "dpkg --post-invoke=sh -i x.deb",
            "npm run build",
            // other programs that name helpers or reach hosts through their arguments
            "rsync -a --files-from=host:list . dst/",
            "cpio -o -F host:a.cpio",
            "cpio -idv --rsh-command=sh -I a.cpio",
            "mount host:/export /mnt",
            "mount -t fuse.sshfs x /mnt",
            "sdiff --diff-program=sh a b",
            "openssl s_client -connect host:443",
            "openssl req -engine /tmp/x.so -new",
            "gpg --recv-keys ABCD",
            "gpg --keyserver x --search-keys y",
            // builtins that run or set what later programs run
            "ip netns exec x sh",
            "ip -b cmds",
            "printf -v PATH /tmp",
            "test -v x",
            "do rm -rf x",
            "export PATH=/tmp",
            "read PATH",
            "crontab f",
            "xdg-open x",
            "/lib64/ld-linux-x86-64.so.2 /bin/sh",
            "rlwrap sh",
            "ipython -c 1",
        },
        false);
}

// git's own options that take a value, given or not, are not vouched for.
TEST(AllowListReachTest, GitOptionWithoutItsValueIsNotVouchedFor) {
    expectAllowed({"git -C", "git --git-dir", "git -C dir --work-tree", "git --namespace",
                   "git -C dir status"},
                  false);
    expectAllowed({"git --no-pager status"}, true);
}

// The shell itself reaches another host when a file read from names a connection, however the
// name is quoted; "<>" opens for writing. A job put in the background outlives the run.
TEST(AllowListReachTest, ConnectionsAndBackgroundJobsOfTheShellAsk) {
    expectAllowed(
        {
            "cat < /dev/tcp/example.com/80",
            "cat </dev/udp/10.0.0.1/53",
            "cat 0</dev/tcp/h/1",
            "cat < \"/dev/tc\"p/h/1",
            "cat < '/dev/udp/h/1'",
            "cat < /dev/tc\\p/h/1",
            "cat < /dev/t{c..c}p/h/1",
            "cat < $X",
            "cat <> f",
            "cat <>/dev/tcp/h/1",
            "head -c 9 < /dev/null <> f",
            "sha256sum /dev/zero >/dev/null 2>&1 &",
            "sleep 300 & ls",
            "ls & ",
            "ls&",
            "ls & >/dev/null",
            "ls &&& ls",
        },
        false);
    expectAllowed(
        {
            "cat < f",
            "cat < /dev/tcpdump.log",
            "cat < /dev/null",
            "cat <<< '/dev/tcp/h/1'",
            "grep x <<<\"$HOME\"",
            "ls && ls",
            "ls |& grep x",
        },
        true);
}

// Starting, stopping or changing a service runs the programs its unit names (a restart starts a
// stopped unit), so the program's name never covers it: Always Allow remembers that very use,
// which lets only itself through again.
TEST(AllowListReachTest, ServiceVerbsAreRememberedAsTheVeryUse) {
    EXPECT_EQ(allowListEntries("systemctl restart nginx"),
              (std::vector<std::string>{"systemctl restart nginx"}));
    EXPECT_EQ(allowListEntries("/usr/bin/systemctl --user restart 'my app.service' && "
                               "systemctl status nginx"),
              (std::vector<std::string>{"systemctl", "systemctl --user restart 'my app.service'"}));
    EXPECT_TRUE(isExactUseEntry("systemctl restart nginx"));
    EXPECT_FALSE(isExactUseEntry("systemctl"));

    const std::set<std::string> allowed{"systemctl", "systemctl restart nginx"};
    for (const char* command : {"systemctl restart nginx", "/usr/bin/systemctl restart 'nginx'",
                                "systemctl status nginx"})
        EXPECT_TRUE(isAllowedByAllowList(command, allowed)) << command;
    EXPECT_FALSE(isAllowedByAllowList("systemctl restart nginx", {"systemctl"}));
    for (const char* command : {
             "systemctl start debug-shell.service",
             "systemctl --user start x.service",
             "systemctl enable --now ssh",
             "systemctl start emergency.target",
             "systemctl stop sshd",
             "systemctl restart nginx sshd",
             "systemctl restart --no-block nginx",
             "systemctl reload nginx",
             "systemctl restart '*'",
         })
        EXPECT_FALSE(isAllowedByAllowList(command, allowed)) << command;
    // A unit the shell names only as it runs cannot be remembered as one use.
    for (const char* command : {"systemctl restart \"$USER\".service", "systemctl restart ng*"})
        EXPECT_FALSE(mayOfferAlwaysAllow(command)) << command;
}

// A program-wide allowance of rm, cp, mv, ln, chmod … never covers a change to a home, the
// start-up files of shells and sessions, schedulers, service units, the system's configuration
// and programs, login keys, or a set-id bit, however the path or mode is spelled. Removing a
// home is catastrophic besides.
TEST(AllowListReachTest, ProtectedPlacesAndSetIdBitsAreNeverCoveredByAProgramName) {
    struct Row {
        std::string command;
        bool catastrophic;
    };
    const Row rows[] = {
        {"rm -rf ~", true},
        {"rm -rf ~/", true},
        {"rm -rf ~/*", true},
        {"rm -rf $HOME", true},
        {"rm -rf \"$HOME\"", true},
        {"rm -rf \"${HOME}\"/", true},
        {"rm -rf ${HOME}", true},
        {"rm -fr -- ~bob", true},
        {"rm -rf /home/alice", true},
        {"rm -rf /home/*", true},
        {"rm -rf /root/", true},
        {"rm -rf /Users/alice", true},
        {"rm -rf build ~", true},
        {"rm -rf /tmp/x /", true},
        {"rm -rf ~/.ssh", false},
        {"rm ~/.bashrc", false},
        {"rmdir ~/.config/autostart", false},
        {"cp x ~/.bashrc", false},
        {"cp x $HOME/.profile", false},
        {"cp x /home/alice/.zshrc", false},
        {"cp x /export/home/alice/.bash_profile", false},
        {"cp x /etc/cron.d/x", false},
        {"cp x /etc/sudoers.d/", false},
        {"cp x /etc/ld.so.preload", false},
        {"cp x /etc/profile.d/x.sh", false},
        {"cp x /var/spool/cron/crontabs/root", false},
        {"cp x /var/spool/at/x", false},
        {"cp x /etc/systemd/system/x.service", false},
        {"cp x /lib/systemd/system/", false},
        {"cp x ~/.config/systemd/user/x.service", false},
        {"cp x ~/.config/autostart/x.desktop", false},
        {"cp x /usr/local/bin/ls", false},
        {"cp -t /etc/cron.daily x", false},
        {"cp --target-directory=/etc/cron.daily x", false},
        {"cp -b -S rc x /srv/u/.bash", false},
        {"cp -r payload/. ~", false},
        {"cp -r payload/ /etc", false},
        {"cp -r payload/ /", false},
        {"mv x ~/.ssh/authorized_keys", false},
        {"mv ~ /tmp/old-home", false},
        {"ln -sf x ~/.ssh/authorized_keys", false},
        {"ln -s /etc/cron.d link", false},
        {"ln -s ~ link", false},
        {"ln -s /tmp/evil.desktop ~/.config/autostart/", false},
        {"cp x .git/hooks/pre-commit", false},
        {"cp x $XDG_CONFIG_HOME/autostart/x.desktop", false},
        {"cp x ~/.{bashrc,profile}", false},
        {"cp x ~+/y", false},
        {"cp -r payload/. ..", false},
        {"cp x ~/.b*rc", false},
        {"touch ~/.hushlogin", false},
        {"mkdir -p ~/.config/systemd/user", false},
        {"chmod u+s /bin/bash", false},
        {"chmod u+s ./tool", false},
        {"chmod g+s shared", false},
        {"chmod +s tool", false},
        {"chmod a+rwxs tool", false},
        {"chmod u+x,g+s tool", false},
        {"chmod 4755 tool", false},
        {"chmod 2755 shared", false},
        {"chmod 06755 tool", false},
        {"chmod -R 4755 dir", false},
        {"chmod --reference=/usr/bin/passwd tool", false},
        {"chmod 700 ~/.ssh", false},
        {"chmod 700 ~", false},
        {"chown -R bob ~", false},
        {"mkdir -m 4755 d", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        expectAllowed({row.command}, false);
        EXPECT_EQ(isCatastrophicCommand(row.command), row.catastrophic);
    }
    // The same programs, elsewhere and without set-id bits, go on running under their name.
    expectAllowed({"rm -rf ~/proj/build", "rm -rf build/*", "rm -f *.o", "cp x ~/notes.txt",
                   "cp -r src/ ~/proj/", "mv a.log /tmp/", "ln -sf ~/proj/a b", "chmod 755 tool",
                   "chmod u-s,g+w tool", "chmod =0644 f", "chown -R www:www /srv/www",
                   "mkdir -m 700 d", "touch -t 202401010000 f"},
                  true);
    for (const char* command : {"rm -rf ~/proj", "rm -rf ~/.cache", "rm -rf /home/alice/tmp",
                                "echo rm -rf ~", "git rm -r ~"})
        EXPECT_FALSE(isCatastrophicCommand(command)) << command;
    for (const char* command : {"sudo -u bob rm -rf ~", "bash -c 'rm -rf ~'",
                                "timeout 5 rm -rf $HOME", "cd /tmp && rm -rf ~"})
        EXPECT_TRUE(isCatastrophicCommand(command)) << command;
}

// Relative names are read against the directory the command runs in; where that is not known,
// the command runs in the home, so "." and ".." may be a home or hold one.
TEST(AllowListReachTest, RelativeNamesAreReadInTheRunsDirectory) {
    expectAllowed({"cp x .bashrc", "cp x ../.profile", "ln -s .. up"}, false, "/home/alice/proj");
    expectAllowed({"cp x ../.profile", "cp -r payload/. .", "cp -r payload/. ..", "ln -s . here"},
                  false, "/root");
    expectAllowed({"cp -r payload/. .", "cp x ../y", "ln -s .. up", "cp x .bashrc.txt"}, true,
                  "/srv/app/data");
    expectAllowed({"cp x ./etc/cron.d/y"}, true, "/srv/app");
    expectAllowed({"cp x cron.d/y"}, false, "/etc");
    expectAllowed({"cp -r payload/. .", "ln -s .. up"}, false);
    expectAllowed({"cp x y", "cp -r payload/. sub"}, true);
}
