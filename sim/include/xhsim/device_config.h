// What a simulated XH-LN4 looks like: identity, descriptor layout variant, channels, clocks
// and answers. Tests start from one of the variants and change fields before building.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xh/device_table.h"
#include "xh/ids.h"
#include "xhsim/usb.h"

namespace xh::sim {

enum class AudioClass : uint8_t { Uac2, Uac1 };
enum class AudioTransport : uint8_t { Isochronous, Bulk };
// Separate: a MIDI-streaming interface plus the maker's vendor interface for the control
// cable. Merged: one vendor interface carries the MIDI ports and the control cable.
// VendorMidi: as Merged, but the vendor interface has subclass 0 (a plain MIDI interface of
// the maker's; the driver merges it only when told to).
enum class MidiLayout : uint8_t { Separate, Merged, VendorMidi };

struct ClockSourceSpec {
    std::string name;
    bool external = false;
    uint32_t rate = 48000;   // external: the incoming rate; internal: ignored (follows the set rate)
    int32_t ppm = 0;         // deviation of the source from its nominal rate
};

// The 11 rates a device may offer.
inline constexpr uint32_t kRateTable[11] = {11025,  22050,  32000,  44100,  48000,  88200,
                                            96000,  176400, 192000, 352800, 384000};

// The defaults are the XH-LN4 as the device table describes it.
struct DeviceConfig {
    uint16_t vendorId = devices::kXhln4Profile.vendorId;
    uint16_t productId = devices::kXhln4Profile.productId;
    uint16_t release = devices::kXhln4Profile.release;
    std::string manufacturer = devices::kXhln4Profile.manufacturer;
    std::string product = devices::kXhln4Profile.product;
    std::string serial = devices::kXhln4Profile.serial;
    std::vector<uint16_t> languages = {0x0409};

    Speed speed = Speed::High;
    AudioClass audioClass = AudioClass::Uac2;
    AudioTransport transport = AudioTransport::Isochronous;
    MidiLayout midi = MidiLayout::Separate;
    bool captureStatusEndpoint = false;

    uint8_t captureChannels = devices::kXhln4Profile.captureChannels;
    uint8_t playbackChannels = devices::kXhln4Profile.playbackChannels;
    // Answers of the channel-name request; missing entries read "In n" / "Out n".
    std::vector<std::string> inputNames = {devices::kXhln4Profile.inputNames.begin(),
                                           devices::kXhln4Profile.inputNames.end()};
    std::vector<std::string> outputNames = {devices::kXhln4Profile.outputNames.begin(),
                                            devices::kXhln4Profile.outputNames.end()};

    std::vector<uint32_t> rates = {devices::kXhln4Profile.rates.begin(), devices::kXhln4Profile.rates.end()};
    std::vector<ClockSourceSpec> clocks = {
        {devices::kXhln4Profile.clocks[0].name, devices::kXhln4Profile.clocks[0].external,
         devices::kXhln4Profile.clocks[0].rate, 0},
        {devices::kXhln4Profile.clocks[1].name, devices::kXhln4Profile.clocks[1].external,
         devices::kXhln4Profile.clocks[1].rate, 0}};
    uint32_t initialRate = devices::kXhln4Profile.initialRate;
    // Bit n: vendor request n is answered; the others stall.
    uint32_t vendorRequests = devices::kXhln4Profile.vendorRequests;
    uint16_t lockDelayMs = 2;

    uint8_t midiPorts = 1;            // MIDI cables besides the control cable
    uint8_t formatCapability = 0;     // answer of the format-capability request
    uint16_t deviceValueMask = 0x000F;
    uint16_t startHintLimit = 0xFFFF; // start hints above this are refused with a stall
    uint8_t preferredCaptureAlt = 1;
    uint8_t preferredPlaybackAlt = 1;
    uint8_t validAltMask = 0x07;      // alternate settings the interface reports as valid
    uint8_t secondAltSubslot = 3;     // bytes per sample of alternate setting 2 (setting 1: 4)

    // Playback FIFO: frames held before playing starts and the level feedback aims at
    // (0: the device's own output latency at the current rate, its latency profile's output
    // extra, or 2 ms of the rate without one), and its size.
    uint32_t fifoTargetFrames = 0;
    uint32_t fifoCapacityFrames = 8192;
    size_t keepPlaybackBytes = 4u << 20;   // received playback bytes kept for tests

    static DeviceConfig defaults() { return {}; }
    static DeviceConfig uac1FullSpeed();
    static DeviceConfig bulkAudio();
    static DeviceConfig mergedMidi();
    static DeviceConfig withCaptureStatus();
};

}  // namespace xh::sim
