#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assistant/agent/CredentialFiles.h"

using namespace quorvel;

namespace {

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
            "grep -r x *",
            "grep -r TODO ~/project",
            "tar czf out.tgz src",
            "kubectl config view",
            "gpg --export -a ann",
        },
        false);
    // In a folder of keys, a bare name is a key.
    expectReads({"cat github", "grep x *"}, true, std::string("/home/ann/.ssh"));
    expectReads({"grep -r x ."}, true, std::string("/home/ann"));
    expectReads({"cat known_hosts", "ls", "pwd"}, false, std::string("/home/ann/.ssh"));
}
