/*
 * Finds the program's installed files relative to the directory of its running executable.
 */
#include "platform/ProgramFiles.h"

namespace quorvel {

std::filesystem::path ProgramFiles::executable() {
    std::error_code error;
    // A failed read returns an empty path; the error is not reported.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path ProgramFiles::helpFile(const std::filesystem::path& executable) {
    return (executable.parent_path() / QUORVEL_INSTALLED_HELP).lexically_normal();
}

std::filesystem::path ProgramFiles::runKeeper(const std::filesystem::path& executable) {
    std::error_code error;
    const auto beside = executable.parent_path() / QUORVEL_RUN_KEEPER;
    // Failing this, the installed location is returned unchecked.
    if (std::filesystem::exists(beside, error)) return beside;
    return (executable.parent_path() / QUORVEL_INSTALLED_RUN_KEEPER).lexically_normal();
}

}  // namespace quorvel
