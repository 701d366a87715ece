// Mix-in through which controls and choosers tell dependent objects of changes by message,
// with optional deferral: while deferred, each distinct message is kept once and sent when
// the outermost deferral ends.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "qpnguibase.h"

namespace QPNGUI {

class IDependency {
public:
  // The same object may be added twice; it is then told twice. Not counted.
  virtual void addDependency(CBaseObject* obj);
  // Removes every entry equal to obj.
  virtual void removeDependency(CBaseObject* obj);
  // Sends notify (this object, message) to every dependent, or keeps the message while
  // deferred.
  virtual void changed(IdStringPtr message);
  // Pair true with false; the last false sends the kept messages in ascending pointer order.
  // An unpaired false is reported and changes nothing.
  virtual void deferChanges(bool state = true);
  virtual ~IDependency();

  int32_t getDeferChangeCount() const { return deferCount; }
  std::size_t getNbDependents() const { return dependents.size(); }

  // deferChanges (true) for the scope's lifetime.
  class DeferChanges {
  public:
    explicit DeferChanges(IDependency* object) : object(object) { object->deferChanges(true); }
    ~DeferChanges() { object->deferChanges(false); }
    DeferChanges(const DeferChanges&) = delete;
    DeferChanges& operator=(const DeferChanges&) = delete;

  private:
    IDependency* object;
  };

private:
  int32_t deferCount{0};
  std::set<IdStringPtr> deferredChanges;
  std::vector<CBaseObject*> dependents;
};

}  // namespace QPNGUI
