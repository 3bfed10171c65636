/*
 * Copies items into a local folder without overwriting anything. copyItems checks each item
 * against its target, copies it whole into a HiddenFolder made inside the destination folder, then
 * moveInPlace renames it to its name with a rename that refuses to replace. samePlace and contains
 * compare paths after weakly_canonical, so links and dot segments are resolved first; a path that
 * can't be resolved counts as neither the same nor inside. Every failure becomes a runtime_error
 * naming the item in curly quotes.
 */
#include "core/files/LocalCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "base/Translation.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// "/a/./b" and "/a/b" match here. Any resolution error gives false, so the item goes on to the
// name check, which then refuses the taken name.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const auto left = fs::weakly_canonical(a, error);
    if (error) return false;
    const auto right = fs::weakly_canonical(b, error);
    return !error && left == right;
}

// Whether inner lies in outer (or is it): a folder copied into itself would never end.
bool contains(const fs::path& outer, const fs::path& inner) {
    std::error_code error;
    const auto base = fs::weakly_canonical(outer, error);
    if (error) return false;
    auto current = fs::weakly_canonical(inner, error);
    if (error) return false;
    // Walks up from inner one parent at a time until it meets base. The root is its own parent,
    // which ends the walk. For outer "/x" and inner "/x/y/z" the walk tries "/x/y/z", then "/x/y",
    // then "/x", which matches.
    for (; !current.empty(); current = current.parent_path()) {
        if (current == base) return true;
        if (current == current.parent_path()) break;
    }
    return false;
}

std::string quotedName(const fs::path& item) {
    return "\u201C" + item.filename().string() + "\u201D";
}

std::runtime_error nameTaken(const fs::path& item) {
    return std::runtime_error(quotedName(item) +
                              _(" couldn\u2019t be copied because an item with the same "
                                "name already exists."));
}

// A private folder in folder, removed with whatever is left in it.
class HiddenFolder {
  public:
    explicit HiddenFolder(const fs::path& folder) {
        // mkdtemp swaps the six X's for a unique suffix and creates the folder. Because it sits
        // inside the destination folder, the final rename never crosses file systems.
        std::string pattern = (folder / ".quorvel-copy-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error(_("Could not write to ") + folder.string() + ": " +
                                     std::generic_category().message(errno));
        path_ = pattern;
    }
    // Removes the hidden folder with whatever the copy left in it, ignoring errors. After a
    // successful move, only the empty folder is left to remove.
    ~HiddenFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    HiddenFolder(const HiddenFolder&) = delete;
    HiddenFolder& operator=(const HiddenFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Moves staged to target unless something holds that name by now.
void moveInPlace(const fs::path& staged, const fs::path& target, const fs::path& item) {
    // RENAME_NOREPLACE makes the kernel answer EEXIST instead of replacing. A name taken between
    // the check in copyItems and this move is therefore kept.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST) throw nameTaken(item);
    // A file system without the no-replace rename: the check before it has to do.
    std::error_code error;
    // symlink_status counts a dangling link as a taken name. A plain rename would replace it.
    if (errno == EINVAL && !fs::exists(fs::symlink_status(target, error)) &&
        ::rename(staged.c_str(), target.c_str()) == 0)
        return;
    throw std::runtime_error(quotedName(item) + ": " + std::generic_category().message(errno));
}

}  // namespace

void LocalCopy::copyItems(const std::vector<fs::path>& items, const fs::path& folder,
                          const CancellationToken& token) {
    // The item is taken by value so that a trailing slash can be trimmed. Cancelling leaves the
    // items copied so far in place.
    for (auto item : items) {
        if (token.isCancelled()) return;
        // A folder given with a trailing slash is still copied under its own name.
        if (item.filename().empty()) item = item.parent_path();
        const auto target = folder / item.filename();
        // An item dropped on its own folder resolves to the same path as its target, so it is
        // skipped.
        if (samePlace(item, target)) continue;
        std::error_code error;
        // symlink_status makes a link to a folder count as a link: it is copied as a link and is
        // not checked for containment.
        if (fs::is_directory(fs::symlink_status(item, error)) && contains(item, folder))
            throw std::runtime_error(quotedName(item) + _(" can\u2019t be copied into itself."));
        if (fs::exists(fs::symlink_status(target, error))) throw nameTaken(item);
        // Each item gets its own hidden folder. Leaving the loop body, by reaching its end or by a
        // throw, removes the folder and any half-made copy.
        const HiddenFolder hidden(folder);
        const auto staged = hidden.path() / item.filename();
        fs::copy(item, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 error);
        if (error) throw std::runtime_error(quotedName(item) + ": " + error.message());
        // Returning here leaves the finished copy in the hidden folder, whose destructor deletes
        // it, so nothing appears under the target name.
        if (token.isCancelled()) return;
        moveInPlace(staged, target, item);
    }
}

}  // namespace quorvel
