#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/CancellationToken.h"

namespace quorvel {

// The local tab's upload: items copied into a folder of this computer, folders with their
// contents. Blocking; for worker threads.
class LocalCopy {
  public:
    // Copies each item, in order, to folder/<its name>. An item dropped on the folder that
    // already holds it is skipped. Nothing is overwritten: an item of the same name there
    // stops the copy with a runtime_error carrying the user-facing text; the items copied
    // before stay. Links inside copied folders are copied as links. Each item is copied
    // into a hidden folder beside its target first and moved to its name once whole, so a
    // failed copy (a full disk) leaves nothing. Stops between items once the token is
    // cancelled.
    static void copyItems(const std::vector<std::filesystem::path>& items,
                          const std::filesystem::path& folder, const CancellationToken& token);
};

}  // namespace quorvel
