/*
 * Stores the addresses of the variables that hold the module's singletons and releases the objects
 * when the module unloads. getSingleton takes the lock, checks for termination, then creates and
 * registers; the SingletonRegistry functions forward to one shared list. Because addresses are
 * stored, a registered variable must stay valid until termination.
 */
#include "base/source/fsingleton.h"

#include "base/source/fdebug.h"
#include "base/source/fobject.h"

namespace Kestrafin {

SingletonList::~SingletonList() {
    terminate();
}

void SingletonList::lock() {
    if (!singletonLock) singletonLock = new Base::Thread::FLock("FLock");
    singletonLock->lock();
}

void SingletonList::unlock() {
    if (singletonLock) singletonLock->unlock();
}

void SingletonList::registerInstance(FObject** variable) {
    KESTRAFIN_ASSERT(singletonsTerminated == false);
    if (singletonsTerminated || !variable) return;
    if (!list) list = new std::vector<FObject**>;
    list->push_back(variable);
}

void SingletonList::terminate() {
    // Set before the loop: a destructor run by it may ask for a new singleton, and registering
    // that one would change the list being walked.
    singletonsTerminated = true;
    if (list) {
        for (FObject** variable : *list) {
            if (*variable) (*variable)->release();
            *variable = nullptr;
        }
        delete list;
        list = nullptr;
    }
    // No thread may hold the lock or wait for it here.
    delete singletonLock;
    singletonLock = nullptr;
}

namespace {
// Constructed first among the module's objects, so its destructor (the registry's
// termination) runs late at unload.
#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
SingletonList gModuleSingletons;
}  // namespace

SingletonList& SingletonRegistry::instance() {
    return gModuleSingletons;
}
void SingletonRegistry::lock() {
    gModuleSingletons.lock();
}
void SingletonRegistry::unlock() {
    gModuleSingletons.unlock();
}
bool SingletonRegistry::isTerminated() {
    return gModuleSingletons.isTerminated();
}
void SingletonRegistry::registerInstance(FObject** variable) {
    gModuleSingletons.registerInstance(variable);
}
void SingletonRegistry::terminate() {
    gModuleSingletons.terminate();
}

}  // namespace Kestrafin
