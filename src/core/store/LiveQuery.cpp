#include "core/store/LiveQuery.h"

#include <algorithm>

#include "core/store/HostGroup.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

namespace quorvel {

template <class T>
bool LiveQuery<T>::ordered(const T& a, const T& b) const {
    if (sort_.less(a, b)) return true;
    if (sort_.less(b, a)) return false;
    return a.id().row() < b.id().row();
}

template <class T>
typename std::vector<std::shared_ptr<T>>::iterator LiveQuery<T>::find(const T& object) {
    return std::find_if(
        results_.begin(), results_.end(),
        [&object](const std::shared_ptr<T>& item) { return item.get() == &object; });
}

template <class T>
void LiveQuery<T>::reset(std::vector<std::shared_ptr<T>> objects) {
    // The objects come in store order, so a stable sort on the descriptor alone orders equal
    // ones as ordered() does, with one comparison where ordered() may need two.
    std::stable_sort(objects.begin(), objects.end(),
                     [this](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
                         return sort_.less(*a, *b);
                     });
    results_ = std::move(objects);
}

template <class T>
void LiveQuery<T>::inserted(const std::shared_ptr<T>& object) {
    auto position =
        std::upper_bound(results_.begin(), results_.end(), object,
                         [this](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
                             return ordered(*a, *b);
                         });
    results_.insert(position, object);
    signalResultsChanged_.emit();
}

template <class T>
void LiveQuery<T>::removed(const T& object) {
    auto position = find(object);
    if (position == results_.end()) return;
    results_.erase(position);
    signalResultsChanged_.emit();
}

template <class T>
void LiveQuery<T>::changed(const T& object, typename T::Property property) {
    auto position = find(object);
    if (position == results_.end()) return;
    if (property == sort_.property) {
        // Only the written object can be out of place: move it to where it now belongs.
        std::shared_ptr<T> moved = std::move(*position);
        results_.erase(position);
        auto target =
            std::upper_bound(results_.begin(), results_.end(), moved,
                             [this](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
                                 return ordered(*a, *b);
                             });
        results_.insert(target, std::move(moved));
    }
    signalResultsChanged_.emit();
}

template class LiveQuery<SSHHost>;
template class LiveQuery<HostGroup>;
template class LiveQuery<Snippet>;

}  // namespace quorvel
