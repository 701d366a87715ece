/*
 * Delivers change messages to the registered dependents, or stores them while a deferral is open.
 * The end of the outermost deferral feeds the stored messages back through changed, so both routes
 * share one delivery path. Dependents have to unregister before this object dies; leftovers are
 * reported.
 */
#include "idependency.h"

#include <algorithm>

#include "qpnguidebug.h"

namespace QPNGUI {

namespace {
constexpr const char* kDependencyFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/idependency";
}

void IDependency::addDependency(CBaseObject* obj) { dependents.push_back(obj); }

void IDependency::removeDependency(CBaseObject* obj) { std::erase(dependents, obj); }

void IDependency::changed(IdStringPtr message) {
  if (deferCount > 0) {
    deferredChanges.insert(message);
    return;
  }
  if (dependents.empty())
    return;
  auto* sender = dynamic_cast<CBaseObject*>(this);
  // Dependents added or removed while they are told do not change this pass.
  const std::vector<CBaseObject*> snapshot = dependents;
  // Every dependent is retained before the first is told, so one released by another's notify
  // still exists for the later loops.
  for (CBaseObject* obj : snapshot)
    obj->remember();
  for (CBaseObject* obj : snapshot)
    obj->notify(sender, message);
  for (CBaseObject* obj : snapshot)
    obj->forget();
}

void IDependency::deferChanges(bool state) {
  if (state) {
    ++deferCount;
    return;
  }
  if (deferCount == 0) {
    reportAssertion(kDependencyFile, "95", "deferChanges (false) without deferChanges (true)");
    return;
  }
  if (--deferCount == 0) {
    std::set<IdStringPtr> messages;
    // Emptied before sending, so a message deferred again by a receiver is collected afresh.
    messages.swap(deferredChanges);
    for (IdStringPtr message : messages)
      changed(message);
  }
}

IDependency::~IDependency() {
  if (!dependents.empty())
    reportAssertion(kDependencyFile, "112");
}

}  // namespace QPNGUI
