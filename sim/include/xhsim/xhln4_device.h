// The simulated XH-LN4: descriptors, standard, class and vendor requests, clocks, audio and
// MIDI. The bus calls it through UsbFunction; tests script it through the methods below.
// Every method may be called from any thread; the device serialises them with its lock.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "xhsim/audio.h"
#include "xhsim/bus.h"
#include "xhsim/clocks.h"
#include "xhsim/descriptors.h"
#include "xhsim/device_config.h"
#include "xhsim/function.h"
#include "xhsim/log.h"
#include "xhsim/midi.h"

namespace xh::sim {

// Vendor request numbers the device answers: the device table's.
using devices::VendorRequest;
using enum devices::VendorRequest;

class Xhln4Device final : public UsbFunction {
public:
    Xhln4Device(DeviceConfig config, Log& log);

    // UsbFunction (called by the bus with its lock held).
    Speed speed() const override { return config_.speed; }
    ControlReply control(const SetupPacket& setup, uint8_t* data) override;
    std::optional<EndpointInfo> endpoint(uint8_t address) const override;
    void startInterval(uint32_t frame, uint32_t microframe) override;
    uint32_t isoIn(uint8_t endpoint, uint8_t* data, uint32_t room) override;
    void isoOut(uint8_t endpoint, const uint8_t* data, uint32_t length) override;
    std::optional<uint32_t> packetIn(uint8_t endpoint, uint8_t* data, uint32_t room) override;
    bool packetOut(uint8_t endpoint, const uint8_t* data, uint32_t length) override;
    void busReset() override;

    const DeviceConfig& config() const { return config_; }
    const DescriptorSet& descriptors() const { return descriptors_; }

    // --- scripting ---------------------------------------------------------------------------
    // Requests of a type (kTypeStandard/Class/Vendor) and number answered with a stall.
    void stallRequest(uint8_t type, uint8_t bRequest, bool stall = true);
    // The source the device runs on, chosen on the device itself; tells the host.
    void selectClockSource(size_t index);
    // A new incoming rate on an external source; tells the host when it is the current one.
    void setExternalRate(uint32_t rate);
    void setDriftPpm(int32_t ppm);                     // of the current source
    void setDeviceValue(uint32_t k, uint32_t value);
    void setChannelName(bool input, uint32_t channel, std::string name);
    // Capture carries the played output of the same channel, delayFrames later; by default
    // the device's own input latency at the current rate (its latency profile's input extra),
    // so that a loop-back takes as long as the device's stated latencies add up to.
    static constexpr uint32_t kDeviceLoopDelay = 0xFFFFFFFF;
    void setLoopback(bool on, uint32_t delayFrames = kDeviceLoopDelay);
    void setMidiEcho(bool on);
    // Dialects hear the control cable's frames and the device clock (with what it played).
    void addSysexDialect(SysexDialect* dialect);
    void removeSysexDialect(SysexDialect* dialect);
    void sendMidi(uint8_t cable, const std::vector<uint8_t>& bytes);   // a MIDI port's input
    void sendControlCable(const std::vector<uint8_t>& bytes);
    void sendRawMidi(uint8_t inEndpoint, const std::vector<uint8_t>& bytes);

    // --- state ---------------------------------------------------------------------------------
    bool configured() const;
    uint8_t alternateSetting(uint8_t interfaceNumber) const;
    uint32_t rate() const;
    size_t currentClock() const;
    uint16_t formatMode() const;
    std::optional<uint16_t> lastStartHint() const;
    bool muted(bool input) const;
    int16_t volume(bool input, uint8_t channel) const;
    uint32_t feedbackValue() const;          // 16.16 frames per interval, as sent now
    uint64_t captureFramesDelivered() const;
    uint32_t playbackLevel() const;
    uint32_t playbackUnderruns() const;
    uint32_t playbackOverruns() const;
    std::vector<uint8_t> playbackReceived() const;
    std::vector<std::vector<uint8_t>> unhandledSysex() const;

private:
    ControlReply standardRequest(const SetupPacket& s, uint8_t* data);
    ControlReply classRequest(const SetupPacket& s, uint8_t* data);
    ControlReply vendorRequest(const SetupPacket& s, uint8_t* data);
    ControlReply clockRequest(const SetupPacket& s, uint8_t* data, size_t clock);
    ControlReply featureRequest(const SetupPacket& s, uint8_t* data, bool input);
    ControlReply reply(uint8_t* data, uint16_t room, const std::vector<uint8_t>& bytes) const;
    bool setInterface(uint8_t interfaceNumber, uint8_t alternate);
    bool setRate(uint32_t rate);
    void notifyHost(uint8_t entity);
    uint32_t intervalsPerSecond() const { return config_.speed == Speed::High ? 8000 : 1000; }
    uint32_t feedbackLocked() const;
    uint32_t framesPerBlock() const;
    std::string channelName(bool input, uint32_t channel) const;

    DeviceConfig config_;
    DescriptorSet descriptors_;
    Log& log_;
    mutable std::recursive_mutex mutex_;

    ClockModel clocks_;
    PlaybackStream playback_;
    CaptureStream capture_;
    MidiEngine midi_;

    bool configured_ = false;
    std::array<uint8_t, 8> alt_{};
    std::bitset<256> stalled_[3];
    uint16_t formatMode_ = 0;
    std::optional<uint16_t> startHint_;
    std::array<uint32_t, 16> deviceValues_{};
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    bool mute_[2] = {false, false};
    std::array<int16_t, 33> volume_[2] = {};
    std::deque<std::array<uint8_t, 6>> interruptQueue_;
    uint32_t reportedSequence_ = 0;
    uint64_t clockFrame_ = 0;
    bool loopback_ = false;
    uint32_t loopDelay_ = 0;   // kDeviceLoopDelay: the profile's input extra at the rate
    uint32_t loopDelayFrames() const;
};

// A device on a bus with a virtual clock and a log: what tests and in-process programs use.
struct Simulation {
    explicit Simulation(DeviceConfig config = {}, BusConfig busConfig = {});

    // Advances virtual time and runs the bus through it.
    void run(uint64_t ns) { bus.runFor(clock, ns); }
    // A control request that is run to completion (at most 100 ms of virtual time).
    struct Result {
        UsbStatus status = UsbStatus::Pending;
        std::vector<uint8_t> data;
    };
    Result control(const SetupPacket& setup, const std::vector<uint8_t>& out = {});
    // Standard SET_CONFIGURATION 1 and SET_INTERFACE for the streaming interfaces.
    void configure(uint8_t playbackAlt = 1, uint8_t captureAlt = 1);

    VirtualClock clock;
    Log log;
    Xhln4Device device;
    Bus bus;
};

}  // namespace xh::sim
