/*
 * Keeps one mutex-guarded table of addresses per kind, so that code holding a bare number can ask
 * whether an object of that kind is registered there. Invalid kinds and null addresses are turned
 * away before the lock is taken.
 */
#include "dsp/zliveobjects.h"

#include <mutex>
#include <unordered_set>

namespace {

struct Register {
    std::mutex mutex;
    std::unordered_multiset<const void*> objects[kZLiveKindCount];
};

Register& TheRegister() {
    static Register r;  // built on first use, whatever the order of static initialisation
    return r;
}

bool ValidKind(ZLiveKind kind) {
    return kind >= 0 && kind < kZLiveKindCount;
}

}  // namespace

namespace ZLiveObjects {

void Add(ZLiveKind kind, const void* object) {
    if (!ValidKind(kind) || !object) return;
    Register& r = TheRegister();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects[kind].insert(object);
}

void Remove(ZLiveKind kind, const void* object) {
    if (!ValidKind(kind) || !object) return;
    Register& r = TheRegister();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& set = r.objects[kind];
    // Erases a single entry: an address added twice stays registered until its second Remove,
    // whereas erasing by value would drop both.
    if (auto it = set.find(object); it != set.end()) set.erase(it);
}

bool Contains(ZLiveKind kind, const void* object) {
    if (!ValidKind(kind) || !object) return false;
    Register& r = TheRegister();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.objects[kind].count(object) != 0;
}

int32_t Count(ZLiveKind kind) {
    if (!ValidKind(kind)) return 0;
    Register& r = TheRegister();
    std::lock_guard<std::mutex> lock(r.mutex);
    return int32_t(r.objects[kind].size());
}

void* Find(ZLiveKind kind, uint64_t address) {
    // On a 32-bit build, 0x100001000 would shrink to 0x1000 in the cast and could match another
    // object.
    if (address > uint64_t(UINTPTR_MAX)) return nullptr;
    void* object = reinterpret_cast<void*>(uintptr_t(address));
    return Contains(kind, object) ? object : nullptr;
}

}  // namespace ZLiveObjects
