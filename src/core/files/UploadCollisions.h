#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "core/files/RemoteEndpoint.h"
#include "core/files/StagedUpload.h"
#include "core/util/AlertText.h"

namespace quorvel {

class HostToolRunner;

// Files dropped into a folder on a host never replace what is there unasked, as in GNOME
// Files: one check over the tab's connection finds the names already taken, the user picks
// Skip, Replace or Keep Both for each (or once for all), and only then the copies run.
class UploadCollisions {
  public:
    struct Item {
        std::filesystem::path file;
        std::string name;
        bool isFolder = false;
    };
    // An item whose name is taken, the first n for which "name (n).ext" is free, and what
    // stands under the name: "file", "folder:" and the folder's number, or "other". A Replace
    // replaces only that (StagedUpload::Item::standing).
    struct Collision {
        std::size_t index = 0;
        int freeNumber = 1;
        std::string standing = {};
        bool operator==(const Collision&) const = default;
    };
    enum class Choice { skip, replace, keepBoth };
    using Choices = std::function<void(std::vector<Choice>)>;

    static std::vector<Item> itemsFor(const std::vector<std::filesystem::path>& files);

    // The script that reports, one line "index number standing" each, the items whose names
    // are taken in folder (empty: the login folder; "~" and "~/…" as the shell reads them).
    static std::string probeScript(const std::vector<Item>& items, const std::string& folder);
    static std::vector<Collision> parse(std::string_view output, std::size_t itemCount);
    // Runs the probe on a worker thread; throws with the host's complaint when it fails.
    static std::vector<Collision> find(const HostToolRunner& runner, const std::vector<Item>& items,
                                       const std::string& folder, const CancellationToken& token);

    // Asks about each collision in turn on the main thread, then hands over one choice per
    // collision; "Apply to all" answers the rest alike. An alert closed without a choice
    // skips.
    static void ask(const std::vector<Item>& items, const std::vector<Collision>& collisions,
                    const std::string& folderLabel,
                    std::function<void(AlertText, AlertCompletion)> present, Choices done);
    static AlertText question(const std::string& name, const std::string& folderLabel, bool several,
                              std::shared_ptr<bool> applyToAll);

    // What to copy after the choices: every item not skipped, under its own name or, kept
    // both, under the first free numbered one; those the user chose to replace replace.
    static std::vector<StagedUpload::Item> plan(const std::vector<Item>& items,
                                                const std::vector<Collision>& collisions,
                                                const std::vector<Choice>& choices);

    // The answers of one upload, on the main thread. Exactly one of done (with whether
    // anything was copied) and failed comes, unless the task is cancelled or destroyed
    // first; undecided may come before it, when the connection went while the items were
    // being put in place: the upload then asks the host again after each pause until it
    // tells how that ended (or kRecheckLimit passed).
    struct Answers {
        std::function<void(AlertText, AlertCompletion)> present;
        std::function<void(bool copied)> done;
        std::function<void(std::exception_ptr)> failed;
        std::function<void(const std::string& message)> undecided;
    };
    static constexpr std::chrono::seconds kRecheckPause{5};
    static constexpr std::chrono::minutes kRecheckLimit{StagedUpload::kStaleMinutes};

    // The whole upload of files into place.folder: check, questions, then one staged copy
    // (see StagedUpload) that reports to progress.
    static Task upload(std::unique_ptr<HostToolRunner> runner, RemoteEndpoint endpoint,
                       std::vector<std::filesystem::path> files, StagedUpload::Place place,
                       std::string folderLabel, std::shared_ptr<StagedUpload::Progress> progress,
                       StagedUpload::Limits limits, Answers answers);
};

}  // namespace quorvel
