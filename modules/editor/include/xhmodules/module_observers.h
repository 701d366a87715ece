// The device observers of the module editors: the shared value and meter sinks
// (xhclient/observer_sinks.h), with the editor as their target. Their editor creates them,
// keeps them for its whole life and deletes them after removing them from the service.
//
// Threads: MemObserver::Notify runs on the thread that changed the value (the service's
// receive thread for device changes, the writer's thread otherwise); MeterObserver::Notify on
// the service's meter thread. Neither locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "quorvel/client.h"
#include "xhclient/observer_sinks.h"

class ZEffect;

namespace Kestrafin::Module {

class DgmEditor;

using xh::client::MemObserver;
using xh::client::MeterObserver;

// The meters of a module editor: its meter observer and the model service of the editor's
// device memory. GUI thread.
class ModuleMeters {
public:
    explicit ModuleMeters(DgmEditor* editor);
    // release().
    ~ModuleMeters();
    ModuleMeters(const ModuleMeters&) = delete;
    ModuleMeters& operator=(const ModuleMeters&) = delete;

    // Takes the model service of api (null when it offers none) in place of the one held.
    void bind(xh::client::IXHQuorvel* api);
    // Adds the observer to the service once more on every call: the service keeps duplicates
    // and tells each one every frame.
    void add();
    // Removes every entry of the observer and releases the service; the observer then tells
    // its editor nothing more.
    void release();

    xh::client::IModelService* service() const { return mService; }
    MeterObserver* observer() { return &mObserver; }

private:
    MeterObserver mObserver;
    xh::client::IModelService* mService = nullptr;
};

// Puts count levels into effect's VU buffer (meters 0 .. count - 1) and flushes it; nothing
// without an effect or a VU buffer.
void putVuLevels(ZEffect* effect, const std::atomic<float>* levels, int count);

// The levels of a module editor's N meters, handed from the meter thread to the GUI thread:
// set and published on the meter thread, put into the effect's VU buffer with the repaint.
template <int N>
class MeterLevels {
public:
    void set(int meter, float level) { mLevels[meter].store(level, std::memory_order_relaxed); }
    // The levels set so far are ready for the GUI thread.
    void publish() { mPending.store(true, std::memory_order_release); }
    // GUI thread: the levels published since the last call, when any were.
    void flushTo(ZEffect* effect) {
        if (mPending.exchange(false, std::memory_order_acquire)) putVuLevels(effect, mLevels, N);
    }

private:
    std::atomic<float> mLevels[N] = {};
    std::atomic<bool> mPending{false};
};

// Sets *out to null, then to object's model service when object offers one (a reference the
// caller releases). The QueryInterface result.
HRESULT getModelService(IUnknown* object, xh::client::IModelService** out);

}  // namespace Kestrafin::Module
