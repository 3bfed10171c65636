#pragma once

#include <memory>
#include <utility>

namespace quorvel {

// For callbacks that may run after the object they act on is gone (a task's answer, an idle,
// a C callback): the object holds a Lifeline member and hands out guarded callbacks, which do
// nothing once it has been destroyed. Only for objects with one owner; a shared object is
// reached through a weak_ptr instead. Main thread only, as are the callbacks it guards.
class Lifeline {
  public:
    // What a callback keeps: whether the lifeline's owner is still there.
    class Watch {
      public:
        // Watches nothing: never alive.
        Watch() = default;
        bool alive() const { return !token_.expired(); }

      private:
        friend class Lifeline;
        explicit Watch(std::weak_ptr<const void> token) : token_(std::move(token)) {}
        std::weak_ptr<const void> token_;
    };

    Lifeline() = default;
    // Each object has its own: a copy would outlive the wrong owner.
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;

    Watch watch() const { return Watch(token_); }

    // fn, called only while the owner lives.
    template <typename Fn>
    auto guard(Fn fn) const {
        return [watch = watch(), fn = std::move(fn)](auto&&... arguments) {
            if (watch.alive()) fn(std::forward<decltype(arguments)>(arguments)...);
        };
    }

  private:
    std::shared_ptr<const void> token_ = std::make_shared<char>();
};

}  // namespace quorvel
