/*
 * setActive, map and unmap all re-run apply, which spins only while active and mapped and touches
 * the spinner only on a change.
 */
#include "ui/layout/ShownSpinner.h"

namespace quorvel {

ShownSpinner::ShownSpinner() {
    signal_map().connect([this] { apply(); });
    signal_unmap().connect([this] { apply(); });
}

void ShownSpinner::setActive(bool active) {
    active_ = active;
    apply();
}

void ShownSpinner::apply() {
    const bool spin = active_ && get_mapped();
    if (get_spinning() != spin) set_spinning(spin);
}

}  // namespace quorvel
