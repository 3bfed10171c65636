#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class ModelContext;

// The order of a live query: one property and how two objects compare by it.
template <class T>
struct SortDescriptor {
    using TextGetter = const std::string& (T::*)() const;

    typename T::Property property;
    std::function<bool(const T&, const T&)> less;
    // Set when less compares this text alone, byte by byte: a whole list is then sorted by
    // keys copied out once instead of through less and both objects on every comparison.
    TextGetter text = nullptr;

    // Ascending by a text property under plain comparison (code-point order: "Z" before "a").
    static SortDescriptor byText(typename T::Property property, TextGetter getter) {
        return {property,
                [getter](const T& a, const T& b) { return (a.*getter)() < (b.*getter)(); }, getter};
    }
};

// Every stored object of one type, kept sorted. It re-delivers (signal_results_changed) on
// every insert, delete and property write of an object of its type, in the same call.
// Objects that compare equal keep store order. Made by ModelContext::query.
template <class T>
class LiveQuery {
  public:
    explicit LiveQuery(SortDescriptor<T> sort) : sort_(std::move(sort)) {}
    LiveQuery(const LiveQuery&) = delete;
    LiveQuery& operator=(const LiveQuery&) = delete;

    const std::vector<std::shared_ptr<T>>& results() const { return results_; }
    sigc::signal<void()>& signal_results_changed() { return signalResultsChanged_; }

  private:
    friend class ModelContext;
    void reset(std::vector<std::shared_ptr<T>> objects);
    void inserted(const std::shared_ptr<T>& object);
    void removed(const T& object);
    void changed(const T& object, typename T::Property property);

    bool ordered(const T& a, const T& b) const;
    typename std::vector<std::shared_ptr<T>>::iterator find(const T& object);

    SortDescriptor<T> sort_;
    std::vector<std::shared_ptr<T>> results_;
    sigc::signal<void()> signalResultsChanged_;
};

}  // namespace quorvel
