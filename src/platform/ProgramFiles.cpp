#include "platform/ProgramFiles.h"

namespace quorvel {

std::filesystem::path ProgramFiles::executable() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path ProgramFiles::helpFile(const std::filesystem::path& executable) {
    return (executable.parent_path() / QUORVEL_INSTALLED_HELP).lexically_normal();
}

}  // namespace quorvel
