/*
 * Keeps reference-counted kernel objects and the handles that name them. An object body is zeroed
 * memory whose address is the key into objects_, where its type, count and release routines are
 * stored. The creator holds the first reference, a handle in handles_ holds one more, and the
 * dereference that takes the last one ends the object. One recursive mutex guards both tables, so
 * methods here can call each other while they hold it. The free functions find the manager through
 * Machine::current(), and the thread functions tie a KTHREAD body to its scheduler record.
 */
#include <cstring>
#include <new>

#include "objects.h"
#include "scheduler.h"

namespace xh::km {

namespace {
OBJECT_TYPE eventType{"Event"};
OBJECT_TYPE threadType{"Thread"};
OBJECT_TYPE fileType{"File"};
OBJECT_TYPE deviceType{"Device"};
OBJECT_TYPE keyType{"Key"};
constexpr uintptr_t kKernelHandleBit = 0x80000000u;
}  // namespace

POBJECT_TYPE ExEventObjectType = &eventType;
POBJECT_TYPE PsThreadType = &threadType;
POBJECT_TYPE IoFileObjectType = &fileType;
POBJECT_TYPE IoDeviceObjectType = &deviceType;
POBJECT_TYPE CmKeyObjectType = &keyType;

// Objects still alive here lose only their memory; their close and destroy routines are not run.
ObjectManager::~ObjectManager() {
    for (auto& [body, h] : objects_) delete[] h.storage;
}

void* ObjectManager::create(POBJECT_TYPE type, size_t bodySize, void (*destroy)(void*)) {
    char* storage = new (std::nothrow) char[bodySize + 16];
    if (!storage) return nullptr;
    // The 16 spare bytes leave room to move the body up to a 16-byte boundary: an address ending
    // in 8 moves by 8, an aligned one by (16 - 0) % 16 = 0. The header keeps the unmoved pointer,
    // because that is the one delete[] must get.
    void* body = storage + (16 - reinterpret_cast<uintptr_t>(storage) % 16) % 16;
    std::memset(body, 0, bodySize);
    std::lock_guard<std::recursive_mutex> g(m_);
    objects_[body] = Header{type, 1, destroy, storage};
    return body;
}

void ObjectManager::reference(void* body) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = objects_.find(body);
    if (it == objects_.end()) {
        machine_.report(DiagnosticKind::ObjectMisuse, "reference of an object the object manager does not know");
        return;
    }
    ++it->second.refs;
}

// The routine runs once, when the count first reaches zero. An unknown body is ignored without a
// report.
void ObjectManager::setCloseRoutine(void* body, void (*close)(void*)) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = objects_.find(body);
    if (it != objects_.end()) it->second.close = close;
}

// Ends an object in up to two passes: the first runs the close routine if one is set, the second
// removes the entry, runs destroy and frees the storage. The lock taken here is released before
// either routine is called.
void ObjectManager::dereference(void* body) {
    Header h;
    void (*close)(void*) = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        auto it = objects_.find(body);
        if (it == objects_.end()) {
            machine_.report(DiagnosticKind::ObjectMisuse, "dereference of an object the object manager does not know");
            return;
        }
        if (--it->second.refs > 0) return;
        if (it->second.close) {
            // The close routine runs on a live object; its own reference goes afterwards.
            close = it->second.close;
            // Clearing the routine sends the next pass to the destroy branch. The count of 1 keeps
            // the body alive while close runs, even if close takes and drops a reference itself
            // (1, 2, 1); the dereference after it then reaches zero.
            it->second.close = nullptr;
            it->second.refs = 1;
        } else {
            // Copied out because erase destroys the entry, while destroy and storage are needed
            // after the lock is gone.
            h = it->second;
            objects_.erase(it);
        }
    }
    if (close) {
        close(body);
        dereference(body);
        return;
    }
    if (h.destroy) h.destroy(body);
    delete[] h.storage;
}

POBJECT_TYPE ObjectManager::typeOf(const void* body) const {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = objects_.find(body);
    return it == objects_.end() ? nullptr : it->second.type;
}

bool ObjectManager::isObject(const void* body) const { return typeOf(body) != nullptr; }

// The handle takes its own reference, so the caller still has to drop the one it holds.
HANDLE ObjectManager::insertHandle(void* body, ACCESS_MASK granted, KPROCESSOR_MODE owner) {
    std::lock_guard<std::recursive_mutex> g(m_);
    reference(body);
    uintptr_t v = nextHandle_;
    nextHandle_ += 4;
    // The bit keeps kernel handles apart from user ones by value: a counter at 0x10 gives
    // 0x80000010.
    if (owner == KernelMode) v |= kKernelHandleBit;
    handles_[v] = HandleEntry{body, granted, owner};
    return reinterpret_cast<HANDLE>(v);
}

// On success the caller owns one reference to the body in out and must drop it. Handles outside
// the table go to resolver_, which has to return a body already referenced, since the type
// mismatch path drops that reference.
NTSTATUS ObjectManager::referenceByHandle(HANDLE h, ACCESS_MASK desired, POBJECT_TYPE type,
                                          KPROCESSOR_MODE mode, void** out) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // A 32-bit caller's handle arrives in the low half; the table's values fit in 32 bits.
    auto it = handles_.find(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu);
    // A value with any of its upper 32 bits set is not taken from the table, even when its low
    // half matches an entry.
    if (it == handles_.end() || (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)) >> 32) != 0) {
        if (mode != UserMode || !resolver_ || !h) return STATUS_INVALID_HANDLE;
        void* body = resolver_(h, type);
        if (!body) return STATUS_INVALID_HANDLE;
        if (type && typeOf(body) != type) {
            dereference(body);
            return STATUS_OBJECT_TYPE_MISMATCH;
        }
        *out = body;
        return STATUS_SUCCESS;
    }
    const HandleEntry& e = it->second;
    // User mode gets the same answer for a kernel handle as for one that does not exist.
    if (mode == UserMode && e.owner == KernelMode) return STATUS_INVALID_HANDLE;
    if (type && typeOf(e.body) != type) return STATUS_OBJECT_TYPE_MISMATCH;
    // Access is checked for user mode alone. Desired 0x3 against granted 0x1 leaves 0x2, so the
    // call is denied.
    if (mode == UserMode && (desired & ~e.granted) != 0) return STATUS_ACCESS_DENIED;
    reference(e.body);
    *out = e.body;
    return STATUS_SUCCESS;
}

NTSTATUS ObjectManager::closeHandle(HANDLE h, KPROCESSOR_MODE mode) {
    void* body;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        auto it = handles_.find(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu);
        if (it == handles_.end()) return STATUS_INVALID_HANDLE;
        if (mode == UserMode && it->second.owner == KernelMode) return STATUS_INVALID_HANDLE;
        // The entry leaves the table under the lock, but the reference is dropped after it,
        // because that may run the object's close routine.
        body = it->second.body;
        handles_.erase(it);
    }
    dereference(body);
    return STATUS_SUCCESS;
}

size_t ObjectManager::handleCount(KPROCESSOR_MODE owner) const {
    std::lock_guard<std::recursive_mutex> g(m_);
    size_t n = 0;
    for (auto& [v, e] : handles_) n += e.owner == owner;
    return n;
}

void ObjectManager::reportAndCloseHandles() {
    std::vector<std::pair<uintptr_t, HandleEntry>> open;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        // The loop works on a copy because closeHandle erases from handles_. If an earlier close
        // already ended an object, typeOf gives null and the report prints "?".
        open.assign(handles_.begin(), handles_.end());
    }
    for (auto& [v, e] : open) {
        POBJECT_TYPE t = typeOf(e.body);
        machine_.report(DiagnosticKind::ObjectMisuse,
                        std::string(e.owner == KernelMode ? "kernel" : "user") + " handle left open to a " +
                            (t ? t->name : "?") + " object");
        // Kernel mode passes the owner check for both kinds of handle.
        closeHandle(reinterpret_cast<HANDLE>(v), KernelMode);
    }
}

// --- kernel API ----------------------------------------------------------------------------

void ObReferenceObject(PVOID o) { Machine::current().objects().reference(o); }
void ObDereferenceObject(PVOID o) { Machine::current().objects().dereference(o); }

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desired, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                   PVOID* object, PVOID) {
    return Machine::current().objects().referenceByHandle(handle, desired, type, mode, object);
}

NTSTATUS ZwClose(HANDLE handle) { return Machine::current().objects().closeHandle(handle, KernelMode); }

HANDLE createUserEvent(bool manualReset, bool initialState, ACCESS_MASK access) {
    auto& ob = Machine::current().objects();
    auto* ev = static_cast<KEVENT*>(ob.create(ExEventObjectType, sizeof(KEVENT), nullptr));
    if (!ev) return nullptr;
    KeInitializeEvent(ev, manualReset ? NotificationEvent : SynchronizationEvent, initialState);
    // Once the creation reference is dropped, closing this handle ends the event unless someone
    // else has referenced it.
    HANDLE h = ob.insertHandle(ev, access, UserMode);
    ob.dereference(ev);  // the handle holds it now
    return h;
}

// --- threads ---------------------------------------------------------------------------------

void finishThreadObject(KTHREAD* t) {
    // Signalling needs a live body, so it comes before the dereference, which may free t. If a
    // handle is still open the body stays, with a null rec that makes the priority functions
    // return 0.
    Machine::current().scheduler().signalThread(t, &t->Header);
    t->rec = nullptr;
    Machine::current().objects().dereference(t);
}

// Drops the creation reference like finishThreadObject, but does not signal the object.
void releaseThreadObject(KTHREAD* t) {
    t->rec = nullptr;
    Machine::current().objects().dereference(t);
}

NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ACCESS_MASK access, OBJECT_ATTRIBUTES*, HANDLE, PVOID,
                              KSTART_ROUTINE routine, PVOID context) {
    auto& m = Machine::current();
    KernelEntry entry;
    auto* t = static_cast<KTHREAD*>(m.objects().create(PsThreadType, sizeof(KTHREAD), nullptr));
    if (!t) return STATUS_INSUFFICIENT_RESOURCES;
    t->Header.Type = kObjThread;
    // The body now has two references, one from create and one for the handle, so closing the
    // handle early does not take it from the running thread. An access of 0 asks for full access.
    HANDLE h = m.objects().insertHandle(t, access ? access : THREAD_ALL_ACCESS, KernelMode);
    // The creation reference is the running thread's; finishThreadObject drops it.
    t->rec = m.scheduler().createThread(routine, context, t, false);
    *threadHandle = h;
    return STATUS_SUCCESS;
}

// Does not return: the exception unwinds the thread's stack. The status is stored first so that it
// can be read from the thread object afterwards.
NTSTATUS PsTerminateSystemThread(NTSTATUS status) {
    auto* r = Scheduler::self();
    if (r && r->kthread) r->kthread->exitStatus = status;
    throw detail::ThreadExit{status};
}

PKTHREAD KeGetCurrentThread() {
    auto& m = Machine::current();
    auto* r = m.scheduler().enter();
    // A thread that was not made by PsCreateSystemThread gets its object on the first call, and
    // later calls return the same one. The caller gets no reference of its own.
    if (!r->kthread) {
        auto* t = static_cast<KTHREAD*>(m.objects().create(PsThreadType, sizeof(KTHREAD), nullptr));
        t->Header.Type = kObjThread;
        t->rec = r;
        r->kthread = t;
    }
    PKTHREAD t = r->kthread;
    m.scheduler().leave();
    return t;
}

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
    if (!thread || !thread->rec) return 0;
    KPRIORITY old = thread->rec->priority;
    Machine::current().scheduler().setPriority(thread->rec, priority);
    return old;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) { return thread && thread->rec ? thread->rec->priority : 0; }

}  // namespace xh::km
