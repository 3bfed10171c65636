#pragma once

#include <glibmm/refptr.h>

#include <memory>
#include <string>
#include <vector>

#include "core/sidebar/SidebarLine.h"
#include "core/tabstate/SidebarTab.h"

namespace quorvel {

class SidebarLibrary;

// The lines one sidebar list shows for a tab and a filter: the empty-store text, the flat
// list of matches or its no-match text, or the sectioned list.
class SidebarLines {
  public:
    using Lines = std::vector<SidebarLine>;

    static Lines build(SidebarLibrary& library, SidebarTab tab, const std::string& filter);
    // The same lines, shared: the unfiltered hosts' lines are made once per store state for
    // every sidebar, whichever tab it shows.
    static std::shared_ptr<const Lines> shared(SidebarLibrary& library, SidebarTab tab,
                                               const std::string& filter);

  private:
    static Lines hostLines(SidebarLibrary& library, const std::string& filter);
    static Lines sectionedHostLines(SidebarLibrary& library);
    static Lines snippetLines(SidebarLibrary& library, const std::string& filter);
};

}  // namespace quorvel
