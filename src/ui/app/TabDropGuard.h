#pragma once

namespace quorvel {

// A tab dropped where no window is (the desktop) must still land somewhere. Under X11 GDK
// never ends such a drop (the root window's protocol is left to the program), so the tab
// would stay detached with its session running and out of reach. The guard ends such a drop
// as a drop on nothing, which the tab bar answers with a new window for the tab.
class TabDropGuard {
  public:
    // Watches every tab drag of the program from now on; once is enough.
    static void install();
};

}  // namespace quorvel
