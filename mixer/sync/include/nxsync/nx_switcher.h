// The mixer's side of the device hand-over with the host extension.
//
// Two named objects are shared with the taking side: an auto-reset event that it sets to ask
// for the device, and a mutex whose owner may drive the device. The switcher's thread takes
// the mutex whenever it is free, keeps it until the event is set, then lets it go and starts
// over, telling a handler at each step. The taking side sets the event, waits up to
// kTakerWaitMs for the mutex, resets the event once it holds it and releases it when done.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "nxsync/nx_thread.h"
#include "xh/ids.h"

namespace nxsync {

inline constexpr uint32_t kSwitchSliceMs = 500;      // each wait of the loop; stop is seen per slice
inline constexpr uint32_t kSwitchPauseMs = 200;      // after a release, before asking again
inline constexpr uint32_t kSwitchAckLimitMs = 2500;  // longest wait for the GUI to let go
inline constexpr uint32_t kTakerWaitMs = 3000;       // the taking side's wait for the mutex
static_assert(kSwitchAckLimitMs < kTakerWaitMs, "the mutex must come free before the taker gives up");

struct NXSwitchTimes {
    uint32_t sliceMs = kSwitchSliceMs;
    uint32_t pauseMs = kSwitchPauseMs;
    uint32_t ackLimitMs = kSwitchAckLimitMs;
    uint32_t takerWaitMs = kTakerWaitMs;

    // Every interval at `percent` of its value (at least 1 ms), so tests run faster.
    static NXSwitchTimes scaled(uint32_t percent);
};

// What the switcher reports. Every call but acknowledge comes on the switcher's thread, which
// must not touch GUI objects: post to the GUI thread instead.
class CNXSwitcherHandler {
public:
    virtual ~CNXSwitcherHandler() = default;
    // The GUI has finished with the device (any thread; also called when the switcher stops).
    virtual void acknowledge() {}
    // Before each attempt to take the mutex.
    virtual void beforeLock() = 0;
    // The switcher now owns the mutex: the device may be used.
    virtual void onAcquired() = 0;
    // The device is asked for (or the switcher stops); returns when the mutex may go.
    virtual void onRequested() = 0;
    // The mutex was released.
    virtual void onReleased() = 0;
};

class CNXSwitcherLow {
public:
    // Opens or creates the two shared objects; takes nothing and starts no thread.
    explicit CNXSwitcherLow(const char* eventName = xh::ids::kDeviceSwitchEventName,
                            const char* mutexName = xh::ids::kDeviceSwitchMutexName,
                            const NXSwitchTimes& times = {});
    // Stops the thread (see stop), then deletes the handler.
    virtual ~CNXSwitcherLow();
    CNXSwitcherLow(const CNXSwitcherLow&) = delete;
    CNXSwitcherLow& operator=(const CNXSwitcherLow&) = delete;

    // Refused (false, the handler stays the caller's) while running. Otherwise the switcher
    // owns `handler` from now on and starts its thread; true when the thread runs.
    bool start(CNXSwitcherHandler* handler);
    // Asks the thread to end, acknowledges on the handler's behalf until it has ended and
    // joins it; the loop releases the mutex if it owns it. Within about one slice. Called
    // from the thread that started it; does nothing when not running.
    void stop();

    bool started() const { return started_; }
    bool finished() const { return finished_; }

private:
    static uint32_t XH_COMCALL threadProc(void* parameter);
    uint32_t run();
    // Waits on `object` in slices until `done` says so or stop is asked; a wait that fails
    // at once sleeps the slice instead of spinning.
    template <class Object, class Done>
    uint32_t waitInSlices(Object& object, Done done);
    void pause(uint32_t ms);

    NXSwitchTimes times_;
    std::unique_ptr<CNXThread> thread_;
    std::unique_ptr<CNXEvent> event_;
    std::unique_ptr<CNXMutex> mutex_;
    std::unique_ptr<CNXEvent> stopEvent_;  // unnamed: cuts pauses short on stop
    std::unique_ptr<CNXSwitcherHandler> handler_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
};

}  // namespace nxsync
