#pragma once

#include <filesystem>
#include <vector>

namespace quorvel {

// Shows items selected in the desktop's file manager (org.freedesktop.FileManager1
// ShowItems); without one, opens the folder of the first item. Fire and forget, main
// thread; failures are dropped.
class FileManagerReveal {
  public:
    static void showItems(const std::vector<std::filesystem::path>& items);
};

}  // namespace quorvel
