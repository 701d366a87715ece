// Objects for dependency tests: a watched object that counts updateDone calls and a
// dependent that records its updates and can run an action inside one.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "base/source/fobject.h"
#include "base/source/updatehandler.h"

namespace sdktest {

struct Watched : Kestrafin::FObject {
    std::vector<Kestrafin::int32> done;
    void updateDone(Kestrafin::int32 msg) override { done.push_back(msg); }
    KESTRAFIN_OBJ_METHODS(Watched, FObject)
};

struct Dependent : Kestrafin::FObject {
    std::vector<std::pair<Kestrafin::FUnknown*, Kestrafin::int32>> updates;
    std::function<void()> onUpdate;
    void XH_COMCALL update(Kestrafin::FUnknown* changed, Kestrafin::int32 msg) override {
        updates.emplace_back(changed, msg);
        if (onUpdate) onUpdate();
    }
    KESTRAFIN_OBJ_METHODS(Dependent, FObject)
};

// Installs a handler of its own as FObject's handler for one test.
struct LocalHandler {
    Kestrafin::IUpdateHandler* previous = Kestrafin::FObject::getUpdateHandler();
    Kestrafin::UpdateHandler* handler = new Kestrafin::UpdateHandler;
    LocalHandler() { Kestrafin::FObject::setUpdateHandler(handler); }
    ~LocalHandler() {
        Kestrafin::FObject::setUpdateHandler(previous);
        handler->release();
    }
    Kestrafin::UpdateHandler* operator->() { return handler; }
};

}  // namespace sdktest
