// Reading the audio control and streaming descriptors of a USB configuration. Plain code over
// the descriptor bytes: the bytes come from the device and are checked at every step (a walk
// ends at bLength < 2 or at the end of the configuration).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh::driver {

inline constexpr uint32_t kMaxClockSources = 32;
inline constexpr uint32_t kMaxChannels = 64;
inline constexpr uint8_t kNoEntity = 255;

struct ClockSourceEntry {
    uint8_t clockId;
    uint8_t selectorId;   // kNoEntity: none
    uint8_t selectorPin;  // 1-based
    uint8_t bmAttributes;
    uint8_t bmControls;
    uint8_t terminal;
    uint8_t stringIndex;
};

struct AudioControlInfo {
    bool present;
    uint8_t interfaceNumber;
    uint8_t interfaceClass;
    uint8_t protocol;  // 0x20: version 2
    bool interruptEndpoint;
    uint8_t interruptEndpointAddress;
    uint8_t inFeatureUnit, inMuteChannel, inVolumeChannel;
    uint8_t outFeatureUnit, outMuteChannel, outVolumeChannel;
    ClockSourceEntry clocks[kMaxClockSources];
    uint32_t clockCount;
    uint8_t selectorId;  // kNoEntity: none
    bool version2() const { return protocol == 0x20; }
    // A standard class interface of version 2 (not the vendor class).
    bool standardVersion2() const { return present && interfaceClass == 1 && protocol == 0x20; }
};

// The two passes over the configuration descriptor.
void ParseAudioControl(const uint8_t* config, size_t length, AudioControlInfo* out);

// One direction of the streaming interface walk.
struct StreamChoice {
    bool found;
    uint8_t interfaceNumber;
    uint8_t altSetting;
    uint8_t endpoint;
    uint8_t terminalLink;
    uint32_t channels;
    uint32_t frameBytes;
    uint32_t maxFramesPerPacket;
    uint32_t maxBytesPerInterval;
    uint32_t packetsPerRequest;  // bulk
    uint32_t bytesPerPacket;     // bulk
    uint32_t skipCount;          // lock delay in packets
};

struct InterfaceAlt {
    uint8_t interfaceNumber;
    uint8_t altSetting;  // 0: none
};

struct WalkInput {
    uint32_t requestedRate;   // 0: none
    uint32_t rateMask;        // the clock's rates (version 2) or all ones
    uint32_t packetsPerSecond;
    uint32_t transactionsPerInterval;
    bool bulkSizingByRate;
    bool makerVendor;
    InterfaceAlt preferredCapture, preferredPlayback;
    InterfaceAlt excludedCapture, excludedPlayback;
    // Version 2 interfaces: the valid alternate settings (bitmap answer; bit setting + 8), or 0.
    uint32_t (*validAltSettings)(void* context, uint8_t interfaceNumber);
    void* context;
};

struct WalkResult {
    StreamChoice capture, playback;
    uint32_t rateMask;
    uint32_t subslotSize;
    uint32_t bitResolution;
    uint32_t transferType;  // 0 none, 1 isochronous, 2 bulk
    bool feedback;
    uint8_t feedbackInterface, feedbackAlt, feedbackEndpoint, feedbackInterval;
    bool captureStatus;
    uint8_t captureStatusInterface, captureStatusEndpoint;
    bool adaptivePlayback;
};

void WalkStreamingInterfaces(const uint8_t* config, size_t length, const WalkInput& in, WalkResult* out);

// The largest packet of the isochronous endpoints of the streaming interfaces, by stream:
// capture data, playback data, feedback (0: none). A following SuperSpeed companion with a
// nonzero burst gives its bytes per interval instead.
enum StreamKind : uint32_t { kCaptureStream = 0, kPlaybackStream = 1, kFeedbackStream = 2 };
void LargestStreamingPackets(const uint8_t* config, size_t length, uint32_t largest[3]);

// The rate for a mask without a requested rate: 44100 when offered, else the highest offered
// rate; an empty mask gives 11025.
uint32_t ChooseRate(uint32_t rateMask);
// The mask bits of a rate (0 when not in the rate table).
uint32_t RateBit(uint32_t rate);

}  // namespace xh::driver
