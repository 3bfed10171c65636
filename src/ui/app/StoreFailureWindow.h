#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include <memory>

#include "core/app/StoreOpenFailure.h"

namespace quorvel {

// The one window of a program whose store won't open: the reason, and Quit (Return and
// Escape too), which closes it.
class StoreFailureWindow : public Gtk::Window {
  public:
    static std::unique_ptr<StoreFailureWindow> create(const StoreOpenFailure& failure);

  private:
    friend class Gtk::Builder;
    StoreFailureWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                       const StoreOpenFailure& failure);
};

}  // namespace quorvel
