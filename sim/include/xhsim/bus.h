// The bus engine: one simulated USB port with one device behind it. Transfers are queued by
// submit() and carried out interval by interval (125 us microframes at high speed, 1 ms
// frames at full speed) when the bus is run up to a point in time; completions run on the
// thread that runs the bus, without the bus lock held, so they may submit again.
#pragma once

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "xhsim/clock.h"
#include "xhsim/faults.h"
#include "xhsim/function.h"
#include "xhsim/log.h"
#include "xhsim/usb.h"

namespace xh::sim {

inline constexpr uint64_t kFrameNs = 1000000;          // 1 ms full-speed frame
inline constexpr uint64_t kMicroframeNs = 125000;      // 125 us high-speed microframe
inline constexpr uint32_t kMaxIsoPackets = 1024;       // packets of one isochronous transfer
// An explicit start frame further than this from the current frame is refused.
inline constexpr uint32_t kIsoScheduleWindowFrames = 1024;
// Bulk and interrupt packets the bus moves per endpoint and interval.
inline constexpr uint32_t kBulkPacketsPerIntervalHigh = 13;
inline constexpr uint32_t kBulkPacketsPerIntervalFull = 19;

struct BusConfig {
    uint32_t firstFrame = 0x100;   // frame number at the start
    uint32_t hubCount = 1;         // hubs between the root and the device, root hub included
};

struct PortStatus {
    bool connected = true;
    bool enabled = true;
};

// What happened to the device on the port, for whoever mirrors it (the kernel adapter).
enum class PortEvent : uint8_t { Removed, Reconnected, Cycled };
using PortListener = std::function<void(PortEvent)>;

class Bus {
public:
    // The device, clock and log must outlive the bus; the bus starts at the clock's time.
    Bus(UsbFunction& device, Clock& clock, Log& log, BusConfig config = {});
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Queues a transfer. Pending: its completion runs later. Any other status is an
    // immediate refusal: the status is also stored in the transfer and no completion runs.
    UsbStatus submit(Transfer& transfer);
    // A control request on the default pipe carried out at once, outside the interval
    // schedule: the requests a USB stack sends itself (set configuration, set interface).
    // Fault rules apply and it is logged as any control request; no completion runs.
    UsbStatus controlNow(const SetupPacket& setup, uint8_t* data = nullptr);
    // Completes every pending transfer of the endpoint as canceled (on the caller's thread).
    void abortPipe(uint8_t endpoint);
    // Cancels one pending transfer; false when it was not pending.
    bool cancel(Transfer& transfer);
    // Clears a halt (stall) of the endpoint and its data toggle.
    UsbStatus resetPipe(uint8_t endpoint);
    bool halted(uint8_t endpoint) const;

    uint32_t currentFrame() const;
    bool isHighSpeed() const;
    uint64_t busTimeNs() const;
    // Clock time of the start of interval 0 (intervals start every 125 us or 1 ms after it).
    uint64_t startNs() const { return startNs_; }
    uint64_t intervalNs() const;
    uint32_t hubCount() const { return config_.hubCount; }

    PortStatus portStatus() const;
    // A reset re-enables a connected port and returns the device to its unconfigured state;
    // pending transfers complete as canceled.
    UsbStatus resetPort();
    // As a reset, and the device is announced again (counted; the adapter re-enumerates).
    UsbStatus cyclePort();
    uint32_t cycleCount() const;

    // Runs every interval that starts at or before the time. service() runs up to the clock.
    void runUntil(uint64_t timeNs);
    void service();
    // Advances a virtual clock by the time and runs the bus up to it.
    void runFor(VirtualClock& clock, uint64_t ns);

    // Test scripting.
    void addFault(const FaultRule& rule);
    void clearFaults();
    void disablePort();           // connected, not enabled: transfers fail until a reset
    void surpriseRemove();        // pending transfers complete with device gone
    void reconnect();             // after a removal: connected and enabled again, unconfigured
    void jumpFrameNumber(int32_t frames);
    // Told of removals, reconnections and port cycles after they took effect, on the
    // caller's thread, without the bus lock held.
    void setPortListener(PortListener listener);

    Log& log() { return log_; }

private:
    struct Pending {
        Transfer* t;
        uint64_t firstSlot = 0;     // isochronous: slot of packet 0
        uint32_t slotsPerPacket = 1;
        uint32_t nextPacket = 0;
        bool neverComplete = false;
        bool stall = false;
        bool babble = false;
        bool notResponding = false;
        bool overrun = false;
        int packetError = -1;
        UsbStatus packetStatus = UsbStatus::Success;
        uint16_t maxPacket = 0;
        uint8_t intervalSlots = 1;
        uint64_t nextSlot = 0;      // interrupt endpoints: next slot it may move data
    };

    uint32_t slotsPerFrame() const;
    uint32_t frameOfSlot(uint64_t slot) const;
    void applyFaults(Pending& p);
    void runSlot(std::vector<Transfer*>& done);
    bool runControl(Pending& p);
    bool runIso(Pending& p, uint64_t slot);
    bool runPacketTransfer(Pending& p, uint64_t slot);
    void finish(Transfer& t, UsbStatus status, std::vector<Transfer*>& done);
    void logComplete(const Transfer& t);
    void completeAll(std::vector<Transfer*>& done);
    void failAllLocked(UsbStatus status, std::vector<Transfer*>& done);
    UsbStatus portReset(bool cycle);
    void notify(PortEvent event);

    UsbFunction& device_;
    Clock& clock_;
    BusConfig config_;
    Log& log_;

    mutable std::mutex mutex_;
    std::mutex runMutex_;            // one runner at a time
    uint64_t startNs_ = 0;
    uint64_t current_ = 0;           // the interval the bus is in
    uint64_t next_ = 0;              // the next interval to run
    std::vector<uint8_t> scratch_;   // data stage of the control request being run
    int64_t frameOffset_ = 0;        // frame number = slot / slotsPerFrame + offset
    std::list<Pending> pending_;
    std::map<uint8_t, uint64_t> isoNextSlot_;   // per endpoint: slot after the last scheduled
    std::map<uint8_t, bool> halted_;
    struct RuleState {
        FaultRule rule;
        uint32_t matches = 0;
    };
    std::vector<RuleState> rules_;
    PortStatus port_;
    uint32_t cycles_ = 0;
    PortListener listener_;
    uint64_t nextId_ = 1;
};

// Runs a bus against a real-time clock on a thread of its own (soak runs and programs that
// use the simulated device without a virtual-time scheduler). Stopping is cooperative.
class BusThread {
public:
    static constexpr uint64_t kServiceIntervalNs = 250000;

    explicit BusThread(Bus& bus);
    ~BusThread();
    void stop();

private:
    void run();

    Bus& bus_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace xh::sim
