#pragma once

#include <sigc++/signal.h>

#include <array>
#include <cstddef>
#include <memory>

namespace quorvel {

// The change notifications of a stored type: one signal for any property, saying which,
// and one per property. kCount is the number of values of Property. The signals are made
// when first asked for: most of a large store's objects are never watched one by one.
template <class Property, std::size_t kCount>
class ChangeSignals {
  public:
    sigc::signal<void(Property)>& signal_changed() { return signals().changed; }
    sigc::signal<void()>& signal_property_changed(Property property) {
        return signals().perProperty[static_cast<std::size_t>(property)];
    }

  protected:
    void emitChange(Property property) {
        if (!signals_) return;
        signals_->changed.emit(property);
        signals_->perProperty[static_cast<std::size_t>(property)].emit();
    }

  private:
    struct Signals {
        sigc::signal<void(Property)> changed;
        std::array<sigc::signal<void()>, kCount> perProperty;
    };
    Signals& signals() {
        if (!signals_) signals_ = std::make_unique<Signals>();
        return *signals_;
    }

    std::unique_ptr<Signals> signals_;
};

}  // namespace quorvel
