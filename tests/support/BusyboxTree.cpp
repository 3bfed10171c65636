/*
 * Builds, for tests, a folder laid out as a small machine's root around one busybox binary. The
 * constructor checks that busybox runs, asks it for its applet list, copies the binary to
 * bin/busybox and links every listed applet path to /bin/busybox. It then writes a one-account
 * passwd, group and shells, makes the home with an owner-only .ssh, a sticky world-writable tmp
 * and dev, and makes character device nodes only when asked. outside() maps a path as the machine
 * names it to the same place under root_.
 */
#include "support/BusyboxTree.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/ProcessRunner.h"
#include "support/SampleFiles.h"

namespace fs = std::filesystem;

namespace quorvel::test {

bool BusyboxTree::available() { return ::access(kBusybox, X_OK) == 0; }

BusyboxTree::BusyboxTree(fs::path root, bool deviceNodes) : root_(std::move(root)) {
    if (!available()) throw std::runtime_error(std::string(kBusybox) + " is not installed");
    // Each nonempty line of --list-full names an applet's install path, which is then placed under
    // root_.
    const auto applets = ProcessRunner::run(kBusybox, {"--list-full"}, CancellationToken());
    if (applets.status != 0) throw std::runtime_error("busybox --list-full failed");
    fs::create_directories(root_ / "bin");
    fs::copy_file(kBusybox, root_ / "bin/busybox", fs::copy_options::overwrite_existing);
    std::istringstream lines(applets.standardOutput);
    for (std::string applet; std::getline(lines, applet);) {
        // The POSIX checksum is missing on such hosts; so are bash and friends.
        if (applet.empty() || applet.ends_with("/cksum")) continue;
        const auto link = root_ / applet;
        fs::create_directories(link.parent_path());
        std::error_code exists;
        // The error is swallowed, so a link that already exists does not throw. The absolute
        // target only resolves to the copied binary once the tree is the root, as in a chroot or
        // sandbox.
        fs::create_symlink("/bin/busybox", link, exists);
    }
    fs::create_directories(root_ / "etc");
    // With home() as "/root" this writes "root:x:0:0:root:/root:/bin/sh".
    writeFile(root_ / "etc/passwd", "root:x:0:0:root:" + home() + ":/bin/sh\n");
    writeFile(root_ / "etc/group", "root:x:0:\n");
    writeFile(root_ / "etc/shells", "/bin/sh\n/bin/ash\n");
    fs::create_directories(outside(home()) / ".ssh");
    // owner_all replaces the mode, leaving 0700 on both the home and its .ssh.
    fs::permissions(outside(home()), fs::perms::owner_all);
    fs::permissions(outside(home()) / ".ssh", fs::perms::owner_all);
    fs::create_directories(root_ / "tmp");
    // all plus sticky_bit gives mode 1777.
    fs::permissions(root_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(root_ / "dev");
    if (!deviceNodes) return;
    struct Node {
        const char* name;
        unsigned major, minor;
    };
    for (const auto& [name, major, minor] :
         {Node{"null", 1, 3}, Node{"zero", 1, 5}, Node{"random", 1, 8}, Node{"urandom", 1, 9}}) {
        const auto path = root_ / "dev" / name;
        // EEXIST is tolerated, so building over an existing tree works. Any other failure, such as
        // lacking the privilege to make devices, throws.
        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0 && errno != EEXIST)
            throw std::runtime_error("mknod " + path.string() + ": " + std::strerror(errno));
        ::chmod(path.c_str(), 0666);
    }
}

fs::path BusyboxTree::outside(const std::string& hostPath) const {
    // relative_path drops the leading "/", so "/root" becomes root_/"root". Joining the absolute
    // path instead would replace root_ entirely.
    return root_ / fs::path(hostPath).relative_path();
}

}  // namespace quorvel::test
