// Device option switches that have no control code: power management, loopback and the
// loopback mix, read and set with short universal system-exclusive messages on port 0.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "panel/page_model.h"

namespace xhcp::panel {

inline constexpr size_t kMessageImageBytes = 64;
inline constexpr size_t kReceiveBufferBytes = 6144;
inline constexpr int32_t kOptionQueries = 10;  // queries per switch after start and each Apply
inline constexpr int32_t kOptionUnknown = -2;
inline constexpr int32_t kOptionShown = -1;
inline constexpr uint8_t kAnyByte = 0xF8;    // template byte: matches any byte
inline constexpr uint8_t kValueByte = 0xF9;  // template byte: the value character

using MessageImage = std::array<uint8_t, kMessageImageBytes>;

struct DeviceOptionRow {
    const char* code;
    int32_t control;
    int32_t label;   // -1 marks a check-box row
    int32_t parent;  // -1 when none
    std::array<const char*, 3> entries;  // an empty entry ends the list
    MessageImage query;
    MessageImage reply;
    MessageImage set;

    bool IsCheckBox() const { return label == -1; }
    size_t EntryCount() const;
};

inline constexpr size_t kOptionRows = 3;
const std::array<DeviceOptionRow, kOptionRows>& DeviceOptionTable();

// Bytes of an image that go out: up to the first F7, which is sent when the image starts with F0.
size_t MessageLength(const MessageImage& image);

// Per-device state of the switches: value per row (-2 unknown, -1 shown, 0 or more fresh from
// the device), query counters and the receive buffer.
struct OptionState {
    std::array<int32_t, kOptionRows> values{kOptionUnknown, kOptionUnknown, kOptionUnknown};
    std::array<int32_t, kOptionRows> counters{kOptionQueries, kOptionQueries, kOptionQueries};
    std::vector<uint8_t> buffer;  // kReceiveBufferBytes once the device has a port
    size_t fill = 0;

    void Reset();
    void AllocateBuffer();
};

// Received port bytes; the caller holds the list lock. Bytes that do not fit are dropped.
void AppendPortBytes(OptionState& state, const uint8_t* bytes, size_t length);

// The queries of one refresh: a forced refresh restarts the counters; each non-zero counter
// sends one query and counts down.
std::vector<std::vector<uint8_t>> TakeOptionQueries(OptionState& state, bool forced);

// Timer 2: fresh values into the page's controls; true when the page changed.
bool ShowOptionValues(OptionState& state, PageModel& page);

// Each refresh: a child control is enabled exactly while its shown parent box is checked.
void UpdateDependentControls(const OptionState& state, PageModel& page);

// Apply: the set message of every known row, from the control's current state.
std::vector<std::vector<uint8_t>> BuildSetMessages(const OptionState& state, const PageModel& page);

}  // namespace xhcp::panel
