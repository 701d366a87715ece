// StartStreaming, StopStreaming, OutputReady and the two threads that carry the low-latency
// protocol: one buffer switch per period event of the driver, and host messages outside the
// real-time path.
#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>

#include "plyx/plyx_driver.h"
#include "status_access.h"

namespace xh::plyx {

using namespace zkusb;

namespace {
// BufferFlags bits the library reads from its copy of the record.
constexpr uint32_t kBfOutputReady = 0x4;
constexpr uint32_t kBfNoOutputReady = 0x10;
constexpr uint32_t kBfDriverCountsSwitches = 0x20000;

constexpr uint32_t kHandshakeOutputReady = 1;
constexpr uint32_t kHandshakeProcessing = 2;
constexpr uint32_t kHandshakeOutputReadyMissed = 8;
}  // namespace

uint32_t CZua_Plyx::PeriodMs() const {
    const uint32_t rate = info_.SampleRate ? info_.SampleRate : 1;
    const uint64_t ms = uint64_t(static_cast<uint32_t>(bufferSize_) / DsdFactor()) * 1000 / rate;
    return ms ? static_cast<uint32_t>(ms) : 1;
}

// A reader that sees a new value also sees the odd count stored before it.
void CZua_Plyx::PublishPosition() {
    const uint32_t sequence = positionSequence_.load(std::memory_order_relaxed);
    positionSequence_.store(sequence + 1, std::memory_order_relaxed);
    publishedPosition_.store(static_cast<uint64_t>(samplePosition_), std::memory_order_release);
    publishedTimeNs_.store(systemTimeNs_, std::memory_order_release);
    positionSequence_.store(sequence + 2, std::memory_order_release);
}

void CZua_Plyx::PostRateChanged(uint32_t rate) {
    pendingRateValue_ = rate;
    pendingRate_ = true;
}
void CZua_Plyx::PostReset() { pendingReset_ = true; }
void CZua_Plyx::PostOverload() { pendingOverload_ = true; }

int32_t XH_COMCALL CZua_Plyx::StartStreaming() {
    if (!Ready() || !buffersCreated_.load() || !haveCallbacks_.load()) return kPlyxNotPresent;
    if (streaming_.load()) return kPlyxOk;
    // A thread that a stop from inside its own switch could not wait for ends now.
    bufferThread_.Join();
    streaming_ = true;
    samplePosition_ = 0;
    systemTimeNs_ = 0;
    PublishPosition();
    halfIndex_ = 0;
    haveTimeBase_ = false;
    xhplat::EventReset(stopEvent_);
    const auto priority = priorityValue_ == kPriorityTimeCritical ? xhplat::ThreadPriority::TimeCritical
                                                                  : xhplat::ThreadPriority::Normal;
    if (!bufferThread_.Start([this] { BufferSwitchThread(); }, priority)) {
        streaming_ = false;
        return kPlyxHwMalfunction;
    }
    return kPlyxOk;
}

// Cooperative: the thread sees the stop event in every wait and returns; nothing is killed.
int32_t XH_COMCALL CZua_Plyx::StopStreaming() {
    if (!Ready()) return kPlyxNotPresent;
    if (!streaming_.exchange(false)) return kPlyxOk;
    xhplat::EventSet(stopEvent_);
    bufferThread_.Join();
    Ioctl(IOCTL_ZKUSB_STOP_STREAMING, nullptr, 0, nullptr, 0);
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::OutputReady() {
    if (params_.BufferFlags & kBfNoOutputReady) return kPlyxNotPresent;
    if (!buffersCreated_.load() || !(params_.BufferFlags & kBfOutputReady)) return kPlyxOk;
    std::lock_guard block(blockLock_);
    ZKUSB_STATUS_BLOCK* st = Status();
    if (!st) return kPlyxOk;
    SharedOr(st->Handshake, kHandshakeOutputReady);
    SharedStore(st->AckedSwitchPosition, lastSwitchPosition_.load());
    xhplat::EventSet(outputReadyEvent_);
    xhplat::EventSet(outputReadyWake_);
    outputReadyUsed_ = true;
    return kPlyxOk;
}

void CZua_Plyx::DoBufferSwitch() {
    if (!streaming_.load() || !haveCallbacks_.load()) return;
    const uint64_t ms = haveTimeBase_ ? driverTimeMs_ : xhplat::TickCount32();
    systemTimeNs_ = ms * 1000000ull;
    samplePosition_ += bufferSize_;
    PublishPosition();
    if (timeInfoOn_ && callbacks_.bufferSwitchTimeInfo) {
        time_.samplePosition = samplePosition_;
        time_.systemTime = {static_cast<uint32_t>(systemTimeNs_ >> 32), static_cast<uint32_t>(systemTimeNs_)};
        callbacks_.bufferSwitchTimeInfo(&time_, halfIndex_, 1);
        time_.flags &= ~(kTimeSampleRateChanged | kTimeClockSourceChanged);
    } else if (callbacks_.bufferSwitch) {
        callbacks_.bufferSwitch(halfIndex_, 1);
    }
    halfIndex_ ^= 1;
}

void CZua_Plyx::SilenceInput() {
    // A host disposing of its buffers holds the lock: its blocks are going anyway.
    std::unique_lock block(blockLock_, std::try_to_lock);
    if (block.owns_lock() && capture_ && captureSize_ > sizeof(ZKUSB_STATUS_BLOCK))
        std::memset(capture_ + sizeof(ZKUSB_STATUS_BLOCK), 0, captureSize_ - sizeof(ZKUSB_STATUS_BLOCK));
}

void CZua_Plyx::BufferSwitchThread() {
    Counters().bufferSwitchThreads.fetch_add(1);
    void* task = priorityValue_ != kPriorityTimeCritical ? xhplat::EnterProAudioClass() : nullptr;
    if (task) {
        const int32_t level = std::clamp<int32_t>(priorityValue_, int32_t(xhplat::ProAudioPriority::VeryLow),
                                                  int32_t(xhplat::ProAudioPriority::Critical));
        xhplat::SetProAudioPriority(task, static_cast<xhplat::ProAudioPriority>(level));
    }
    ZKUSB_STATUS_BLOCK* st = Status();
    const uint32_t dsd = DsdFactor();
    const int32_t hostBuffer = bufferSize_ > 0 ? bufferSize_ : 1;
    const uint32_t periodFrames = static_cast<uint32_t>(hostBuffer) / dsd;

    // A host may dispose of its buffers inside a switch: the blocks are then gone, and the
    // thread leaves without touching them again.
    const uint32_t blocks = blocksGeneration_.load();
    auto switchKeepsBlocks = [&] {
        DoBufferSwitch();
        return blocksGeneration_.load() == blocks;
    };

    // Both halves filled before the device runs.
    bool stop = !switchKeepsBlocks() || xhplat::WaitOne(stopEvent_, PeriodMs()) == xhplat::kWaitObject0;
    if (!stop) stop = !switchKeepsBlocks();
    if (!stop) {
        Ioctl(IOCTL_ZKUSB_START_STREAMING, nullptr, 0, nullptr, 0);
        SharedStore(st->ClientCounter0, 0u);
    }

    // The state lock for a handshake, or false once streaming stops: a host that stops from
    // inside a message holds this lock while it waits for this thread to end.
    auto lockState = [this](std::unique_lock<std::recursive_mutex>& lock) {
        while (!lock.try_lock())
            if (xhplat::WaitOne(stopEvent_, 1) == xhplat::kWaitObject0) return false;
        return true;
    };

    uint32_t timeout = ActiveTimings().firstSilenceMs;
    bool silentOnce = false;
    uint64_t previous = uint64_t(0) - periodFrames;
    const xhplat::Handle waits[2] = {stopEvent_, periodEvent_};
    while (!stop) {
        const uint32_t r = xhplat::WaitAny(waits, 2, timeout);
        if (r != xhplat::kWaitObject0 + 1 && r != xhplat::kWaitTimeout) break;
        if (r == xhplat::kWaitTimeout) {
            // The device is silent: the host runs on the thread's own clock.
            if (!silentOnce) {
                silentOnce = true;
                PostReset();
                xhplat::EventSet(notifyEvent_);
                timeout = PeriodMs();
            }
            // What the host reads now is no audio of the device: a repeat of its last halves
            // would pass for a stream that goes on.
            SilenceInput();
            if (!switchKeepsBlocks()) break;
            continue;
        }

        const uint32_t flags = SharedLoad(st->Flags);
        const uint32_t rate = SharedLoad(st->SampleRate);
        const uint64_t snapshotPosition = SharedLoad(st->SwitchPosition);
        const uint64_t switchTime = SharedLoad(st->SwitchTime);
        bool posted = false;
        if (flags & kFlagClockChanged) {
            time_.flags |= kTimeClockSourceChanged;
            SharedAnd(st->Flags, ~kFlagClockChanged);
        }
        // A status block without a rate says nothing about it.
        const bool mismatch = rate != 0 && double(rate) != hostRate_ / dsd;
        if (((flags & kFlagRateChanged) && rate) || mismatch) {
            time_.flags |= kTimeSampleRateChanged;
            PostRateChanged(rate);
            SharedAnd(st->Flags, ~kFlagRateChanged);
            posted = true;
        }
        if (flags & kFlagOverload) {
            PostOverload();
            SharedAnd(st->Flags, ~kFlagOverload);
            posted = true;
        }
        if ((flags & kFlagResetRequest) || mismatch) {
            PostReset();
            SharedAnd(st->Flags, ~kFlagResetRequest);
            posted = true;
        }
        if (posted) xhplat::EventSet(notifyEvent_);

        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(snapshotPosition - previous) * dsd) / hostBuffer;
        if (n > 3) {
            xhplat::EventSet(notifyEvent_);
            n &= 1;  // keeps the halves in step
        }
        // The host's output ready for the previous switch comes first. An event without a
        // switch to run (a signal of the driver's own, a position moved back) must not take
        // it: the next real switch would then wait in vain and end the thread.
        if (n > 0 && outputReadyUsed_.load()) {
            const xhplat::Handle ready[2] = {stopEvent_, outputReadyWake_};
            const uint32_t w = xhplat::WaitAny(ready, 2, ActiveTimings().outputReadyWaitMs);
            if (w != xhplat::kWaitObject0 + 1) break;
        }
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0 && xhplat::WaitOne(stopEvent_, 0) == xhplat::kWaitObject0) {
                stop = true;
                break;
            }
            const uint64_t position = SharedLoad(st->SwitchPosition);
            lastSwitchPosition_ = position;
            SharedStore(st->AckedSwitchPosition, position);
            {
                std::unique_lock state(stateLock_, std::defer_lock);
                if (!lockState(state)) {
                    stop = true;
                    break;
                }
                SharedStore(st->Handshake, kHandshakeProcessing);
                if (!(params_.BufferFlags & kBfDriverCountsSwitches)) SharedAdd(st->SwitchCount, 1u);
            }
            if (!haveTimeBase_) {
                haveTimeBase_ = true;
                timeBaseMs_ = xhplat::TickCount32();
                timeBaseStamp_ = switchTime;
                driverTimeMs_ = timeBaseMs_;
            } else {
                driverTimeMs_ = timeBaseMs_ + (switchTime - timeBaseStamp_) / 1000;
            }
            SharedAdd(st->CallbacksEntered, 1u);
            if (!switchKeepsBlocks()) {
                stop = true;
                break;
            }
            SharedAdd(st->CallbacksLeft, 1u);
            {
                std::unique_lock state(stateLock_, std::defer_lock);
                if (!lockState(state)) {
                    stop = true;
                    break;
                }
                const uint32_t before = SharedLoad(st->Handshake);
                uint32_t done = (params_.BufferFlags & kBfNoOutputReady) ? 6 : 7;
                if (outputReadyUsed_.load() && (before & 3) == kHandshakeProcessing) {
                    done |= kHandshakeOutputReadyMissed;
                    xhplat::EventSet(outputReadyEvent_);
                }
                SharedStore(st->Handshake, done);
            }
        }
        previous = snapshotPosition;
    }
    if (task) xhplat::LeaveProAudioClass(task);
    Counters().bufferSwitchThreads.fetch_sub(1);
}

void CZua_Plyx::NotificationThread() {
    Counters().notificationThreads.fetch_add(1);
    const xhplat::Handle waits[2] = {notifyStopEvent_, notifyEvent_};
    for (;;) {
        if (owedResets_ > 0 && haveCallbacks_.load()) {
            std::lock_guard state(stateLock_);
            if (haveCallbacks_.load() && callbacks_.hostMessage) {
                callbacks_.hostMessage(kHostMsgResetRequest, 0, nullptr, nullptr);
                --owedResets_;
            }
        }
        const uint32_t r = xhplat::WaitAny(waits, 2, ActiveTimings().notificationWaitMs);
        if (r == xhplat::kWaitTimeout) continue;
        if (r != xhplat::kWaitObject0 + 1) break;
        if (pendingRate_.exchange(false)) {
            const double rate = pendingRateValue_.load();
            std::lock_guard state(stateLock_);
            if (rate != lastReportedRate_ && haveCallbacks_.load() && callbacks_.sampleRateChanged) {
                callbacks_.sampleRateChanged(rate);
                lastReportedRate_ = rate;
            }
        }
        if (pendingOverload_.exchange(false) && overloadReports_) {
            std::lock_guard state(stateLock_);
            if (haveCallbacks_.load() && callbacks_.hostMessage)
                callbacks_.hostMessage(kHostMsgOverload, 0, nullptr, nullptr);
        }
        if (pendingReset_.exchange(false)) ++owedResets_;
    }
    Counters().notificationThreads.fetch_sub(1);
}

}  // namespace xh::plyx
