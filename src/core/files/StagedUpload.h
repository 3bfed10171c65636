#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "core/files/FileTransfer.h"
#include "core/files/RemoteEndpoint.h"

namespace quorvel {

// Every upload to a host: no name there ever holds a part of one. The items are copied into
// a private folder with a hidden name inside the target folder, and only once all of them
// have arrived are they moved to their names, each with one rename. A file that replaces a
// file (also through a link, which stays) takes the old file's owner and mode and is renamed
// over it; anything else that replaces an item is swapped with it, and the old item goes
// after the swap, so a folder is replaced, never merged, and is never missing. A failed or
// cut copy removes the hidden folder; where the host can't be reached for that, a later
// upload into that folder removes it once nothing changed in it for kStaleMinutes.
// Blocking, for worker threads.
class StagedUpload {
  public:
    // What an item may take the place of. None: an item that took its name meanwhile is
    // left as it is, and this one is not placed. A file: only a file (an edit's save; a
    // folder there now fails it). Anything: whatever holds the name (the user's Replace).
    enum class Replaces { none, file, anything };
    struct Item {
        std::filesystem::path file;
        // The name in the target folder.
        std::string targetName;
        Replaces replaces = Replaces::none;
        bool operator==(const Item&) const = default;
    };
    // The hidden folder of one upload: its target folder as the browser has it (empty: the
    // login folder; "~" and "~/…" as the shell reads them) and its own name there.
    struct Place {
        std::string folder;
        std::string name;
        bool operator==(const Place&) const = default;
    };
    // A failed upload, with the hidden folder it left on the host when that could not be
    // removed.
    class Failure : public FileTransfer::TransferError {
      public:
        Failure(const std::string& message, std::optional<Place> leftBehind)
            : TransferError(message), leftBehind_(std::move(leftBehind)) {}
        const std::optional<Place>& leftBehind() const { return leftBehind_; }

      private:
        std::optional<Place> leftBehind_;
    };

    static constexpr std::chrono::seconds kCommandLimit{30};
    static constexpr std::chrono::seconds kRemovalLimit{15};
    // How long a hidden folder must have stood unchanged before another upload takes it for
    // one whose copy was cut; a running copy writes into it all the time.
    static constexpr int kStaleMinutes = 10;
    static constexpr const char* kPrefix = ".quorvel-upload-";

    // ".quorvel-upload-" and random letters and digits.
    static std::string stagingName();
    // The items into place.folder, staged in place.name. Throws Failure (and CancelledError
    // before anything ran); when the token is cancelled, the copy stops and what it staged
    // is removed. Placing what arrived is not stopped by the token: it is short, and a host
    // that got every byte should get the swap too.
    static void upload(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                       const Place& place, const CancellationToken& token);
    // The place in the folder of the file at the absolute remotePath.
    static Place besideFile(const std::string& remotePath, std::string stagingName);
    // One file over the file at the absolute remotePath (an edit's save), staged at place.
    static void replaceFile(const RemoteEndpoint& endpoint, const std::filesystem::path& file,
                            const std::string& remotePath, const Place& place,
                            const CancellationToken& token);
    // Removes hidden folders of uploads that were cut, within limit and before the token's
    // end; false when the host did not confirm it.
    static bool remove(const RemoteEndpoint& endpoint, const std::vector<Place>& places,
                       const CancellationToken& token = {},
                       std::chrono::milliseconds limit = kRemovalLimit);

    // The shell's way into folder: a leading "~" stays outside the quotes so that it expands.
    static std::string changeDirectory(const std::string& folder);
    // Makes the hidden folder with groupCount folders in it, after removing stale ones, and
    // prints the target folder's absolute path followed by "x".
    static std::string prepareScript(const Place& place, std::size_t groupCount);
    // Moves each staged item (the folder of its group, its own file name) to its name, and
    // prints "taken N" for each item N whose name an item took meanwhile.
    static std::string finishScript(const Place& place, const std::vector<Item>& items,
                                    const std::vector<std::size_t>& groups);
    static std::string removalScript(const std::vector<Place>& places);
    // The copy group of each item: items whose file names are alike go in separate groups,
    // as scp puts every file of one run under its own name.
    static std::vector<std::size_t> groupsFor(const std::vector<Item>& items);
    // The name scp gives file at the other end.
    static std::string sourceName(const std::filesystem::path& file);
};

}  // namespace quorvel
