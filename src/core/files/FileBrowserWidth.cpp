/*
 * Keeps one process-wide file-browser pane width in the standard user defaults.
 */
#include "core/files/FileBrowserWidth.h"

namespace quorvel {

FileBrowserWidth& FileBrowserWidth::shared() {
    static FileBrowserWidth width(UserDefaults::standard());
    return width;
}

}  // namespace quorvel
