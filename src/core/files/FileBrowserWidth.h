#pragma once

#include <memory>

#include "core/store/StoredPaneSize.h"
#include "platform/UserDefaults.h"

namespace quorvel {

// The width of the file-browser pane, kept as it is dragged.
class FileBrowserWidth : public StoredPaneSize {
  public:
    static constexpr const char* kKey = "fileBrowserWidth";
    static constexpr double kDefaultPoints = 340;
    static constexpr double kMinimumPoints = 230;
    static constexpr double kMaximumPoints = 560;
    static constexpr PaneSizeRange kRange{kKey, kDefaultPoints, kMinimumPoints, kMaximumPoints};

    explicit FileBrowserWidth(std::shared_ptr<UserDefaults> defaults)
        : StoredPaneSize(kRange, std::move(defaults)) {}
};

}  // namespace quorvel
