// The descriptors of a simulated XH-LN4, built from its configuration, together with the
// table of interfaces, alternate settings and endpoints that the device model serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xhsim/device_config.h"
#include "xhsim/usb.h"

namespace xh::sim {

// Interface numbers.
inline constexpr uint8_t kIfAudioControl = 0;
inline constexpr uint8_t kIfPlayback = 1;
inline constexpr uint8_t kIfCapture = 2;
inline constexpr uint8_t kIfMidi = 3;          // MIDI streaming, or the merged vendor interface
inline constexpr uint8_t kIfControlCable = 4;  // the maker's vendor interface (separate layout)

// Endpoint addresses.
inline constexpr uint8_t kEpPlayback = 0x01;
inline constexpr uint8_t kEpFeedback = 0x81;
inline constexpr uint8_t kEpCapture = 0x82;
inline constexpr uint8_t kEpMidiOut = 0x03;
inline constexpr uint8_t kEpMidiIn = 0x84;
inline constexpr uint8_t kEpControlOut = 0x05;
inline constexpr uint8_t kEpControlIn = 0x86;
inline constexpr uint8_t kEpInterrupt = 0x87;
inline constexpr uint8_t kEpCaptureStatus = 0x88;

// Audio control entities.
inline constexpr uint8_t kIdPlaybackInput = 0x01;   // USB streaming input terminal
inline constexpr uint8_t kIdPlaybackFeature = 0x02;
inline constexpr uint8_t kIdSpeaker = 0x03;
inline constexpr uint8_t kIdLineIn = 0x04;
inline constexpr uint8_t kIdCaptureFeature = 0x05;
inline constexpr uint8_t kIdCaptureOutput = 0x06;   // USB streaming output terminal
inline constexpr uint8_t kIdFirstClock = 0x28;      // clock source i has id 0x28 + i
inline constexpr uint8_t kIdClockSelector = 0x40;

// Bytes per frame of header framing in capture packets with a capture status endpoint.
inline constexpr uint32_t kCaptureHeaderBytes = 12;

struct AltSetting {
    uint8_t interfaceNumber = 0;
    uint8_t alternate = 0;
    uint8_t subslot = 0;
    uint8_t bits = 0;
    uint8_t channels = 0;
    std::vector<EndpointInfo> endpoints;
};

// One MIDI cable on one endpoint pair; control marks the cable of the system-exclusive
// control traffic.
struct MidiCable {
    uint8_t outEndpoint = 0;
    uint8_t inEndpoint = 0;
    uint8_t cable = 0;
    bool control = false;
};

struct DescriptorSet {
    std::vector<uint8_t> device;
    std::vector<uint8_t> configuration;
    std::vector<std::string> strings;   // index i + 1; index 0 is the language list
    std::vector<AltSetting> settings;
    std::vector<MidiCable> cables;
    uint8_t interfaceCount = 0;

    const AltSetting* find(uint8_t interfaceNumber, uint8_t alternate) const;
};

DescriptorSet buildDescriptors(const DeviceConfig& config);

// Frames a streaming endpoint must hold per packet: one more than the highest rate gives.
uint32_t maxFramesPerPacket(const DeviceConfig& config);

// UTF-16LE string descriptor (bLength, type 3, text); also the form of the vendor strings.
std::vector<uint8_t> stringDescriptor(const std::string& text);

}  // namespace xh::sim
