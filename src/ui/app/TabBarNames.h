#pragma once

#include <adwaita.h>

#include "base/ScopedConnection.h"

namespace quorvel {

// libadwaita 1.2 leaves the parts of its tab bar unnamed for a screen reader, which then reads
// a tab by its widget type and its close button by its icon's. Each tab is named by its title,
// each close button "Close Tab"; the panes the tabs scroll in never take the keyboard themselves
// (an empty one would, and say nothing).
class TabBarNames {
  public:
    // The bar and its view outlive this.
    TabBarNames(AdwTabBar* bar, AdwTabView* view);
    ~TabBarNames();
    TabBarNames(const TabBarNames&) = delete;
    TabBarNames& operator=(const TabBarNames&) = delete;

  private:
    static void onPageAttached(AdwTabView*, AdwTabPage*, int, gpointer self);
    // The bar makes a page's tab when the page comes: named once the bar is done.
    void nameSoon();
    void name(GtkWidget* widget);

    AdwTabBar* bar_;
    AdwTabView* view_;
    ScopedConnection idle_;
};

}  // namespace quorvel
