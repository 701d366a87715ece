// What the device, PLYX, Error Info and About pages show: rate entries, buffer sizes,
// latencies, format text, clock list and error counters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/control/zkusb.h"
#include "panel/page_model.h"

namespace xhcp::panel {

// Control ids of the pages.
namespace id {
inline constexpr int32_t kRateList = 1006, kClockLabel = 1013, kClockList = 1014, kFirmwareLabel = 1016,
                         kFirmware = 1015, kFormat = 1029, kPlyxBox = 1009;
inline constexpr int32_t kDeviceList = 1005, kBufferList = 1004, kInLatency = 1010, kOutLatency = 1011,
                         kPlyxName = 1008, kModeList = 1007, kDropout = 1020;
inline constexpr int32_t kFlagOverride = 1063, kBasePeriod = 1067, kIsoExtra = 1065, kBulkBuf = 1066;
inline constexpr int32_t kStreamTime = 1047, kDriverValue = 1048, kDeviceValue = 1049, kLog = 1046,
                         kCounter0 = 1030, kDeviceValue0 = 1050;
inline constexpr int32_t kAboutText = 1003;
}  // namespace id

inline constexpr char kNoLatency[] = "--- msec";

struct RateEntry {
    std::string text;
    uint32_t rate;
    uint32_t mode;
    bool operator==(const RateEntry&) const = default;
};

// The entries of a device's rate list for its RateMask and FormatCapability.
std::vector<RateEntry> BuildRateEntries(uint32_t rateMask, uint32_t formatCapability);
std::string RateText(uint32_t rate);

// Rate factor of the buffer sizes, without the format factor.
uint32_t RateMultiplier(uint32_t rate);
// With the format factor: x16 for mode 1, x32 for modes 2, 3 and 256.
uint32_t BufferMultiplier(uint32_t rate, uint32_t mode);
// PeriodFrames of the offered buffer rows (32 and more), in table order.
std::vector<uint32_t> OfferedPeriodFrames();
// Entries of the buffer list; a `multiplier` of 1 gives the bare PeriodFrames.
std::vector<std::string> BufferSizeEntries(uint32_t multiplier);

// "%.3f msec" of (P x m + L) x 1000 / r.
std::string LatencyText(uint32_t periodFrames, uint32_t multiplier, uint32_t latency, uint32_t rate);
// Input and output latency of the row for `rate`, else the device information's.
std::pair<uint32_t, uint32_t> LatenciesFor(const std::vector<xh::zkusb::ZKUSB_LATENCY_ENTRY>& table,
                                           const xh::zkusb::ZKUSB_DEVICE_INFO& info, uint32_t rate);

std::string FormatText(uint32_t formatMode);
std::string FirmwareText(uint16_t release);
// A fixed 16-bit text field up to its first null, never past the field.
std::string FieldText(const char16_t* field, size_t capacity);

// Error Info page: the counters, device values, stream time and the error log.
class ErrorInfo {
public:
    ErrorInfo();
    // One refresh of the PLYX device; `about` also shows the stream time. True when anything changed.
    bool Refresh(const xh::zkusb::ZKUSB_STATUS& status, PageModel& page, PageModel* about);
    const std::string& Log() const { return log_; }
    void Reset();

private:
    int32_t counters_[16];
    int32_t values_[5];
    uint64_t lastLogged_;
    int64_t lastShownTime_;
    int64_t deviceValue_, driverValue_;
    std::string log_;
};

std::string StreamTimeText(const xh::zkusb::ZKUSB_STATUS& status);

}  // namespace xhcp::panel
