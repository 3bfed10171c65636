#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "core/files/FileTransfer.h"
#include "core/files/RemoteEndpoint.h"

namespace quorvel {

// The time limits of an upload's steps on the host (StagedUpload).
struct UploadLimits {
    // Each step on the host that is not a copy: making the hidden folder, placing, asking how
    // a placing ended.
    std::chrono::milliseconds step = std::chrono::seconds(60);
    // Removing what a failed upload left.
    std::chrono::milliseconds removal = std::chrono::seconds(15);
};

// Every upload to a host: no name there ever holds a part of one. The items are copied into
// a private folder with a hidden name inside the target folder, and only once all of them
// have arrived are they moved to their names, each with one rename. A file that replaces a
// file (also through a link, which stays) takes the old file's owner and mode and is renamed
// over it; anything else that replaces an item is swapped with it, and the old item goes
// only once the new one stands in its place, so a folder is replaced, never merged, and is
// never missing. A failed or cut copy removes the hidden folder (the upload itself does, and
// nothing else while it runs); where the host can't be reached for that, a later upload into
// that folder removes it once nothing changed in it for kStaleMinutes. A host step that runs
// out of time is ended on the host before anything is said about what it left.
// Blocking, for worker threads.
class StagedUpload {
  public:
    // What an item may take the place of. None: an item that took its name meanwhile is
    // left as it is, and this one is not placed. A file: only a file (an edit's save; a
    // folder there now fails it). Anything: what holds the name (the user's Replace), as far
    // as Item::standing asks.
    enum class Replaces { none, file, anything };
    struct Item {
        std::filesystem::path file;
        // The name in the target folder.
        std::string targetName;
        Replaces replaces = Replaces::none;
        // Replacing anything: what must still stand under the name when the item is placed,
        // as the host told it when the user chose to replace it (UploadCollisions: "file", or
        // "folder:" and the folder's number); otherwise that item stays and this one is not
        // placed. Empty: whatever stands there.
        std::string standing = {};
        bool operator==(const Item&) const = default;
    };
    // The hidden folder of one upload: its target folder as the browser has it (empty: the
    // login folder; "~" and "~/…" as the shell reads them) and its own name there.
    struct Place {
        std::string folder;
        std::string name;
        bool operator==(const Place&) const = default;
    };
    // A failed upload: the cause and what it left on the host, each a sentence, and the
    // hidden folder it left there when that could not be removed. Undecided: the last step
    // was under way when the connection went or the time ran out; the host finishes it by
    // itself, and only settle() can tell how.
    class Failure : public FileTransfer::TransferError {
      public:
        Failure(std::string cause, std::string outcome, std::optional<Place> leftBehind,
                bool undecided = false);
        const std::string& cause() const { return cause_; }
        const std::string& outcome() const { return outcome_; }
        const std::optional<Place>& leftBehind() const { return leftBehind_; }
        bool undecided() const { return undecided_; }

      private:
        std::string cause_;
        std::string outcome_;
        std::optional<Place> leftBehind_;
        bool undecided_;
    };

    // The steps of an upload, in order: the hidden folder is made, the items are copied into
    // it, and they are moved to their names.
    enum class Step { preparing, copying, placing };

    // How an upload that its owner stopped ended: its answer never arrives then. Shared by
    // the worker, which reports, and the owner on the main thread, which listens.
    class Progress {
      public:
        // Absent: the items arrived.
        using End = std::optional<Failure>;
        // onStep runs on the worker thread as each step begins.
        explicit Progress(std::function<void(Step)> onStep = {}) : onStep_(std::move(onStep)) {}

        // Worker: false when the owner stopped the upload before it began; then it must not.
        bool begin();
        void step(Step step);
        // The step under way (or where it ended); absent before the upload began.
        std::optional<Step> reached();
        // Worker: how it ended; the listener, if any, hears it on the main thread.
        void end(End end);
        // Owner, main thread: end runs there once the upload ended (at once when it ended, or
        // never began: then nothing of it reached the host).
        void whenEnded(std::function<void(const End&)> listener);

      private:
        std::mutex lock_;
        std::function<void(Step)> onStep_;
        bool begun_ = false;
        bool stopped_ = false;
        std::optional<Step> reached_;
        std::optional<End> end_;
        std::function<void(const End&)> listener_;
    };

    using Limits = UploadLimits;

    // How long a hidden folder must have stood unchanged before another upload takes it for
    // one whose copy was cut; a running copy writes into it all the time.
    static constexpr int kStaleMinutes = 10;
    static constexpr const char* kPrefix = ".quorvel-upload-";

    // ".quorvel-upload-" and kStagingLetters random letters and digits.
    static std::string stagingName();
    // Whether name is one that the program gives what it stages on a host: a hidden folder of
    // stagingName()'s form, that folder renamed on its way out ("-gone"), or a file on its way
    // over another ("-file"). A name the user gave that merely starts alike is not one.
    static bool isStagingName(std::string_view name);
    static constexpr std::size_t kStagingLetters = 12;
    // The items into place.folder, staged in place.name. Throws Failure (and CancelledError
    // before anything ran); when the token is cancelled, the copy stops and what it staged
    // is removed. Placing what arrived is not stopped by the token, nor by a lost connection:
    // it is short, and a host that got every byte should get the swap too.
    static void upload(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                       const Place& place, const CancellationToken& token,
                       const std::shared_ptr<Progress>& progress = {}, Limits limits = {});
    // After an undecided Failure: asks the host how the placing ended, waiting a while for
    // one that still runs. Returns when the items arrived; throws Failure, undecided again
    // when the host can't be asked or has not finished.
    static void settle(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                       const Place& place, const CancellationToken& token, Limits limits = {});
    // settle, again after each pause while the answer is undecided, until the host tells or
    // giveUp has passed (then the last undecided Failure is thrown). Throws CancelledError
    // when the token ends first.
    static void settleWhenReachable(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                                    const Place& place, const CancellationToken& token,
                                    std::chrono::milliseconds pause,
                                    std::chrono::milliseconds giveUp, Limits limits = {});
    // The place in the folder of the file at the absolute remotePath.
    static Place besideFile(const std::string& remotePath, std::string stagingName);
    // The item that puts file over the file at the absolute remotePath (an edit's save).
    static Item fileOver(const std::filesystem::path& file, const std::string& remotePath);
    // Removes hidden folders of uploads that were cut, within limit and before the token's
    // end; false when the host did not confirm it. A folder whose placing runs, or that keeps
    // an old item the placing could not put back, is left to it.
    static bool remove(const RemoteEndpoint& endpoint, const std::vector<Place>& places,
                       const CancellationToken& token = {},
                       std::chrono::milliseconds limit = UploadLimits{}.removal);

    // The copy group of each item: items whose file names are alike go in separate groups,
    // as scp puts every file of one run under its own name.
    static std::vector<std::size_t> groupsFor(const std::vector<Item>& items);
    // The name scp gives file at the other end.
    static std::string sourceName(const std::filesystem::path& file);
};

}  // namespace quorvel
