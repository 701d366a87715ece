// Module-wide singletons: created on first use, registered, and released in registration
// order when the module unloads.
#pragma once

#include <vector>

#include "base/source/flock.h"

namespace Kestrafin {

class FObject;

// One registry's state. The module has one (used through SingletonRegistry); tests make
// their own.
class SingletonList {
public:
    constexpr SingletonList() = default;
    // Terminates the registry when that has not happened yet.
    ~SingletonList();
    SingletonList(const SingletonList&) = delete;
    SingletonList& operator=(const SingletonList&) = delete;

    // Creates the lock on first use, then takes it.
    void lock();
    void unlock();
    bool isTerminated() const { return singletonsTerminated; }
    // variable holds a new singleton (one reference, now owned by the registry). Refused,
    // with a failed-check report, once terminated; the caller then keeps its reference.
    void registerInstance(FObject** variable);
    // Marks the registry terminated, releases every registered object first-registered
    // first and clears its variable, frees the list and deletes the lock. Takes no lock.
    void terminate();

    size_t size() const { return list ? list->size() : 0; }

private:
    bool singletonsTerminated = false;
    std::vector<FObject**>* list = nullptr;
    Base::Thread::FLock* singletonLock = nullptr;
};

// The module's registry; terminated when the module unloads.
class SingletonRegistry {
public:
    static void lock();
    static void unlock();
    static bool isTerminated();
    static void registerInstance(FObject** variable);
    static void terminate();
    static SingletonList& instance();
};

// The creation pattern: returns the module's one T (an FObject class) held in variable,
// creating and registering it on first use; null once the registry is terminated.
template <class T>
T* getSingleton(FObject*& variable) {
    SingletonRegistry::lock();
    if (!SingletonRegistry::isTerminated() && !variable) {
        variable = new T;
        SingletonRegistry::registerInstance(&variable);
    }
    T* result = static_cast<T*>(variable);
    SingletonRegistry::unlock();
    return result;
}

}  // namespace Kestrafin
