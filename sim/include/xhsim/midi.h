// USB-MIDI on the device's bulk endpoints: 4-byte event packets reassembled into bytes per
// cable, system-exclusive frames of the control cable handed to the dialects plugged in,
// scripted input per cable and an echo mode for the MIDI ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "xhsim/descriptors.h"
#include "xhsim/log.h"

namespace xh::sim {

// MIDI bytes carried by a packet of this code index number (0 for reserved codes).
size_t midiBytesOfCin(uint8_t cin);

// Packs a MIDI byte stream into USB-MIDI event packets of one cable; keeps running status
// and an open system-exclusive message across calls.
class MidiPacker {
public:
    explicit MidiPacker(uint8_t cable = 0) : cable_(cable) {}
    void pack(const uint8_t* bytes, size_t count, std::vector<uint8_t>& packets);

private:
    void emit(uint8_t cin, std::vector<uint8_t>& packets);

    uint8_t cable_;
    uint8_t running_ = 0;
    bool sysex_ = false;
    uint8_t pending_[3] = {};
    size_t have_ = 0;
    size_t need_ = 0;
};

// A system-exclusive dialect of the control cable. Called with the device lock held, on the
// bus thread, with one whole frame (F0 .. F7); returns true when it took the frame. Bytes
// appended to reply go back to the host on the control cable.
class SysexDialect {
public:
    virtual ~SysexDialect() = default;
    virtual bool onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) = 0;
    // The device clock ran `frames` frames at `rate` Hz (same lock and thread); `played` holds
    // the largest magnitude of each playback channel among them (1.0 full scale; empty while
    // playback is stopped). Bytes appended to `send` go to the host on the control cable.
    virtual void clockRan(uint32_t /*frames*/, uint32_t /*rate*/, const std::vector<double>& /*played*/,
                          std::vector<uint8_t>& /*send*/) {}
};

class MidiEngine {
public:
    // Longest system-exclusive frame assembled; longer ones are dropped.
    static constexpr size_t kMaxSysexBytes = 1u << 20;

    MidiEngine(Log& log, std::vector<MidiCable> cables);

    bool servesOut(uint8_t endpoint) const;
    bool servesIn(uint8_t endpoint) const;
    // Host data on an OUT endpoint; always accepted.
    void packetOut(uint8_t endpoint, const uint8_t* data, uint32_t length);
    // Device data for an IN endpoint: whole packets, nullopt (NAK) when nothing is queued.
    std::optional<uint32_t> packetIn(uint8_t endpoint, uint8_t* data, uint32_t room);

    void setEcho(bool on) { echo_ = on; }
    void addDialect(SysexDialect* dialect) { dialects_.push_back(dialect); }
    void removeDialect(SysexDialect* dialect);
    // Tells every dialect that the device clock ran, and sends what they send.
    void clockRan(uint32_t frames, uint32_t rate, const std::vector<double>& played);
    // Scripted input: MIDI bytes from the device on a cable of an IN endpoint.
    void send(uint8_t inEndpoint, uint8_t cable, const uint8_t* bytes, size_t count);
    void sendControl(const uint8_t* bytes, size_t count);
    // Raw bytes queued as they are (zero packets, junk).
    void sendRaw(uint8_t inEndpoint, const uint8_t* bytes, size_t count);
    const std::vector<std::vector<uint8_t>>& unhandledFrames() const { return unhandled_; }
    const MidiCable* controlCable() const;
    void reset();

private:
    struct CableState {
        std::vector<uint8_t> sysex;
        bool inSysex = false;
        MidiPacker packer;
    };
    const MidiCable* findOut(uint8_t endpoint, uint8_t cable) const;
    void controlBytes(const MidiCable& cable, CableState& state, const uint8_t* bytes, size_t n);

    Log& log_;
    std::vector<MidiCable> cables_;
    std::map<std::pair<uint8_t, uint8_t>, CableState> state_;   // (endpoint, cable)
    std::map<uint8_t, std::deque<uint8_t>> inQueue_;             // per IN endpoint
    std::vector<SysexDialect*> dialects_;
    std::vector<uint8_t> dialectSend_;  // kept between intervals: no allocation per interval
    std::vector<std::vector<uint8_t>> unhandled_;
    bool echo_ = false;
};

}  // namespace xh::sim
