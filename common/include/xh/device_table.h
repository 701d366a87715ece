// The one table of supported devices: product ids, per-device quirk rows, latency profiles,
// per-channel chip delays and the profile of the XH-LN4 itself. The kernel driver chooses its
// rows from here and the simulated device is built from the XH-LN4 profile, so both always
// describe the same hardware.
//
// Rows for the chip vendor's codecs are fixed by those codecs. Rows for our own products other
// than the XH-LN4 are ours: one row for each kind of quirk the driver knows, marked "ours".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xh/ids.h"

namespace xh::devices {

// The outside chip vendor whose USB audio codecs the driver also serves.
inline constexpr uint16_t kChipVendorId = 0x08BB;

// --- product ids ---------------------------------------------------------------------------
// Ours: a device whose bus reports full speed but which runs 8 packets per millisecond.
inline constexpr uint16_t kProductIdForce8Packets = 0x0130;

// The sample rates a device may offer; bit i of every rate mask stands for entry i.
inline constexpr std::array<uint32_t, 11> kRateTable = {11025, 22050,  32000,  44100,  48000, 88200,
                                                        96000, 176400, 192000, 352800, 384000};

constexpr bool releaseMatches(uint16_t bcdDevice, uint16_t value, uint16_t mask) {
    return (bcdDevice & mask) == value;
}

// --- interfaces the device memory service and the host extension drive --------------------
// Product ids of the maker's interfaces that speak the parameter protocol on a bulk port.
inline constexpr std::array<uint16_t, 1> kLinkProductIds = {ids::kProductIdXhLn4};

constexpr bool IsLinkSupported(uint16_t vendorId, uint16_t productId) {
    if (vendorId != ids::kVendorId) return false;
    for (uint16_t id : kLinkProductIds)
        if (id == productId) return true;
    return false;
}

// --- quirks --------------------------------------------------------------------------------
struct DeviceQuirks {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t releaseValue;
    uint16_t releaseMask;
    uint8_t classRequestsAllowed = 1;
    uint8_t vendorRequestsAllowed = 1;
    uint8_t verifyEndpoints = 1;
    uint32_t startDelayMs = 0;
    uint8_t setRateWhileProbing = 1;
    uint8_t setRateAfterWalk = 0;
    uint8_t rateAroundStreaming = 0;
    uint8_t skipUnchangedRate = 0;
    uint8_t skipSameAltSetting = 1;
    uint8_t resetPortAtPowerDown = 0;
    uint8_t skipFirstCompletions = 0;
    uint32_t bulkSizingByRate = 0;
    uint32_t firstRequestTimeoutMs = 100;
    uint32_t requestAttempts = 3;
    uint32_t transactionsPerInterval = 1;
};

inline constexpr DeviceQuirks kDefaultQuirks{0, 0, 0, 0};

namespace detail {
constexpr DeviceQuirks chipCodec(uint16_t product, uint32_t transactions) {
    DeviceQuirks q{kChipVendorId, product, 0, 0};
    q.vendorRequestsAllowed = 0;
    q.skipUnchangedRate = 1;
    q.skipSameAltSetting = 0;
    q.transactionsPerInterval = transactions;
    return q;
}
// Ours: a device without the vendor requests.
constexpr DeviceQuirks noVendorRequests() {
    DeviceQuirks q{ids::kVendorId, 0x0110, 0, 0};
    q.vendorRequestsAllowed = 0;
    return q;
}
// Ours: firmware release bit 8 answers slowly and needs the rate around streaming.
constexpr DeviceQuirks slowFirmware() {
    DeviceQuirks q{ids::kVendorId, 0x0112, 0x0100, 0x0100};
    q.firstRequestTimeoutMs = 1000;
    q.setRateWhileProbing = 0;
    q.rateAroundStreaming = 1;
    return q;
}
// Ours: a high-bandwidth device that takes one attempt per control request.
constexpr DeviceQuirks highBandwidth() {
    DeviceQuirks q{ids::kVendorId, 0x0118, 0, 0};
    q.requestAttempts = 1;
    q.transactionsPerInterval = 3;
    return q;
}
// Ours: a bulk-streaming device sized by rate.
constexpr DeviceQuirks bulkByRate() {
    DeviceQuirks q{ids::kVendorId, 0x0120, 0, 0};
    q.bulkSizingByRate = 1;
    return q;
}
}  // namespace detail

inline constexpr std::array<DeviceQuirks, 12> kQuirkTable = {
    detail::chipCodec(0x2900, 2), detail::chipCodec(0x2902, 2), detail::chipCodec(0x2904, 2),
    detail::chipCodec(0x2906, 2), detail::chipCodec(0x29B0, 1), detail::chipCodec(0x29B2, 1),
    detail::chipCodec(0x29B4, 1), detail::chipCodec(0x29B6, 1),
    detail::noVendorRequests(),   detail::slowFirmware(),       detail::highBandwidth(),
    detail::bulkByRate(),
};

// The last row whose key matches, else the defaults.
constexpr DeviceQuirks findQuirks(uint16_t vendorId, uint16_t productId, uint16_t bcdDevice) {
    DeviceQuirks found = kDefaultQuirks;
    for (const DeviceQuirks& q : kQuirkTable)
        if (q.vendorId == vendorId && q.productId == productId &&
            releaseMatches(bcdDevice, q.releaseValue, q.releaseMask))
            found = q;
    return found;
}

// --- latency profiles ----------------------------------------------------------------------
struct LatencyRateRow {
    uint32_t rate;
    uint32_t inputExtraFrames;
    uint32_t outputExtraFrames;
    uint32_t engineTuning;
};

struct LatencyProfile {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t releaseValue;
    uint16_t releaseMask;
    uint8_t preferredCaptureInterface;
    uint8_t preferredCaptureAlt;
    uint8_t preferredPlaybackInterface;
    uint8_t preferredPlaybackAlt;
    uint32_t inputOffsetMs;
    uint32_t inputHubMs;
    uint32_t outputOffsetMs;
    uint32_t outputHubMs;
    uint8_t rowCount;
    const LatencyRateRow* rows;
};

namespace detail {
inline constexpr LatencyRateRow kZeroRows[11] = {
    {11025, 0, 0, 0},  {22050, 0, 0, 0},  {32000, 0, 0, 0},  {44100, 0, 0, 0},
    {48000, 0, 0, 0},  {88200, 0, 0, 0},  {96000, 0, 0, 0},  {176400, 0, 0, 0},
    {192000, 0, 0, 0}, {352800, 0, 0, 0}, {384000, 0, 0, 0}};
inline constexpr LatencyRateRow kChipRows[2] = {{44100, 79, 53, 0}, {48000, 79, 53, 0}};
// The XH-LN4 (rows up to 96 kHz as measured; 176.4 and 192 kHz ours).
inline constexpr LatencyRateRow kXhln4Rows[6] = {{44100, 37, 36, 0}, {48000, 37, 36, 0},
                                                 {88200, 48, 47, 0}, {96000, 49, 49, 0},
                                                 {176400, 62, 61, 0}, {192000, 62, 61, 0}};
// Ours: the kind of device that runs at 44.1 kHz only.
inline constexpr LatencyRateRow kSingleRateRows[1] = {{44100, 259, 258, 0}};

constexpr LatencyProfile profile(uint16_t vendor, uint16_t product, uint32_t outHubMs, uint8_t count,
                                 const LatencyRateRow* rows) {
    return {vendor, product, 0, 0, 0, 0, 0, 0, 0, 0, 3, outHubMs, count, rows};
}
}  // namespace detail

// Entry 0 serves full-speed devices without a row of their own, entry 1 high-speed ones.
inline constexpr std::array<LatencyProfile, 12> kLatencyProfiles = {
    detail::profile(0, 0, 2, 11, detail::kZeroRows),
    detail::profile(0, 0, 0, 11, detail::kZeroRows),
    detail::profile(kChipVendorId, 0x2900, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x2902, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x2904, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x2906, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x29B0, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x29B2, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x29B4, 0, 2, detail::kChipRows),
    detail::profile(kChipVendorId, 0x29B6, 0, 2, detail::kChipRows),
    detail::profile(ids::kVendorId, ids::kProductIdXhLn4, 0, 6, detail::kXhln4Rows),
    detail::profile(ids::kVendorId, 0x0122, 0, 1, detail::kSingleRateRows),
};

// The last entry whose key matches; without one, entry 1 for a high-speed device, else entry 0.
constexpr const LatencyProfile* findLatencyProfile(uint16_t vendorId, uint16_t productId, uint16_t bcdDevice,
                                                   bool highSpeed) {
    const LatencyProfile* found = nullptr;
    for (size_t i = 2; i < kLatencyProfiles.size(); ++i) {
        const LatencyProfile& p = kLatencyProfiles[i];
        if (p.vendorId == vendorId && p.productId == productId &&
            releaseMatches(bcdDevice, p.releaseValue, p.releaseMask))
            found = &p;
    }
    return found ? found : &kLatencyProfiles[highSpeed ? 1 : 0];
}

// The last row of a profile for a rate; null when none has it (its extras count as 0).
constexpr const LatencyRateRow* findLatencyRow(const LatencyProfile* profile, uint32_t rate) {
    const LatencyRateRow* found = nullptr;
    for (uint32_t i = 0; profile && profile->rows && i < profile->rowCount; ++i)
        if (profile->rows[i].rate == rate) found = &profile->rows[i];
    return found;
}

// --- chip delays ---------------------------------------------------------------------------
inline constexpr size_t kChipDelayChannels = 64;

struct ChipDelayRow {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t release;
    uint16_t releaseMask;
    std::array<uint32_t, kChipDelayChannels> inputDelays;
    std::array<uint32_t, kChipDelayChannels> outputDelays;
};

namespace detail {
constexpr ChipDelayRow chipDelay(uint16_t product) {
    ChipDelayRow r{kChipVendorId, product, 0x0100, 0xFFFF, {}, {}};
    r.inputDelays[0] = 1;
    r.outputDelays[0] = 1;
    return r;
}
}  // namespace detail

inline constexpr std::array<ChipDelayRow, 4> kChipDelays = {detail::chipDelay(0x2900), detail::chipDelay(0x2902),
                                                            detail::chipDelay(0x2904), detail::chipDelay(0x2906)};

// The first matching row; null (zero delays) for every other device.
constexpr const ChipDelayRow* findChipDelays(uint16_t vendorId, uint16_t productId, uint16_t bcdDevice) {
    for (const ChipDelayRow& r : kChipDelays)
        if (r.vendorId == vendorId && r.productId == productId && releaseMatches(bcdDevice, r.release, r.releaseMask))
            return &r;
    return nullptr;
}

// --- the XH-LN4 ----------------------------------------------------------------------------
// Vendor request numbers of the maker's devices (bmRequestType 0xC0 reads, 0x40 writes).
enum VendorRequest : uint8_t {
    kVrPreferredAlt = 2,      // index = interface; 1 byte
    kVrClockName = 3,         // value = clock index; vendor string
    kVrClockIndex = 4,        // 1 byte
    kVrSelectClock = 5,       // value = clock index
    kVrChannelName = 6,       // value = channel, OR 0x8000 for inputs; vendor string
    kVrRate = 7,              // 3 bytes
    kVrFormatCapability = 8,  // 1 byte
    kVrSetFormatMode = 9,     // value = mode
    kVrDeviceValue = 10,      // value = k; 4 bytes
    kVrStartHint = 11,        // value = hint
};
constexpr uint32_t vendorRequestBit(VendorRequest r) { return 1u << r; }

struct ClockProfile {
    const char* name;
    bool external;
    uint32_t rate;  // external: the incoming rate
};

struct DeviceProfile {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t release;
    const char* manufacturer;
    const char* product;
    const char* serial;
    uint8_t captureChannels;
    uint8_t playbackChannels;
    std::array<const char*, 4> inputNames;
    std::array<const char*, 4> outputNames;
    std::array<uint32_t, 6> rates;
    std::array<ClockProfile, 2> clocks;
    uint32_t initialRate;
    // Bit n: the device answers vendor request n. A UAC2 device has its rate on the clock
    // source: answering the rate request too would pin the driver to that rate.
    uint32_t vendorRequests;
};

inline constexpr DeviceProfile kXhln4Profile = {
    ids::kVendorId,
    ids::kProductIdXhLn4,
    0x0100,
    "Teskar",
    "TESKAR XH-LN4",
    "XH4-000001",
    4,
    4,
    {"In 1", "In 2", "In 3", "In 4"},
    {"Out 1", "Out 2", "Out 3", "Out 4"},
    {44100, 48000, 88200, 96000, 176400, 192000},
    {{{"Internal", false, 0}, {"External", true, 48000}}},
    48000,
    vendorRequestBit(kVrPreferredAlt) | vendorRequestBit(kVrClockName) | vendorRequestBit(kVrClockIndex) |
        vendorRequestBit(kVrSelectClock) | vendorRequestBit(kVrChannelName) |
        vendorRequestBit(kVrFormatCapability) | vendorRequestBit(kVrSetFormatMode) |
        vendorRequestBit(kVrDeviceValue) | vendorRequestBit(kVrStartHint),
};

}  // namespace xh::devices
