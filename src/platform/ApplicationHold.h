#pragma once

#include <giomm/application.h>

namespace quorvel {

// Keeps the program running, with no window left, until work that outlives its window ends.
// Holds nothing without a running application (as in tests). Main thread only.
class ApplicationHold {
  public:
    ApplicationHold();
    ~ApplicationHold();
    ApplicationHold(const ApplicationHold&) = delete;
    ApplicationHold& operator=(const ApplicationHold&) = delete;

  private:
    Glib::RefPtr<Gio::Application> application_;
};

}  // namespace quorvel
