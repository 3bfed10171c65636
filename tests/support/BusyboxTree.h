#pragma once

#include <filesystem>
#include <string>

namespace quorvel::test {

// A small machine's userland in a folder, as routers, NAS boxes and containers have it:
// busybox (static) and a link for each of its programs (ash as /bin/sh, its ls, ps, df and
// stat; no cksum), an /etc with root as its one account (home /root, shell /bin/sh), /tmp,
// and no /proc. Test servers serve it as their root. Building it needs no privileges but
// the device nodes, made only when asked (a chroot has no /dev of its own).
class BusyboxTree {
  public:
    static constexpr const char* kBusybox = "/usr/bin/busybox";

    // Whether busybox is installed here.
    static bool available();
    // Builds the tree at root (an empty or missing folder). Throws std::runtime_error.
    BusyboxTree(std::filesystem::path root, bool deviceNodes);

    const std::filesystem::path& root() const { return root_; }
    // The account's home as the host names it, and the same folder seen from here.
    static std::string home() { return "/root"; }
    std::filesystem::path outside(const std::string& hostPath) const;

  private:
    std::filesystem::path root_;
};

}  // namespace quorvel::test
