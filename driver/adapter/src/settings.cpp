/*
 * Carries the driver's settings between their stored form and DEVEXT, with one table giving each
 * stream parameter its name, place, default and check. LoadSettingDefaults has to run first,
 * because ReadStartSettings leaves a parameter as it stands when its setting can't be read.
 * WriteBackSettings compares streamParams with writtenParams, the copy of what counts as stored,
 * and writes just the parameters that differ. The sample rate and the device sample format lie
 * outside the table and are handled by hand in each step.
 */
#include "driver/adapter/settings.h"

#include <cstddef>

#include "driver/usb/usb_device.h"

namespace xh::driver {

namespace {

using Check = bool (*)(ULONG);

struct Setting {
    const char16_t* name;
    size_t offset;  // into ZKUSB_STREAM_PARAMS
    ULONG defaultValue;
    Check accept;
};

bool any(ULONG) { return true; }
template <ULONG Max>
bool atMost(ULONG v) {
    return v <= Max;
}
bool irpCount(ULONG v) { return v >= 2 && v <= 8; }
// The top four bits are ignored and the low 28 must not exceed 512, so the default 0x90000004
// passes with an offset of 4.
bool operationOffset(ULONG v) { return (v & 0x0FFFFFFF) <= 512; }
bool priority(ULONG v) { return v < 32; }

// The setting name and the field may differ: SuggestedBufferPeriod is kept in PeriodFrames.
#define XH_PARAM(field) offsetof(ZKUSB_STREAM_PARAMS, field)
// In the order they are written back.
constexpr Setting kSettings[] = {
    {u"FirstPacketLatency", XH_PARAM(FirstPacketLatency), 20, atMost<1024>},
    {u"ClassicFramesPerIrp", XH_PARAM(ClassicFramesPerIrp), 4, atMost<8>},
    {u"ClassicFramesPerIrp2", XH_PARAM(ClassicFramesPerIrp2), 4, atMost<8>},
    {u"MaxIrpNumber", XH_PARAM(MaxIrpNumber), 4, irpCount},
    {u"PreSendFrames", XH_PARAM(PreSendFrames), 0, atMost<1000>},
    {u"OutputFrameDelay", XH_PARAM(OutputFrameDelay), 0, atMost<16>},
    {u"DelayedOutputBufferSwitch", XH_PARAM(DelayedOutputBufferSwitch), 0, atMost<1>},
    {u"InBufferOperationOffset", XH_PARAM(InBufferOperationOffset), 0x90000000, operationOffset},
    {u"InHubOffset", XH_PARAM(InHubOffset), 0, atMost<128>},
    {u"OutBufferOperationOffset", XH_PARAM(OutBufferOperationOffset), 0x90000004, operationOffset},
    {u"OutHubOffset", XH_PARAM(OutHubOffset), 0, atMost<128>},
    {u"BufferThreadPriority", XH_PARAM(BufferThreadPriority), 30, priority},
    {u"BulkRequestPeriod", XH_PARAM(BulkRequestPeriod), 10000, atMost<80000>},
    {u"BufferFlags", XH_PARAM(BufferFlags), 0x14434F, any},
    {u"BulkPacketsPerIrp", XH_PARAM(BulkPacketsPerIrp), 0, any},
    {u"OutBulkOperationOffset", XH_PARAM(OutBulkOperationOffset), 8, any},
    {u"LatencyMode", XH_PARAM(LatencyMode), 2, any},
    {u"SuggestedBufferPeriod", XH_PARAM(PeriodFrames), 512, any},
};
#undef XH_PARAM

constexpr char16_t kUseDeviceSampleFormat[] = u"UseDeviceSampleFormat";
constexpr char16_t kDefaultSampleRate[] = u"DefaultSampleRate";

// The offset must be that of a ULONG member, as the table's offsetof entries give it; nothing is
// checked here.
ULONG& field(ZKUSB_STREAM_PARAMS& p, size_t offset) {
    return *reinterpret_cast<ULONG*>(reinterpret_cast<uint8_t*>(&p) + offset);
}

}  // namespace

void LoadSettingDefaults(DEVEXT* ext) {
    ext->streamParams = {};
    for (const Setting& s : kSettings) field(ext->streamParams, s.offset) = s.defaultValue;
    ext->writtenParams = ext->streamParams;
    ext->useDeviceSampleFormat = 0;
}

ULONG ReadStartSettings(DEVEXT* ext) {
    ULONG v = 0;
    ULONG rate = 0;
    // A missing or out-of-range rate leaves 0, which the caller gets as "no stored rate".
    if (NT_SUCCESS(ReadSetting(ext, kDefaultSampleRate, &v)) && v >= kMinDefaultSampleRate &&
        v <= kMaxDefaultSampleRate)
        rate = v;
    for (const Setting& s : kSettings) {
        // A value that fails its check becomes the default instead of being clamped: a stored
        // MaxIrpNumber of 9 gives 4, not 8.
        if (NT_SUCCESS(ReadSetting(ext, s.name, &v))) field(ext->streamParams, s.offset) = s.accept(v) ? v : s.defaultValue;
    }
    if (NT_SUCCESS(ReadSetting(ext, kUseDeviceSampleFormat, &v))) ext->useDeviceSampleFormat = v <= 1 ? v : 0;
    return rate;
}

void WriteBackSettings(DEVEXT* ext) {
    // Without loaded settings the parameters must not overwrite what is stored.
    if (!ext->settingsLoaded) return;
    if (ext->deviceInfo && ext->deviceInfo->SampleRate)
        WriteSetting(ext, kDefaultSampleRate, ext->deviceInfo->SampleRate);
    for (const Setting& s : kSettings) {
        const ULONG v = field(ext->streamParams, s.offset);
        if (v == field(ext->writtenParams, s.offset)) continue;
        // A value whose write fails stays unwritten and is tried again next time.
        if (NT_SUCCESS(WriteSetting(ext, s.name, v))) field(ext->writtenParams, s.offset) = v;
    }
    if (ext->useDeviceSampleFormat) WriteSetting(ext, kUseDeviceSampleFormat, ext->useDeviceSampleFormat);
}

}  // namespace xh::driver
