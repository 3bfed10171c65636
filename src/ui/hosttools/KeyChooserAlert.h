#pragma once

#include <adwaita.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/window.h>

#include <cstddef>
#include <functional>
#include <optional>

#include "core/hosttools/SSHKeyInstall.h"

namespace quorvel {

// The question before a key goes to a host, with the list of keys when there are several.
struct KeyChooserAlert {
    AdwMessageDialog* dialog = nullptr;
    Gtk::DropDown* popup = nullptr;  // null with a single key

    // Builds the alert, not yet shown. Main thread only.
    static KeyChooserAlert make(Gtk::Window* parent, const SSHKeyInstall::KeyChooser& chooser);
    // Shows it; done gets the selected key's index for "Install Key", nothing otherwise.
    void present(std::function<void(std::optional<std::size_t>)> done);
};

}  // namespace quorvel
