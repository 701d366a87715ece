// The process-wide register of dependencies between SDK objects: dependents of an object
// are told (IDependent::update) when the object reports a change, now or deferred.
//
// All tables change under the handler's recursive lock; notifications run outside it on the
// thread that reported the change, so a dependent's update may add or remove dependents,
// trigger further updates or cancel changes. The handler never holds references to
// dependents: objects remove their registrations themselves before they go.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "base/source/flock.h"
#include "base/source/fobject.h"
#include "interfaces/iupdatemanager.h"

namespace Kestrafin {

class UpdateHandler : public FObject, public IUpdateHandler, public IUpdateManager {
public:
    // Notifications of up to this many dependents use a fixed array.
    static constexpr uint32 kFixedDependents = 1024;
    // At most this many dependents of one object are notified; more is "Dependency overflow".
    static constexpr uint32 kMaxDependents = 10240;
    static constexpr int32 kMapCount = 256;
    // Source position printed with the overflow report.
    static constexpr const char8* kOverflowFile = "base/source/updatehandler";
    static constexpr int32 kOverflowLine = 395;

    // Becomes FObject's handler unless one is set already.
    UpdateHandler();
    // Frees the tables without notifying anyone; clears FObject's handler when it is this.
    ~UpdateHandler() override;

    // FObject's own one-argument forms stay callable beside the handler's.
    using FObject::addDependent;
    using FObject::removeDependent;

    // IUpdateHandler
    tresult XH_COMCALL addDependent(FUnknown* object, IDependent* dependent) override;
    tresult XH_COMCALL removeDependent(FUnknown* object, IDependent* dependent) override;
    tresult XH_COMCALL triggerUpdates(FUnknown* object, int32 message) override;
    tresult XH_COMCALL deferUpdates(FUnknown* object, int32 message) override;
    // IUpdateManager
    tresult XH_COMCALL cancelUpdates(FUnknown* object) override;
    tresult XH_COMCALL triggerDeferredUpdates(FUnknown* object = nullptr) override;

    // Dependency records of the object, or of every object for null.
    uint32 countDependencies(FUnknown* object = nullptr);
    bool hasDependents(FUnknown* object);
    bool hasDeferredChange(FUnknown* object);
    // Lists the object's dependencies through the debug reporter.
    void printForObject(FUnknown* object);

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(FObject)
    KESTRAFIN_OBJ_METHODS(UpdateHandler, FObject)

    // The variable that holds the module's handler once a controller created it (owned by
    // the singleton registry).
    static FObject*& singletonVariable();
    static UpdateHandler* instance() { return static_cast<UpdateHandler*>(singletonVariable()); }

private:
    struct Dependency {
        FUnknown* object;
        IDependent* dependent;
        FIDString objectClass;  // isA of an FObject, else null
        FIDString dependentClass;
    };
    struct DeferredChange {
        FUnknown* object;
        int32 message;
    };
    struct UpdateData {
        FUnknown* object;
        IDependent** dependents;
        uint32 count;
    };
    using DependentMap = std::unordered_map<FUnknown*, std::vector<Dependency>>;

    DependentMap& mapFor(FUnknown* identity) { return maps[(reinterpret_cast<uintptr_t>(identity) >> 12) & 255]; }
    bool isNotifying(FUnknown* identity) const;
    void cancelLocked(FUnknown* identity);
    void doUpdateDone(FUnknown* identity, int32 message);
    void carryOver(std::vector<DeferredChange>& carried);

    Base::Thread::FLock lock{"UpdateHandler"};
    DependentMap maps[kMapCount];
    std::deque<DeferredChange> deferred;
    std::vector<UpdateData> updateStack;
};

}  // namespace Kestrafin
