// The device's side of the parameter protocol over its own memory model: it applies changes,
// effect commands and bulk dumps, answers parameter, bulk, store and version requests, sends
// meter frames while its meters are on, and logs what clients tell it. Frames are built and
// read here byte by byte, apart from the service's codecs, so each side checks the other.
//
// Not thread-safe: the owner serialises every call (the device lock, or a lock of its own).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/memory_model.h"
#include "xhsim/midi.h"
#include "xhsim/signal_path.h"

namespace xh::sim {

class ParamDialect final : public SysexDialect {
public:
    ParamDialect();

    // One whole frame from the host. False for frames of other dialects.
    bool onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) override;
    // On a device: playback channels 1 and 2 are the workstation return, and every meter
    // interval of the device clock the meters move (meterTick), their frame sent while on.
    void clockRan(uint32_t frames, uint32_t rate, const std::vector<double>& played,
                  std::vector<uint8_t>& send) override;

    // The device changes a value on its own (a knob on the unit): writes its memory and
    // returns the change frame it sends; empty when its memory refuses the value.
    std::vector<uint8_t> change(uint16_t element, uint16_t channel, int32_t value);
    // A meter frame of the given 21-bit values; empty while the meters are switched off.
    std::vector<uint8_t> meters(const std::vector<uint32_t>& values) const;
    // Texts of the version reply, at most 8 characters each, 7-bit.
    void setVersions(const std::array<std::string, 3>& texts) { versions_ = texts; }
    // What reaches the inputs and the workstation return; the meters follow it.
    SignalPath& signal() { return signal_; }
    // One meter interval passes (SignalPath::kMeterIntervalMs): the meters move, and while
    // they are on the frame they send now is returned; empty while they are off.
    std::vector<uint8_t> meterTick();

    bool metersOn() const { return metersOn_; }
    std::optional<int32_t> value(uint16_t element, uint16_t channel, uint16_t index = 0) const {
        return memory_.Read(element, channel, index);
    }
    const quorvel::MemoryModel& memory() const { return memory_; }
    // One line per frame taken, in order ("change 4 0 3", "client EDITOR\n1.0.1", ...).
    const std::vector<std::string>& log() const { return log_; }
    void clearLog() { log_.clear(); }

    // Wire helpers, shared with tests of the device side.
    static std::vector<uint8_t> dumpFrame(uint32_t kind, const std::vector<uint8_t>& data);

private:
    bool parameterFrame(uint8_t kind, const uint8_t* p, size_t n, std::vector<uint8_t>& reply);
    bool bulkDump(const uint8_t* p, size_t n);
    void append(std::vector<uint8_t>& reply, const std::vector<uint8_t>& frame) const;

    quorvel::MemoryModel memory_;
    std::array<std::string, 3> versions_{"1.04", "2.10", "0.9"};
    SignalPath signal_;
    bool metersOn_ = false;
    uint64_t clockFrames_ = 0;  // of the device clock since the last meter interval
    std::vector<std::string> log_;
};

}  // namespace xh::sim
