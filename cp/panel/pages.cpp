/*
 * Turns raw driver values into the strings and list entries the panel's pages show. The free
 * functions keep no state: a rate and format mode give a multiplier, which the caller passes on to
 * scale the buffer sizes and latencies. ErrorInfo does keep state: it compares a new status with
 * what it last showed, updates the page from the differences and extends a log. It relies on the
 * page still holding its earlier texts, so a page that starts empty needs a Reset first, or
 * unchanged readings stay blank.
 */
#include "panel/pages.h"

#include <cstdio>

#include "xh/buffer_presets.h"
#include "xhplat/text.h"

namespace xhcp::panel {

using namespace xh::zkusb;
using xhplat::FormatInt;
using xhplat::FormatUInt;

std::string RateText(uint32_t rate) {
    if (rate % 1000 == 0) return FormatUInt(rate / 1000) + " kHz";
    // Tenths are cut, not rounded: 88200 gives "88.2 kHz", 11025 gives "11.0 kHz".
    return FormatUInt(rate / 1000) + "." + FormatUInt((rate % 1000) / 100) + " kHz";
}

// Bit i of the mask stands for RateTable[i]. PCM entries come first, in table order, then the DSD
// ones. A rate can occur in both groups, so an entry is identified by rate and mode together.
std::vector<RateEntry> BuildRateEntries(uint32_t mask, uint32_t cap) {
    std::vector<RateEntry> out;
    for (size_t i = 0; i < RateTable.size(); ++i)
        if (mask & (1u << i)) out.push_back({RateText(RateTable[i]), RateTable[i], ZkusbFormatPcm});
    auto supported = [&](uint32_t rate) {
        for (size_t i = 0; i < RateTable.size(); ++i)
            if (RateTable[i] == rate) return (mask & (1u << i)) != 0;
        return false;
    };
    // Mode 1 carries 16 DSD bits per frame, so 2.8 MHz needs 176400 x 16 = 2822400; mode 2 carries
    // 32 and reaches 5.6 MHz at the same rate.
    if ((cap == 1 || cap == 2) && supported(176400)) out.push_back({"DSD 2.8 MHz", 176400, 1});
    if (cap == 2 && supported(176400)) out.push_back({"DSD 5.6 MHz", 176400, 2});
    // These modes also carry 32 bits per frame, so 88200 x 32 already gives 2.8 MHz. The
    // capability value itself serves as the entry's mode.
    if (cap == 3 || cap == 256) {
        if (supported(88200)) out.push_back({"DSD 2.8 MHz", 88200, cap});
        if (supported(176400)) out.push_back({"DSD 5.6 MHz", 176400, cap});
        if (supported(352800)) out.push_back({"DSD 11.2 MHz", 352800, cap});
    }
    return out;
}

uint32_t RateMultiplier(uint32_t rate) {
    if (rate > 200000) return 8;
    if (rate >= 100001 && rate <= 199998) return 4;
    if (rate >= 50001 && rate <= 99998) return 2;
    return 1;
}

// Example: 88200 Hz in mode 256 gives 2 x 32 = 64, so a 512-frame row is listed as 32768 samples.
uint32_t BufferMultiplier(uint32_t rate, uint32_t mode) {
    uint32_t m = RateMultiplier(rate);
    if (mode == 1) m *= 16;
    else if (mode == 2 || mode == 3 || mode == 256) m *= 32;
    return m;
}

std::vector<uint32_t> OfferedPeriodFrames() {
    std::vector<uint32_t> out;
    // The bound stops one short, so the last preset row is never offered, whatever its size.
    for (size_t i = 0; i + 1 < xh::kBufferPresetRows; ++i)
        if (xh::BufferPresetTable[i].PeriodFrames >= 32) out.push_back(xh::BufferPresetTable[i].PeriodFrames);
    return out;
}

std::vector<std::string> BufferSizeEntries(uint32_t multiplier) {
    std::vector<std::string> out;
    // Widened to 64 bits before multiplying so that the product cannot wrap.
    for (uint32_t p : OfferedPeriodFrames()) out.push_back(FormatUInt(uint64_t(p) * multiplier) + " Samples");
    return out;
}

std::string LatencyText(uint32_t p, uint32_t m, uint32_t latency, uint32_t rate) {
    // Without a rate there is no latency to compute; this also keeps the division below from
    // dividing by zero.
    if (rate == 0) return kNoLatency;
    // For example (256 x 1 + 40) x 1000 / 48000 = 6.1666..., shown as "6.167 msec". Working in
    // double avoids 32-bit overflow of the product.
    const double v = (double(p) * m + latency) * 1000.0 / rate;
    return xhplat::FormatFixed(v, 3) + " msec";
}

std::pair<uint32_t, uint32_t> LatenciesFor(const std::vector<ZKUSB_LATENCY_ENTRY>& table,
                                           const ZKUSB_DEVICE_INFO& info, uint32_t rate) {
    // The first row with the rate wins; an empty table falls through to the device's own values.
    for (const auto& row : table)
        if (row.Rate == rate) return {row.InputLatency, row.OutputLatency};
    return {info.InLatency, info.OutLatency};
}

std::string FormatText(uint32_t mode) {
    switch (mode) {
    case 1: return "DoP SINGLE";
    case 2: return "DoP DOUBLE";
    case 3: return "DSD NATIVE";
    case 256: return "DSD INTERFACE";
    default: return "PCM";
    }
}

std::string FirmwareText(uint16_t release) {
    char b[16];
    // Both bytes print as hex digits, the high one padded with a space: 0x0123 gives " 1.23".
    std::snprintf(b, sizeof b, "%2x.%02x", unsigned(release >> 8), unsigned(release & 0xFF));
    return b;
}

std::string FieldText(const char16_t* field, size_t capacity) {
    std::u16string t;
    // The capacity is tested before the read, so a completely filled field without a null ends at
    // its last character.
    for (size_t i = 0; i < capacity && field[i]; ++i) t.push_back(field[i]);
    return xhplat::Utf16ToUtf8(t);
}

// --- Error Info ------------------------------------------------------------------------------

namespace {
// Indexed by counter number; the last two counters show as bare numbers.
const char* const kCounterPrefixes[16] = {"TOTAL ", "USBTS ", "CTRL ", "ZLI ", "DPC/T ", "dT ", "ORDY ", "dT ",
                                          "SO/BS ", "PCB ", "T ", "RECOV ", "DPC ", "dT ", "", ""};

std::string Hex8(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}
std::string Pad2(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%2llu", static_cast<unsigned long long>(v));
    return b;
}
std::string TimeText(uint64_t t) {
    // Hours, minutes and seconds from microseconds, padded with spaces: 3723000000 gives " 1: 2.
    // 3". Hours do not wrap.
    return Pad2(t / 3600000000ull) + ":" + Pad2(t / 60000000ull % 60) + "." + Pad2(t / 1000000ull % 60);
}
}  // namespace

std::string StreamTimeText(const ZKUSB_STATUS& s) {
    const uint64_t t = uint64_t(s.EngineMicroseconds);
    // Subtracting the low 32 bits as unsigned and then reading the result as signed keeps a small
    // difference right across a counter wrap: 5 - 0xFFFFFFFE gives 7.
    const int32_t io = int32_t(uint32_t(s.InputFrames) - uint32_t(s.OutputFrames));
    // A zero feedback count shows a difference of 0 instead of the whole input count.
    const int32_t iF = s.FeedbackFrames != 0 ? int32_t(uint32_t(s.InputFrames) - uint32_t(s.FeedbackFrames)) : 0;
    return TimeText(t) + " : I-O " + FormatInt(io) + ", I-F " + FormatInt(iF) + "\r\n";
}

ErrorInfo::ErrorInfo() { Reset(); }

void ErrorInfo::Reset() {
    for (auto& c : counters_) c = -1;
    for (auto& v : values_) v = -1;
    lastLogged_ = ~0ull;
    lastShownTime_ = -1;
    // No 32-bit reading equals this start value, so the first Refresh writes both texts, even for
    // -1.
    deviceValue_ = driverValue_ = INT64_MIN;
    log_.clear();
}

// The result and the log follow the counters and the device and driver values; a moving stream
// time alone updates its text but adds no log line. `about` may be null.
bool ErrorInfo::Refresh(const ZKUSB_STATUS& s, PageModel& page, PageModel* about) {
    std::string changes;
    bool changed = false;
    for (int i = 0; i < 16; ++i) {
        const int32_t v = int32_t(s.Counters[i]);
        if (v == counters_[i]) continue;
        page[id::kCounter0 + i].text = v == -1 ? std::string("N/A") : kCounterPrefixes[i] + FormatInt(v);
        counters_[i] = v;
        // The log names changed counters by index, so changes in 0 and 3 add "0 3 ".
        changes += FormatUInt(unsigned(i)) + " ";
        changed = true;
    }
    // Counters[16] alone decides whether this block runs; a change in 17 to 20 shows only once 16
    // changes too.
    if (int32_t(s.Counters[16]) != values_[0]) {
        static const char* const kNames[3] = {"ALL ", "XACT ", "ISOTD "};
        // A packet error count of -1 turns the five texts into "N/A", whatever the counters hold.
        const bool noPackets = int32_t(s.PacketErrors) == -1;
        for (int i = 0; i < 5; ++i) {
            const int32_t v = int32_t(s.Counters[16 + i]);
            std::string text;
            if (noPackets || v == -1) text = "N/A";
            else if (i < 3) text = std::string(kNames[i]) + " " + FormatInt(v);
            else text = (i == 3 ? "P" : "I") + Hex8(uint32_t(v));
            page[id::kDeviceValue0 + i].text = text;
            values_[i] = v;
        }
        changes += "P" + Hex8(s.Counters[19]) + " I" + Hex8(s.Counters[20]) + " ";
        changed = true;
    }
    const uint64_t t = uint64_t(s.EngineMicroseconds);
    // A stream time earlier than the last logged one means the clock restarted, so the log starts
    // over. After Reset the marker is the largest value, which leads here as well and writes the
    // header.
    if (t < lastLogged_ || lastLogged_ == ~0ull) {
        lastLogged_ = 0;
        log_ = "Error Timestamp:\r\n";
    }
    if (int64_t(t) != lastShownTime_) {
        const std::string text = StreamTimeText(s);
        page[id::kStreamTime].text = text;
        if (about) about->operator[](id::kStreamTime).text = text;
        lastShownTime_ = int64_t(t);
    }
    if (s.DeviceValueState != deviceValue_) {
        const int32_t d = s.DeviceValueState;
        // Only -1 and -2 are special; other values print as unsigned.
        page[id::kDeviceValue].text = d == -1 ? "N/A" : d == -2 ? "FAILED" : FormatUInt(uint32_t(d));
        if (about) (*about)[id::kDeviceValue].text = page[id::kDeviceValue].text;
        deviceValue_ = d;
        changed = true;
    }
    if (int64_t(s.TotalErrors) != driverValue_) {
        page[id::kDriverValue].text = int32_t(s.TotalErrors) == -1 ? std::string("N/A") : FormatUInt(s.TotalErrors);
        driverValue_ = s.TotalErrors;
        changed = true;
    }
    if (changed) {
        // A line reads time, changes, error flags: " 0: 0. 5 : 0 3  00000001" for counters 0 and 3
        // at five seconds with flag bit 0 set.
        log_ += TimeText(t) + " : " + changes + " " + Hex8(s.ErrorFlags) + "\r\n";
        lastLogged_ = t;
        page[id::kLog].text = log_;
    }
    return changed;
}

}  // namespace xhcp::panel
