// The status block is shared with the kernel driver: every field is read and written atomically.
#pragma once

#include <atomic>

namespace xh::plyx {

template <class T>
T SharedLoad(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load();
}
template <class T>
void SharedStore(T& field, T value) {
    std::atomic_ref<T>(field).store(value);
}
template <class T>
T SharedExchange(T& field, T value) {
    return std::atomic_ref<T>(field).exchange(value);
}
template <class T>
void SharedAnd(T& field, T mask) {
    std::atomic_ref<T>(field).fetch_and(mask);
}
template <class T>
void SharedOr(T& field, T mask) {
    std::atomic_ref<T>(field).fetch_or(mask);
}
template <class T>
void SharedAdd(T& field, T value) {
    std::atomic_ref<T>(field).fetch_add(value);
}

}  // namespace xh::plyx
