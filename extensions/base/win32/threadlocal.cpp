/*
 * Keeps reference-counted objects in Win32 TLS slots and records the allocated indices in one
 * locked registry. FThread::entry calls releaseThreadLocals when run returns, which walks that
 * registry and drops what the ending thread stored. Setting and getting go straight to the slot
 * without the lock.
 */
#include "base/source/flock.h"
#include "extbase/tcontainer.h"
#include "win32/fthread.h"

namespace Kestrafin::Base::Thread {

namespace {

// Every TLS index the library allocated, guarded by one lock; made on first use and freed
// with the module's statics.
struct KeyRegistry {
    FLock lock{"ThreadLocalKeys"};
    TArray<uint32>* indices = nullptr;

    ~KeyRegistry() { delete indices; }
    // Call with lock held, because the first call creates the array.
    TArray<uint32>& keys() {
        if (!indices) indices = new TArray<uint32>(0, TArrayBase<uint32>::kDefaultGrowth);
        return *indices;
    }
};

KeyRegistry& registry() {
    static KeyRegistry instance;
    return instance;
}

void registerIndex(DWORD index) {
    KeyRegistry& r = registry();
    FGuard guard(r.lock);
    r.keys().add(uint32(index));
}

}  // namespace

bool threadLocalAlloc(DWORD& index) {
    const DWORD allocated = TlsAlloc();
    if (allocated == TLS_OUT_OF_INDEXES) return false;
    registerIndex(allocated);
    index = allocated;
    return true;
}

ThreadLocalKey* threadLocalCreate() {
    DWORD index = 0;
    if (!threadLocalAlloc(index)) return nullptr;
    return new ThreadLocalKey{index};
}

void threadLocalFreeIndex(DWORD index) {
    KeyRegistry& r = registry();
    FGuard guard(r.lock);
    // Done under the lock that releaseThreadLocals holds, so its walk does not meet a freed index.
    // Objects still stored in the slot are not released here.
    r.keys().remove(uint32(index));
    TlsFree(index);
}

void threadLocalFree(ThreadLocalKey* key) {
    if (!key) return;
    threadLocalFreeIndex(key->index);
    delete key;
}

bool threadLocalSet(const ThreadLocalKey& key, FUnknown* object) {
    auto* previous = static_cast<FUnknown*>(TlsGetValue(key.index));
    // Referenced before the previous object is released: storing the same object again takes its
    // count from 1 to 2 and back to 1, not through 0.
    if (object) object->addRef();
    if (!TlsSetValue(key.index, object)) {
        if (object) object->release();
        return false;
    }
    if (previous) previous->release();
    return true;
}

FUnknown* threadLocalGet(const ThreadLocalKey& key) {
    // No reference is added; the slot's own reference lasts until this thread's next set or
    // releaseThreadLocals.
    return static_cast<FUnknown*>(TlsGetValue(key.index));
}

void releaseThreadLocals() {
    KeyRegistry& r = registry();
    FGuard guard(r.lock);
    TArray<uint32>& keys = r.keys();
    for (int32 i = 0; i < keys.total(); ++i) {
        const DWORD index = keys.at(i);
        if (auto* object = static_cast<FUnknown*>(TlsGetValue(index))) {
            // Cleared first, so code run by the release reads null here and not an object being
            // destroyed.
            TlsSetValue(index, nullptr);
            object->release();
        }
    }
}

int32 registeredThreadLocalCount() {
    KeyRegistry& r = registry();
    FGuard guard(r.lock);
    return r.keys().total();
}

}  // namespace Kestrafin::Base::Thread
