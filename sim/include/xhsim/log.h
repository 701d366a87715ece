// What the simulated device saw: control requests, transfers, MIDI bytes per cable and
// notable events. Tests read it; any thread may write or read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "xhsim/usb.h"

namespace xh::sim {

struct LogEntry {
    enum class Kind : uint8_t { Control, Submit, Complete, Event };
    Kind kind = Kind::Event;
    uint32_t frame = 0;
    SetupPacket setup;              // Control
    uint8_t endpoint = 0;           // Submit, Complete
    EndpointType type = EndpointType::Control;
    uint32_t length = 0;            // Control: bytes transferred; Submit: requested; Complete: actual
    UsbStatus status = UsbStatus::Success;
    std::string text;               // Event
};

class Log {
public:
    // Oldest entries are dropped beyond this many.
    static constexpr size_t kDefaultCapacity = 200000;

    void add(LogEntry entry);
    void event(uint32_t frame, std::string text);
    void setTransferLogging(bool on);
    bool transferLogging() const;

    std::vector<LogEntry> entries() const;
    std::vector<LogEntry> controls() const;
    // Control requests with this bmRequestType and bRequest.
    std::vector<LogEntry> controls(uint8_t bmRequestType, uint8_t bRequest) const;
    bool hasEvent(const std::string& text) const;
    size_t dropped() const;

    // MIDI bytes as reassembled per (endpoint, cable): OUT what the host sent, IN what the
    // device sent.
    void addMidiBytes(uint8_t endpoint, uint8_t cable, const uint8_t* bytes, size_t count);
    std::vector<uint8_t> midiBytes(uint8_t endpoint, uint8_t cable) const;

    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<LogEntry> entries_;
    size_t dropped_ = 0;
    bool transfers_ = true;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> midi_;
};

}  // namespace xh::sim
