#pragma once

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
    // An item whose name is taken, and the first n for which "name (n).ext" is free.
    struct Collision {
        std::size_t index = 0;
        int freeNumber = 1;
        bool operator==(const Collision&) const = default;
    };
    enum class Choice { skip, replace, keepBoth };
    // One scp run: these files into the folder, under their own names (targetName empty)
    // or, for a single item, under targetName; a single file that replaces targetName goes
    // through RemoteReplace, so the host never holds half of it.
    struct Copy {
        std::vector<std::filesystem::path> files;
        std::string targetName;
        bool replaces = false;
        bool operator==(const Copy&) const = default;
    };
    using Choices = std::function<void(std::vector<Choice>)>;

    static std::vector<Item> itemsFor(const std::vector<std::filesystem::path>& files);

    // The script that reports, one line "index number" each, the items whose names are
    // taken in folder (empty: the login folder; "~" and "~/…" as the shell reads them).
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

    // What to copy after the choices: the items going under their own names together, then
    // each file that replaces one and each kept-both item alone. A folder that replaces one
    // is copied into it with the others.
    static std::vector<Copy> plan(const std::vector<Item>& items,
                                  const std::vector<Collision>& collisions,
                                  const std::vector<Choice>& choices);
    // What goes from the host before the copies, for the items the user chose to replace: a
    // folder's old item whatever its kind (scp would merge into an old folder), and for a
    // file only a folder in its way; a file over a file is swapped whole by RemoteReplace.
    struct Removals {
        std::vector<std::string> items;
        std::vector<std::string> foldersInTheWay;
        bool empty() const { return items.empty() && foldersInTheWay.empty(); }
    };
    static Removals replacedNames(const std::vector<Item>& items,
                                  const std::vector<Collision>& collisions,
                                  const std::vector<Choice>& choices);
    // The script that removes them from folder; run on the calling (worker) thread, after
    // the user chose Replace and before the copies. Throws with the host's complaint.
    static std::string removalScript(const std::vector<std::string>& names,
                                     const std::string& folder,
                                     const std::vector<std::string>& foldersInTheWay = {});
    static void removeReplaced(const HostToolRunner& runner, const Removals& removals,
                               const std::string& folder, const CancellationToken& token);
    // Runs the copies one after another on the calling (worker) thread.
    static void copy(const std::vector<Copy>& copies, const RemoteEndpoint& endpoint,
                     const std::string& folder, const CancellationToken& token);

    // The whole upload of files into folder: check, questions, copies. Exactly one of onDone
    // (with whether anything was copied) and onError runs on the main thread, unless the
    // returned task is cancelled or destroyed first.
    static Task upload(std::unique_ptr<HostToolRunner> runner, RemoteEndpoint endpoint,
                       std::vector<std::filesystem::path> files, std::string folder,
                       std::string folderLabel,
                       std::function<void(AlertText, AlertCompletion)> present,
                       std::function<void(bool copied)> onDone,
                       std::function<void(std::exception_ptr)> onError);
};

}  // namespace quorvel
