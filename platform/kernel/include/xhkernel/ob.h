// Object manager: reference-counted kernel objects and the handle table shared by kernel and
// user mode. Handles of the user-mode side (bridge) and of the kernel (system threads,
// registry keys) live in one table; kernel handles cannot be used from user mode.
#pragma once

#include <functional>
#include <mutex>
#include <unordered_map>

#include "xhkernel/machine.h"

namespace xh::km {

struct OBJECT_TYPE {
    const char* name;
};
using POBJECT_TYPE = OBJECT_TYPE*;

extern POBJECT_TYPE ExEventObjectType;
extern POBJECT_TYPE PsThreadType;
extern POBJECT_TYPE IoFileObjectType;
extern POBJECT_TYPE IoDeviceObjectType;
extern POBJECT_TYPE CmKeyObjectType;

void ObReferenceObject(PVOID object);
void ObDereferenceObject(PVOID object);
inline void ObfReferenceObject(PVOID o) { ObReferenceObject(o); }
inline void ObfDereferenceObject(PVOID o) { ObDereferenceObject(o); }
// Checks the handle's object type and, for UserMode, that the handle is a user handle and
// grants the desired access.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE type,
                                   KPROCESSOR_MODE mode, PVOID* object, PVOID handleInformation);
NTSTATUS ZwClose(HANDLE handle);

class ObjectManager {
public:
    explicit ObjectManager(Machine& machine) : machine_(machine) {}
    ~ObjectManager();

    // A new object with one reference; destroy runs when the last reference goes.
    void* create(POBJECT_TYPE type, size_t bodySize, void (*destroy)(void* body));
    // Runs `close` when the last reference goes, before destroy; references taken inside it
    // keep the object until they are dropped. For file objects: IRP_MJ_CLOSE.
    void setCloseRoutine(void* body, void (*close)(void* body));
    void reference(void* body);
    void dereference(void* body);
    POBJECT_TYPE typeOf(const void* body) const;
    bool isObject(const void* body) const;

    HANDLE insertHandle(void* body, ACCESS_MASK granted, KPROCESSOR_MODE owner);
    NTSTATUS referenceByHandle(HANDLE h, ACCESS_MASK desired, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                               void** out);
    NTSTATUS closeHandle(HANDLE h, KPROCESSOR_MODE mode);
    size_t handleCount(KPROCESSOR_MODE owner) const;
    // Consulted for user-mode handles the table does not hold (handles of the user-mode
    // platform layer); returns a referenced object or null.
    using UserHandleResolver = std::function<void*(HANDLE handle, POBJECT_TYPE type)>;
    void setUserHandleResolver(UserHandleResolver resolver) { resolver_ = std::move(resolver); }
    // Reports handles still open (kernel and user) and closes them.
    void reportAndCloseHandles();

private:
    struct Header {
        POBJECT_TYPE type;
        int32_t refs;
        void (*destroy)(void*);
        char* storage;
        void (*close)(void*) = nullptr;
    };
    struct HandleEntry {
        void* body;
        ACCESS_MASK granted;
        KPROCESSOR_MODE owner;
    };
    Machine& machine_;
    mutable std::recursive_mutex m_;
    std::unordered_map<const void*, Header> objects_;
    std::unordered_map<uintptr_t, HandleEntry> handles_;
    UserHandleResolver resolver_;
    uintptr_t nextHandle_ = 4;
};

// A user-mode event: created by the bridge for its clients, shared with the kernel through
// its handle (reference it with ObReferenceObjectByHandle as ExEventObjectType).
HANDLE createUserEvent(bool manualReset, bool initialState, ACCESS_MASK access = EVENT_ALL_ACCESS);

}  // namespace xh::km
