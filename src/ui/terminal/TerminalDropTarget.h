#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Lifeline.h"
#include "core/terminal/HostPathsDrop.h"

namespace quorvel {

class DropReading;

// The terminal as a place to drop files. Rows of a host's file browser are read first as their
// host and paths, which the owner may take as they are; the owner is then handed nothing else.
// Rows it leaves, and files of this computer, come as local files (rows of a host are fetched
// for that). Every drop is answered once, also when the terminal goes while it is read.
class TerminalDropTarget {
  public:
    using TakeHostPaths = std::function<bool(const HostPathsDrop&)>;
    using TakeFiles = std::function<void(const std::vector<std::string>& paths)>;

    TerminalDropTarget(GtkWidget* widget, TakeHostPaths takeHostPaths, TakeFiles takeFiles);
    ~TerminalDropTarget();
    TerminalDropTarget(const TerminalDropTarget&) = delete;
    TerminalDropTarget& operator=(const TerminalDropTarget&) = delete;

  private:
    static gboolean onDrop(GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer self);
    void readHostPaths(std::unique_ptr<DropReading> reading);
    void hostPathsRead(std::unique_ptr<DropReading> reading, const std::string& bytes);
    void readFiles(std::unique_ptr<DropReading> reading);

    GtkDropTargetAsync* target_;  // owned by the widget
    TakeHostPaths takeHostPaths_;
    TakeFiles takeFiles_;
    Lifeline lifeline_;
};

}  // namespace quorvel
