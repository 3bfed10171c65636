#include "core/store/LiveQuery.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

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

namespace {

// A text's first 16 bytes as two numbers that compare as the bytes do, and its place in
// store order: most comparisons of a large sort end within them, in one cache line.
struct TextSortKey {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t position;

    static std::uint64_t bigEndian(std::string_view bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i)
            value = (value << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U);
        return value;
    }
    explicit TextSortKey(std::string_view text, std::uint32_t at)
        : high(bigEndian(text)),
          low(bigEndian(text.size() > 8 ? text.substr(8) : std::string_view())),
          position(at) {}
};

// Sorts objects, given in store order, by text under byte order; equal texts keep store order.
template <class T>
void sortByText(std::vector<std::shared_ptr<T>>& objects, const std::string& (T::*text)() const) {
    std::vector<TextSortKey> keys;
    keys.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        keys.emplace_back(((*objects[i]).*text)(), static_cast<std::uint32_t>(i));
    std::sort(keys.begin(), keys.end(), [&](const TextSortKey& a, const TextSortKey& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        // The same first 16 bytes (padding included): the whole texts decide.
        const auto order =
            ((*objects[a.position]).*text)().compare(((*objects[b.position]).*text)());
        return order != 0 ? order < 0 : a.position < b.position;
    });
    std::vector<std::shared_ptr<T>> sorted;
    sorted.reserve(objects.size());
    for (const auto& key : keys) sorted.push_back(std::move(objects[key.position]));
    objects = std::move(sorted);
}

}  // namespace

template <class T>
void LiveQuery<T>::reset(std::vector<std::shared_ptr<T>> objects) {
    if (sort_.text && objects.size() < std::numeric_limits<std::uint32_t>::max()) {
        sortByText(objects, sort_.text);
    } else {
        // The objects come in store order, so a stable sort on the descriptor alone orders
        // equal ones as ordered() does, with one comparison where ordered() may need two.
        std::stable_sort(objects.begin(), objects.end(),
                         [this](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
                             return sort_.less(*a, *b);
                         });
    }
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
