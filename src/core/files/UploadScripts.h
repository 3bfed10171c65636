#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/StagedUpload.h"
#include "core/ssh/HostScript.h"

namespace quorvel {

// The shell scripts of an upload's steps on the host (see StagedUpload), from the .sh files
// beside this one. A folder is reached as the browser has it (empty: the login folder; "~" and
// "~/…" as the shell reads them).
class UploadScripts {
  public:
    // A step's program that goes into folder first (with quorvel_into || …), with its values
    // and arguments.
    static std::string inFolder(std::string_view program, const std::string& folder,
                                std::vector<ScriptValue> values = {},
                                const std::vector<std::string>& arguments = {});
    // Makes the hidden folder with groupCount folders in it, after removing stale ones, and
    // prints the target folder's absolute path followed by "x".
    static std::string prepare(const StagedUpload::Place& place, std::size_t groupCount);
    // Moves each staged item (the folder of its group, its own file name) to its name. It
    // reports each item, "placed N", "taken N" (an item took the name meanwhile), "notfile N"
    // (an edit's file is a file no more), "changed N" (not what the user chose to replace
    // stands under the name), "kept N" (the old item could not be put back and stays in the
    // hidden folder as old-N) or "failed N", then "end", on its output and in the hidden
    // folder, where settle() reads it.
    static std::string finish(const StagedUpload::Place& place,
                              const std::vector<StagedUpload::Item>& items,
                              const std::vector<std::size_t>& groups);
    // Prints "gone" when the placing ended with every item in place, "unstarted" when it had
    // not begun (then it never will, and what was staged is removed), "nofolder" when the
    // target folder is gone, else the placing's report once it ended or after a short wait,
    // then "where" and the target folder's absolute path followed by "x".
    static std::string settle(const StagedUpload::Place& place);
    // Removes the hidden folders and prints "space" and the KiB free in each target folder
    // before. waitFor: a run whose processes on the host are to end first.
    static std::string removal(const std::vector<StagedUpload::Place>& places,
                               const std::optional<std::string>& waitFor = std::nullopt);
};

}  // namespace quorvel
