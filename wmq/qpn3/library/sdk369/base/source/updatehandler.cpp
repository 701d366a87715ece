/*
 * Keeps lists of dependents keyed by an object's FUnknown identity and calls them when a change of
 * that object is triggered. A trigger copies the list into its own array and enters that array on
 * updateStack, so a removal made meanwhile can blank entries the loop has not reached. Deferred
 * changes wait in a queue that triggerDeferredUpdates drains through the same trigger path. The
 * maps, the queue and the stack share one lock.
 */
#include "base/source/updatehandler.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "base/source/fdebug.h"

namespace Kestrafin {

using Base::Thread::FGuard;

namespace {

// The object's FUnknown identity, or null; the reference taken for it is released.
FUnknown* identityOf(FUnknown* object) {
    // An object with several interfaces has several addresses, but COM's identity rule gives one
    // FUnknown pointer for it, which can serve as a map key. The result does not keep the object
    // alive.
    if (!object) return nullptr;
    FUnknown* identity = nullptr;
    if (object->queryInterface(FUnknown::iid, reinterpret_cast<void**>(&identity)) != kResultOk) return nullptr;
    if (identity) identity->release();
    return identity;
}

FIDString classNameOf(FUnknown* object) {
    FObject* o = FCast<FObject>(object);
    return o ? o->isA() : nullptr;
}

// The entries of a running notification are cleared by removeDependent under the lock and
// read by the notifying thread outside it.
IDependent* loadEntry(IDependent*& entry) {
    return std::atomic_ref<IDependent*>(entry).load(std::memory_order_acquire);
}
void clearEntry(IDependent*& entry) {
    std::atomic_ref<IDependent*>(entry).store(nullptr, std::memory_order_release);
}

}  // namespace

FObject*& UpdateHandler::singletonVariable() {
    static FObject* variable = nullptr;
    return variable;
}

UpdateHandler::UpdateHandler() {
    if (!FObject::getUpdateHandler()) FObject::setUpdateHandler(this);
}

UpdateHandler::~UpdateHandler() {
    if (FObject::getUpdateHandler() == static_cast<IUpdateHandler*>(this)) FObject::setUpdateHandler(nullptr);
}

tresult XH_COMCALL UpdateHandler::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidArg) {
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IUpdateHandler)
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IUpdateManager)
    }
    return FObject::queryInterface(iidArg, obj);
}

tresult XH_COMCALL UpdateHandler::addDependent(FUnknown* object, IDependent* dependent) {
    FUnknown* identity = identityOf(object);
    if (!identity || !dependent) return kResultFalse;
    const FIDString objectClass = classNameOf(identity);
    const FIDString dependentClass = classNameOf(dependent);
    FGuard guard(lock);
    // Bits 12 to 19 of the identity's address choose the map: 0x12345678 gives 0x45, map 69.
    // Repeats are not detected: a pair added twice is notified twice per trigger, while one
    // removeDependent drops both records.
    mapFor(identity)[identity].push_back({identity, dependent, objectClass, dependentClass});
    return kResultOk;
}

tresult XH_COMCALL UpdateHandler::removeDependent(FUnknown* object, IDependent* dependent) {
    FUnknown* identity = identityOf(object);
    // A null object takes the dependent out of the lists of all objects; a null dependent drops
    // the object's whole list. With neither there is nothing to select.
    if (!identity && !dependent) return kResultFalse;

    FGuard guard(lock);
    // A notification in progress skips a dependent removed during it.
    for (UpdateData& data : updateStack) {
        // The arrays belong to triggerUpdates calls still in progress. They stay valid here
        // because such a call takes its entry off the stack under this lock before its array goes.
        if (identity && data.object != identity) continue;
        for (uint32 i = 0; i < data.count; ++i)
            if (data.dependents[i] == dependent) clearEntry(data.dependents[i]);
    }

    auto dropDependent = [dependent](std::vector<Dependency>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [dependent](const Dependency& d) { return d.dependent == dependent; }),
                   list.end());
    };

    if (!identity) {
        // Every list of every map; lists that become empty stay.
        for (DependentMap& map : maps)
            for (auto& entry : map) dropDependent(entry.second);
        return kResultOk;
    }

    DependentMap& map = mapFor(identity);
    auto it = map.find(identity);
    if (it != map.end()) {
        if (dependent) {
            dropDependent(it->second);
            // The remaining dependents still need the queued changes, so these are cancelled only
            // once the list is gone.
            if (!it->second.empty()) return kResultOk;
        }
        map.erase(it);
    }
    cancelLocked(identity);
    return kResultOk;
}

tresult XH_COMCALL UpdateHandler::triggerUpdates(FUnknown* object, int32 message) {
    FUnknown* identity = identityOf(object);
    if (!identity) return kResultFalse;

    IDependent* fixed[kFixedDependents];
    std::unique_ptr<IDependent*[]> allocated;
    IDependent** dependents = fixed;
    uint32 count = 0;
    {
        FGuard guard(lock);
        DependentMap& map = mapFor(identity);
        auto it = map.find(identity);
        if (it != map.end()) {
            for (const Dependency& d : it->second) {
                // Reached with the 1025th record: the 1024 pointers move to a heap array of 10240
                // and the new one goes to index 1024. If the allocation fails, the check below
                // ends the copy and the first 1024 are still notified.
                if (count == kFixedDependents && !allocated) {
                    allocated.reset(new (std::nothrow) IDependent*[kMaxDependents]);
                    if (allocated) {
                        std::copy(fixed, fixed + count, allocated.get());
                        dependents = allocated.get();
                    }
                }
                // Tested before the write, so count cannot pass the end of the array in use.
                if (count == kMaxDependents || (count == kFixedDependents && !allocated)) {
                    debugPrint("%s(%d) : %s\n", kOverflowFile, int(kOverflowLine), "Dependency overflow");
                    break;
                }
                dependents[count++] = d.dependent;
            }
            // Pushed under the same lock as the copy, so no removal can fall between the copy and
            // its entry on the stack.
            if (count > 0) updateStack.push_back({identity, dependents, count});
        }
    }

    // Each entry is loaded just before its call, so a dependent removed by an earlier update in
    // this loop is skipped. Dependents added meanwhile are not in the copy and wait for the next
    // trigger.
    for (uint32 i = 0; i < count; ++i)
        if (IDependent* dependent = loadEntry(dependents[i])) dependent->update(identity, message);

    if (count > 0) {
        FGuard guard(lock);
        // The array's address identifies this call's entry. The object would not, since nested
        // triggers or other threads may have entries for the same one.
        for (auto it = updateStack.rbegin(); it != updateStack.rend(); ++it) {
            if (it->dependents == dependents) {
                // A reverse iterator's base() lies one element past the one it refers to, hence
                // the step: with three entries and a match at rbegin(), the erased index is 2.
                updateStack.erase(std::next(it).base());
                break;
            }
        }
    }
    // Runs even when there were no dependents, and only after this call's entry has left the
    // stack.
    doUpdateDone(identity, message);
    return count > 0 ? kResultOk : kResultFalse;
}

tresult XH_COMCALL UpdateHandler::deferUpdates(FUnknown* object, int32 message) {
    FUnknown* identity = identityOf(object);
    if (!identity) return kResultFalse;
    FGuard guard(lock);
    DependentMap& map = mapFor(identity);
    // Without a list there is nobody to notify later, so the change is completed at once instead
    // of queued.
    if (map.find(identity) == map.end()) {
        doUpdateDone(identity, message);
        return kResultOk;
    }
    // Equal changes merge: deferring messages 1, 2, 1 for one object leaves two entries, in the
    // order of first arrival.
    for (const DeferredChange& change : deferred)
        if (change.object == identity && change.message == message) return kResultOk;
    deferred.push_back({identity, message});
    return kResultOk;
}

tresult XH_COMCALL UpdateHandler::cancelUpdates(FUnknown* object) {
    FUnknown* identity = identityOf(object);
    if (!identity) return kResultFalse;
    FGuard guard(lock);
    cancelLocked(identity);
    return kResultOk;
}

tresult XH_COMCALL UpdateHandler::triggerDeferredUpdates(FUnknown* object) {
    std::vector<DeferredChange> carried;
    FUnknown* identity = nullptr;
    if (object) {
        identity = identityOf(object);
        if (!identity) return kResultOk;
    }
    for (;;) {
        DeferredChange change{};
        bool busy = false;
        {
            // Each round searches the queue afresh, because triggerUpdates runs after the lock is
            // released and dependents may add or cancel changes, which would invalidate a kept
            // iterator. Changes deferred during the flush can thus be delivered by it too.
            FGuard guard(lock);
            auto it = identity ? std::find_if(deferred.begin(), deferred.end(),
                                              [identity](const DeferredChange& c) { return c.object == identity; })
                               : deferred.begin();
            if (it == deferred.end()) break;
            change = *it;
            deferred.erase(it);
            busy = isNotifying(change.object);
        }
        // A change of an object whose notification is running waits for the next flush.
        if (busy)
            carried.push_back(change);
        else
            triggerUpdates(change.object, change.message);
    }
    // Put back only after the loop: returned at once, a busy change would be found again in the
    // next round and the loop might not end.
    carryOver(carried);
    return kResultOk;
}

uint32 UpdateHandler::countDependencies(FUnknown* object) {
    FGuard guard(lock);
    uint32 count = 0;
    if (!object) {
        for (const DependentMap& map : maps)
            for (const auto& entry : map) count += uint32(entry.second.size());
        return count;
    }
    FUnknown* identity = identityOf(object);
    if (!identity) return 0;
    const DependentMap& map = mapFor(identity);
    auto it = map.find(identity);
    return it == map.end() ? 0 : uint32(it->second.size());
}

bool UpdateHandler::hasDependents(FUnknown* object) {
    FUnknown* identity = identityOf(object);
    if (!identity) return false;
    FGuard guard(lock);
    const DependentMap& map = mapFor(identity);
    return map.find(identity) != map.end();
}

bool UpdateHandler::hasDeferredChange(FUnknown* object) {
    FUnknown* identity = identityOf(object);
    if (!identity) return false;
    FGuard guard(lock);
    return std::any_of(deferred.begin(), deferred.end(),
                       [identity](const DeferredChange& c) { return c.object == identity; });
}

void UpdateHandler::printForObject(FUnknown* object) {
    FUnknown* identity = identityOf(object);
    if (!identity) return;
    // Records hold IDependent pointers, which can differ from the identity, so the object's own
    // IDependent pointer is needed to recognise it as a dependent. It is only compared, so its
    // reference is given back at once.
    IDependent* asDependent = nullptr;
    if (identity->queryInterface(IDependent::iid, reinterpret_cast<void**>(&asDependent)) == kResultOk && asDependent)
        asDependent->release();
    else
        asDependent = nullptr;

    auto text = [](FIDString s) { return s ? s : ""; };
    auto address = [](const void* p) { return static_cast<long long>(reinterpret_cast<uintptr_t>(p)); };

    FGuard guard(lock);
    bool header = false;
    for (const auto& entry : mapFor(identity)) {
        for (const Dependency& d : entry.second) {
            if (d.object != identity && !(asDependent && d.dependent == asDependent)) continue;
            if (!header) {
                debugPrint("Dependencies for object %8lld %s\n", address(identity), text(classNameOf(identity)));
                header = true;
            }
            debugPrint("%s %8lld\n <- %s %8lld\n", text(d.dependentClass), address(d.dependent),
                       text(d.objectClass), address(d.object));
        }
    }
}

bool UpdateHandler::isNotifying(FUnknown* identity) const {
    return std::any_of(updateStack.begin(), updateStack.end(),
                       [identity](const UpdateData& d) { return d.object == identity; });
}

// The caller must hold the lock. Changes of other objects keep their order.
void UpdateHandler::cancelLocked(FUnknown* identity) {
    deferred.erase(std::remove_if(deferred.begin(), deferred.end(),
                                  [identity](const DeferredChange& c) { return c.object == identity; }),
                   deferred.end());
}

void UpdateHandler::doUpdateDone(FUnknown* identity, int32 message) {
    if (message == IDependent::kDestroyed) return;
    if (FObject* object = FCast<FObject>(identity)) object->updateDone(message);
}

void UpdateHandler::carryOver(std::vector<DeferredChange>& carried) {
    if (carried.empty()) return;
    FGuard guard(lock);
    // Goes behind whatever was queued in the meantime, in the order the flush took the changes
    // out.
    deferred.insert(deferred.end(), carried.begin(), carried.end());
}

}  // namespace Kestrafin
