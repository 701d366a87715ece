/*
 * Forwards the ILock calls to a recursive mutex; each lock needs its own unlock.
 */
#include "base/source/flock.h"

namespace Kestrafin::Base::Thread {

FLock::FLock(const char8*) {}

FLock::~FLock() = default;

void FLock::lock() {
    mutex.lock();
}

void FLock::unlock() {
    mutex.unlock();
}

bool FLock::trylock() {
    return mutex.try_lock();
}

}  // namespace Kestrafin::Base::Thread
