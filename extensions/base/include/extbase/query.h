// Asking a host or plug-in object for one of its interfaces, and comparing the 16-bit texts
// they hand out. Any thread.
#pragma once

#include "interfaces/funknown.h"

namespace Kestrafin {

// The interface T of object, add-referenced (the caller releases it); null for no object or
// when the object does not offer T.
template <class T>
T* query(FUnknown* object) {
    void* out = nullptr;
    return object && object->queryInterface(T::iid, &out) == kResultOk ? static_cast<T*>(out) : nullptr;
}

// The same zero-terminated text; a missing text equals nothing, not even another missing one.
inline bool sameText(const char16* a, const char16* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

}  // namespace Kestrafin
