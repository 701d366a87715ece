// FObject: the reference-counted base class of every SDK class.
#pragma once

#include <cstring>

#include "interfaces/idependent.h"

namespace Kestrafin {

// The count an object holds while it is being destroyed, so that an addRef/release pair
// made during destruction does not delete it again.
inline constexpr int32 kDestructionRefCount = -1000;

class FObject : public IDependent {
public:
    FObject() = default;
    FObject(const FObject&) {}
    FObject& operator=(const FObject&) { return *this; }

    // Answers FUnknown, IDependent and FObject::iid; derived classes answer their own
    // interfaces first and end with this one. A null id or out-pointer: kInvalidArgument,
    // nothing written and no reference added.
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;
    void XH_COMCALL update(FUnknown* changedUnknown, int32 message) override;

    virtual ~FObject() = default;

    virtual bool isA(FIDString s) const { return isTypeOf(s, false); }
    virtual FIDString isA() const { return getFClassID(); }
    // True when s is this class's name; FObject answers only "FObject".
    virtual bool isTypeOf(FIDString s, bool askBaseClass = true) const;

    // Dependency operations go through the process-wide update handler, when it exists.
    virtual void addDependent(IDependent* dep);
    virtual void removeDependent(IDependent* dep);
    virtual void changed(int32 msg = kChanged);
    virtual void deferUpdate(int32 msg = kChanged);
    virtual void updateDone(int32 /*msg*/) {}
    virtual bool isEqualInstance(FUnknown* other) { return static_cast<FUnknown*>(this) == other; }

    int32 getRefCount() const { return refCount; }

    static FIDString getFClassID() { return "FObject"; }
    static bool classIDsEqual(FIDString a, FIDString b) { return a && b && std::strcmp(a, b) == 0; }

    // Filled with a new GUID when the module loads; means nothing to another module.
    static FUID iid;
    // Fills iid once per module load (later calls do nothing); false when the system gave no
    // GUID, and the id then stays zero.
    static bool initClassId();

    static void setUpdateHandler(IUpdateHandler* handler) { gUpdateHandler = handler; }
    static IUpdateHandler* getUpdateHandler() { return gUpdateHandler; }

protected:
    int32 refCount = 1;

private:
    static IUpdateHandler* gUpdateHandler;
};

static_assert(sizeof(FObject) == (sizeof(void*) == 8 ? 16 : 8));

// Gets the FObject behind an FUnknown of this module, or null.
template <class C>
C* FCast(FUnknown* unknown) {
    if (!unknown) return nullptr;
    FObject* object = nullptr;
    if (unknown->queryInterface(FObject::iid, reinterpret_cast<void**>(&object)) != kResultOk || !object)
        return nullptr;
    object->release();
    return object->isTypeOf(C::getFClassID(), true) ? static_cast<C*>(object) : nullptr;
}

}  // namespace Kestrafin

// Class-name operations of a class derived from FObject.
#define KESTRAFIN_OBJ_METHODS(className, baseClass)                                              \
    static ::Kestrafin::FIDString getFClassID() { return #className; }                          \
    bool isA(::Kestrafin::FIDString s) const override { return isTypeOf(s, false); }            \
    ::Kestrafin::FIDString isA() const override { return className::getFClassID(); }           \
    bool isTypeOf(::Kestrafin::FIDString s, bool askBaseClass = true) const override {          \
        return ::Kestrafin::FObject::classIDsEqual(s, #className) ||                            \
               (askBaseClass && baseClass::isTypeOf(s, true));                                  \
    }

// FUnknown reference counting of a class that also derives from other interfaces.
#define KESTRAFIN_REFCOUNT_METHODS(baseClass)                                                    \
    ::Kestrafin::uint32 XH_COMCALL addRef() override { return baseClass::addRef(); }             \
    ::Kestrafin::uint32 XH_COMCALL release() override { return baseClass::release(); }

// Inside queryInterface: answers one interface of the object. A null id or out-pointer
// falls through to FObject::queryInterface, which refuses it.
#define KESTRAFIN_QUERY_INTERFACE(iidArg, objArg, InterfaceName)                                 \
    if ((iidArg) && (objArg) && ::Kestrafin::FUID::fromTUID(iidArg) == InterfaceName::iid) {     \
        addRef();                                                                             \
        *(objArg) = static_cast<InterfaceName*>(this);                                          \
        return ::Kestrafin::kResultOk;                                                        \
    }
