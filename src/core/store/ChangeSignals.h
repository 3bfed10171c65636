#pragma once

#include <sigc++/signal.h>

#include <array>
#include <cstddef>

namespace quorvel {

// The change notifications of a stored type: one signal for any property, saying which,
// and one per property. kCount is the number of values of Property.
template <class Property, std::size_t kCount>
class ChangeSignals {
  public:
    sigc::signal<void(Property)>& signal_changed() { return changed_; }
    sigc::signal<void()>& signal_property_changed(Property property) {
        return perProperty_[static_cast<std::size_t>(property)];
    }

  protected:
    void emitChange(Property property) {
        changed_.emit(property);
        perProperty_[static_cast<std::size_t>(property)].emit();
    }

  private:
    sigc::signal<void(Property)> changed_;
    std::array<sigc::signal<void()>, kCount> perProperty_;
};

}  // namespace quorvel
