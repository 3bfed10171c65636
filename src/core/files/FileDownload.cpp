/*
 * Downloads host entries with one scp run into a hidden staging folder made inside the
 * destination, then renames each copied item onto a free name so nothing already there is
 * replaced. The staging folder's destructor removes whatever stayed behind, also when scp throws
 * or the copy is cancelled. runAsync runs the same blocking work on a background task.
 */
#include "core/files/FileDownload.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/files/FileTransfer.h"
#include "core/terminal/LocalSystem.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// Upper bound on "name (N)" tries; past it the item stays staged and is removed with the staging
// folder.
constexpr int kMostNameAttempts = 1000;

// Trailing slashes go first: "/a/b/" gives "b", and "/" gives an empty name, which run skips.
std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Deletes the private folder scp wrote into, whatever the way out.
class StagingFolder {
  public:
    explicit StagingFolder(const fs::path& parent) {
        std::string pattern = (parent / ".quorvel-download-XXXXXX").string();
        // mkdtemp fills in the X's in place and makes the folder with owner-only access; being
        // inside the destination lets the later rename move items without copying.
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(),
                                    "Could not write to " + parent.string());
        path_ = pattern;
    }
    ~StagingFolder() {
        std::error_code ignored;
        // Errors are ignored so the destructor never throws while unwinding.
        fs::remove_all(path_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Moves staged to the first free name in folder; a name that appears meanwhile is never
// replaced.
std::optional<fs::path> moveToFreeName(const fs::path& staged, const fs::path& folder,
                                       const std::string& name) {
    for (int attempt = 1; attempt <= kMostNameAttempts; ++attempt) {
        const auto target = FileDownload::freeName(folder, name, attempt);
        // RENAME_NOREPLACE makes check and move one step: an existing target fails with EEXIST and
        // the next name is tried; any other error gives up on this item.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> FileDownload::downloadsFolder() {
    if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        special && *special && fs::path(special).is_absolute()) {
        std::error_code error;
        if (fs::is_directory(special, error)) return fs::path(special);
    }
    const auto home = LocalSystem::homeDirectory();
    if (home.empty() || !fs::path(home).is_absolute()) return std::nullopt;
    const auto folder = fs::path(home) / "Downloads";
    std::error_code error;
    // A failed creation is not an error by itself, since the folder may already exist; the check
    // below settles it.
    fs::create_directory(folder, error);
    if (fs::is_directory(folder, error)) return folder;
    return std::nullopt;
}

// scp takes a remote source as a pattern; the listed name is meant literally.
std::string FileDownload::escapeRemotePath(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        // Example: "a*b[1]" becomes "a\*b\[1]".
        if (c == '*' || c == '?' || c == '[' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> FileDownload::arguments(const Request& request, const fs::path& folder) {
    std::vector<std::string> arguments{"-q", "-r"};
    arguments.insert(arguments.end(), request.extraSSHArguments.begin(),
                     request.extraSSHArguments.end());
    // Port 22 is scp's default, so -P is added only for other ports, e.g. "-P", "2222".
    if (request.port != 22) {
        arguments.push_back("-P");
        arguments.push_back(std::to_string(request.port));
    }
    for (const auto& source : request.sources)
        arguments.push_back(
            FileTransfer::remoteOperand(request.user, request.host, escapeRemotePath(source)));
    arguments.push_back(folder.string());
    return arguments;
}

fs::path FileDownload::freeName(const fs::path& folder, const std::string& name, int attempt) {
    if (attempt <= 1) return folder / name;
    const fs::path plain(name);
    // Example: "report.tar.gz" at attempt 3 gives "report.tar (3).gz".
    auto stem = plain.stem().string();
    auto extension = plain.extension().string();
    if (stem.empty()) {
        stem = name;
        extension.clear();
    }
    return folder / (stem + " (" + std::to_string(attempt) + ")" + extension);
}

std::vector<fs::path> FileDownload::run(const Request& request, const CancellationToken& token) {
    StagingFolder staging(request.destinationFolder);
    FileTransfer::run(arguments(request, staging.path()), token);
    // A cancelled copy reports nothing written; what scp left is removed with the staging folder
    // on return.
    if (token.isCancelled()) return {};
    std::vector<fs::path> written;
    for (const auto& source : request.sources) {
        const auto name = lastComponent(source);
        const auto staged = staging.path() / name;
        std::error_code error;
        // symlink_status keeps a copied link whose target is missing; sources scp wrote nothing
        // for are skipped.
        if (name.empty() || name == "." || name == ".." ||
            !fs::exists(fs::symlink_status(staged, error)))
            continue;
        if (auto target = moveToFreeName(staged, request.destinationFolder, name))
            written.push_back(*target);
    }
    return written;
}

Task FileDownload::runAsync(Request request, std::function<void(std::vector<fs::path>)> onDone,
                            std::function<void(std::exception_ptr)> onError) {
    return runInBackground<std::vector<fs::path>>(
        [request = std::move(request)](const CancellationToken& token) {
            return run(request, token);
        },
        std::move(onDone), std::move(onError));
}

}  // namespace quorvel
