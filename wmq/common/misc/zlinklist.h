// List helpers shared by the two sides of the observer pair.
#pragma once

#include <algorithm>
#include <vector>

namespace wmq::detail {

template <class T>
bool Contains(const std::vector<T*>& list, T* item) {
    return item && std::find(list.begin(), list.end(), item) != list.end();
}

// Appends when not null and not listed yet.
template <class T>
bool AppendOnce(std::vector<T*>& list, T* item) {
    if (!item || Contains(list, item)) return false;
    list.push_back(item);
    return true;
}

// Removes the first occurrence; the later entries keep their order.
template <class T>
bool RemoveFirst(std::vector<T*>& list, T* item) {
    if (!item) return false;
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace wmq::detail
