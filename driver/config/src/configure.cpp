// The configuration of a device from its descriptors: the attempt loop, the rate, the
// device's own choices and the publishing of the device-information record.
#include "driver/config/configure.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "driver/adapter/settings.h"
#include "driver/stream/stream_engine.h"
#include "driver/usb/usb_device.h"
#include "driver/wave/wave.h"
#include "xh/ids.h"

namespace xh::driver {

namespace {

using zkusb::ZKUSB_DEVICE_INFO;

// Turns a device's USB descriptors and its answers to control requests into one device-information
// record, then publishes that record. ConfigureDevice drives the work under the device mutex: each
// attempt parses the control interface, settles clock and rate, walks the streaming interfaces and
// may ask for another attempt with a changed rate or setting. What must outlast an attempt lives
// in the ConfigState at ext->config. After a completed attempt, publishAttempt adds formats,
// latency, channels and clocks, swaps the record in under a sequence count and notifies the mapped
// client. ReadPublishedRecord uses the same count to take a consistent copy.
ConfigureOverride gOverride = nullptr;
// Bounds the loop in ConfigureDevice. A device whose answers keep changing the rate or the
// preferred setting would otherwise hold the device mutex without end.
constexpr ULONG kAttempts = 30;
// Applies to each endpoint request of SetDeviceSampleRate. With two writes and two reads, a device
// that lets all four time out costs about 400 ms.
constexpr ULONG kEndpointRateTimeoutMs = 100;
// Floor for the packet size in AllocateCommonBuffers, so a stream for which no packet size was
// found still gets a usable buffer.
constexpr ULONG kMinCommonPacketBytes = 1024;
constexpr char16_t kGenericName[] = u"USB Audio";
// Matched without regard to case and replaced by kMakerName, so only the spelling of the prefix
// changes and the rest of the product string is kept.
constexpr char16_t kMakerPrefix[] = u"TESKAR ";
constexpr char16_t kMakerName[] = u"Teskar ";
// Indexed by the two low bits of a clock source's bmAttributes, so the order follows the USB audio
// encoding and all four entries are needed.
constexpr const char16_t* kClockTypeNames[4] = {u"External", u"Internal Fixed", u"Internal Variable",
                                                u"Internal Programmable"};

// Joins a and b and cuts the result to fit. The terminator is written unconditionally, so capacity
// must be at least 1. With capacity 4, "ab" and "cd" give "abc".
void copyName(char16_t* dest, size_t capacity, std::u16string_view a, std::u16string_view b = {}) {
    size_t n = 0;
    for (char16_t c : a)
        if (n + 1 < capacity) dest[n++] = c;
    for (char16_t c : b)
        if (n + 1 < capacity) dest[n++] = c;
    dest[n] = 0;
}

void nameFromProduct(const DEVEXT* ext, ZKUSB_DEVICE_INFO& r) {
    // Clears the whole field, not just up to the terminator, so no tail of a longer earlier name
    // remains in the record.
    std::memset(r.DeviceName, 0, sizeof r.DeviceName);
    if (!ext->productFromDevice || !ext->productString.Buffer) {
        copyName(r.DeviceName, 128, kGenericName);
        return;
    }
    const std::u16string_view product = view(ext->productString);
    const std::u16string_view prefix = kMakerPrefix;
    // The length test also guarantees that the substr after the prefix starts inside the string or
    // exactly at its end.
    if (product.size() >= prefix.size() && equalsNoCase(product.substr(0, prefix.size()), prefix))
        copyName(r.DeviceName, 128, kMakerName, product.substr(prefix.size()));
    else
        copyName(r.DeviceName, 128, product);
}

// A request that succeeds with no data counts as a failure, because callers read the buffer as the
// answer. A short answer passes, and the clearing beforehand makes its missing bytes zero: two
// bytes of a three-byte rate leave the top byte 0.
NTSTATUS vendorRead(DEVEXT* ext, UCHAR request, USHORT value, USHORT index, void* data, ULONG length,
                    ULONG timeoutMs = kConfigRequestTimeoutMs) {
    ULONG got = 0;
    std::memset(data, 0, length);
    const NTSTATUS st = SubmitControlRequest(ext, 0xC0, request, value, index, data, length, &got, timeoutMs);
    return NT_SUCCESS(st) && got == 0 ? STATUS_UNSUCCESSFUL : st;
}

// There is no data stage: value and index carry everything the device is told.
NTSTATUS vendorWrite(DEVEXT* ext, UCHAR bmRequestType, UCHAR request, USHORT value, USHORT index) {
    ULONG got = 0;
    return SubmitControlRequest(ext, bmRequestType, request, value, index, nullptr, 0, &got, kConfigRequestTimeoutMs);
}

// Builds the wIndex of an audio class request, with the entity in the high byte and the control
// interface in the low one. Entity 0x29 on interface 1 gives 0x2901.
USHORT entityIndex(const DEVEXT* ext, UCHAR entity) {
    return static_cast<USHORT>(entity * 256 + ext->config->control.interfaceNumber);
}

// Callback that the interface walk receives through WalkInput, with the device extension as its
// context. It returns the four answer bytes as one little-endian word, or 0 when the first request
// fails.
uint32_t validAltsQuery(void* context, uint8_t interfaceNumber) {
    auto* ext = static_cast<DEVEXT*>(context);
    uint8_t answer[4] = {};
    ULONG got = 0;
    if (!NT_SUCCESS(SubmitControlRequest(ext, 0xA1, 1, 0x0200, interfaceNumber, answer, 4, &got, kConfigRequestTimeoutMs)))
        return 0;
    uint8_t active = 0;
    SubmitControlRequest(ext, 0xA1, 1, 0x0100, interfaceNumber, &active, 1, &got, kConfigRequestTimeoutMs);
    return answer[0] | (answer[1] << 8) | (answer[2] << 16) | (static_cast<uint32_t>(answer[3]) << 24);
}

// Creates the state on first use and returns null if the pool is exhausted, which both callers
// check. The zeroed block needs currentClock set to -1, since 0 would name the first clock source.
// FreeCommonBuffers releases it.
ConfigState* state(DEVEXT* ext) {
    if (!ext->config) {
        ext->config = static_cast<ConfigState*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(ConfigState), kPoolTag));
        if (ext->config) ext->config->currentClock = -1;
    }
    return ext->config;
}

// Null means that no parsed clock source is in use. SetDeviceSampleRate then falls back to the
// endpoints, and configureAttempt leaves the rate mask open.
const ClockSourceEntry* currentClock(const ConfigState* s) {
    return s->currentClock >= 0 && static_cast<ULONG>(s->currentClock) < s->control.clockCount
               ? &s->control.clocks[s->currentClock]
               : nullptr;
}

// Writer half of the sequence protocol. The count is odd while the copy runs, for example 4, 5, 6,
// and ReadPublishedRecord discards what it read across such a change. Two writers at once would
// make the count even in the middle of a copy, so callers must hold the device mutex.
void publishDeviceInfo(DEVEXT* ext, const ZKUSB_DEVICE_INFO& r) {
    ConfigState* s = ext->config;
    InterlockedIncrement(&s->publishSequence);
    std::memcpy(ext->deviceInfo, &r, sizeof r);
    InterlockedIncrement(&s->publishSequence);
}

// ConfigureDevice tests this on entry and before each attempt, so leaving these two states ends
// the loop instead of sending further requests.
bool stateAllowsConfiguration(const DEVEXT* ext) {
    return ext->configured == kConfigured || ext->configured == kConfiguring;
}

// Channel names and the visible maps of one direction.
void mapChannels(DEVEXT* ext, bool input, ULONG channels, ULONG* visibleCount) {
    ConfigState* s = ext->config;
    UCHAR* visible = input ? s->inVisible : s->outVisible;
    UCHAR* device = input ? s->inDevice : s->outDevice;
    UCHAR* pair = input ? s->inPair : s->outPair;
    // 0xFF marks an entry without a partner. visible maps a visible number to a device channel,
    // and device maps the other way.
    std::memset(visible, 0xFF, kMaxChannels);
    std::memset(device, 0xFF, kMaxChannels);
    // Channels 0 and 1 are the default pair and stay in place as far as fewer than two channels
    // answer.
    pair[0] = 0;
    pair[1] = 1;
    ULONG answered = 0, count = 0;
    channels = std::min<ULONG>(channels, kMaxChannels);
    for (ULONG i = 0; i < channels; ++i) {
        char16_t name[32];
        // Bit 15 of the value selects the input direction: input channel 3 is asked for as 0x8003,
        // output channel 3 as 0x0003.
        const USHORT value = static_cast<USHORT>(i | (input ? 0x8000 : 0));
        if (!NT_SUCCESS(GetVendorString(ext, 0xC0, devices::kVrChannelName, value, 0, name, 32))) continue;
        // The pair takes the first two channels that answer, before the "NA" test, so a hidden
        // channel can be part of it.
        if (answered < 2) pair[answered] = static_cast<UCHAR>(i);
        ++answered;
        // A channel named "NA" counts as answered but gets no visible number. The names "A", "NA",
        // "B" give visible = 0, 2 and device = 0, 0xFF, 1, with a count of 2.
        if (std::u16string_view(name) == u"NA") continue;
        visible[count] = static_cast<UCHAR>(i);
        device[i] = static_cast<UCHAR>(count);
        ++count;
    }
    // Only a device that answers for no channel gets the one-to-one map. If it answers "NA" for
    // all of them, the count stays 0.
    if (channels && !answered) {
        for (ULONG i = 0; i < channels; ++i) visible[i] = device[i] = static_cast<UCHAR>(i);
        count = channels;
    }
    *visibleCount = count;
}

// Fills the names, the source count and the current source. With parsed clock sources it uses
// their string descriptors; without them it asks the device by vendor request. publishAttempt
// compares currentClockSource with the earlier value, so this must run before that test.
void nameClocks(DEVEXT* ext) {
    ConfigState* s = ext->config;
    std::memset(s->clockNames, 0, sizeof s->clockNames);
    if (s->control.clockCount == 0) {
        ULONG found = 0;
        // The bound is tested first, so the request never gets a slot beyond the name table. The
        // first index that fails ends the list.
        while (found < kMaxClockSources &&
               NT_SUCCESS(GetVendorString(ext, 0xC0, devices::kVrClockName, static_cast<USHORT>(found), 0,
                                          s->clockNames[found], 32)))
            ++found;
        // A device that names no source still counts as having one, with index 0.
        ext->clockSourceCount = std::max<ULONG>(found, 1);
        ext->currentClockSource = 0;
        // A version 2 device is asked for its index only if its control interface is
        // vendor-specific (class 255) and the probe in configureAttempt got an answer.
        const bool ask = !s->control.version2() || (s->control.interfaceClass == 255 && s->clockRequestSupported);
        UCHAR index = 0;
        if (ask && NT_SUCCESS(vendorRead(ext, devices::kVrClockIndex, 0, 0, &index, 1)))
            ext->currentClockSource = index;
        return;
    }
    ext->clockSourceCount = s->control.clockCount;
    ext->currentClockSource = s->currentClock >= 0 ? static_cast<ULONG>(s->currentClock) : 0;
    for (ULONG i = 0; i < s->control.clockCount; ++i) {
        const ClockSourceEntry& c = s->control.clocks[i];
        UNICODE_STRING text{};
        // String index 0 means in USB that there is no string, so such a source goes straight to
        // the generated name below.
        if (c.stringIndex && NT_SUCCESS(GetStringDescriptor(ext, c.stringIndex, kLangIdEnglishUs, &text))) {
            copyName(s->clockNames[i], 32, view(text));
            FreeString(&text);
            continue;
        }
        // Twelve characters are just enough: a ULONG has up to ten decimal digits, then come the
        // colon and the terminator.
        char16_t number[12];
        size_t n = 0;
        char16_t digits[12];
        ULONG v = i;
        do {
            // The digits come out lowest first and are reversed below. Source 12 with attribute
            // bits 1 ends up as "12:Internal Fixed".
            digits[n++] = static_cast<char16_t>(u'0' + v % 10);
            v /= 10;
        } while (v);
        for (size_t k = 0; k < n; ++k) number[k] = digits[n - 1 - k];
        number[n++] = u':';
        number[n] = 0;
        copyName(s->clockNames[i], 32, number, kClockTypeNames[c.bmAttributes & 3]);
    }
}

// Repeat means that the attempt changed the requested rate, a preferred setting or an excluded
// setting, so the record must be built again from the start.
enum class Attempt { Done, Repeat, Failed };

}  // namespace

// A set hook replaces ConfigureDevice entirely, ahead of its checks and its lock, and also keeps
// Reconfigure from polling the device after a failure. Null restores the normal path.
void SetConfigureOverride(ConfigureOverride hook) { gOverride = hook; }

// Touches only the name of an existing record and does nothing before the record is allocated.
// configureAttempt derives the name again from the same string.
void PublishDeviceName(DEVEXT* ext) {
    if (ext->deviceInfo) nameFromProduct(ext, *ext->deviceInfo);
}

// Does nothing without a low-latency client that has a mapped status block. Callers that also
// change the rate or clock store those first, so that a client seeing the flag finds the new
// values.
void RaiseClientFlags(DEVEXT* ext, ULONG flags) {
    zkusb::ZKUSB_STATUS_BLOCK* block = ext->lowLatencyClient ? ext->clientStatusBlock : nullptr;
    if (!block || !flags) return;
    // An atomic OR lets flags pile up until they are consumed and loses none that another thread
    // sets at the same moment.
    InterlockedOr(reinterpret_cast<volatile LONG*>(&block->Flags), static_cast<LONG>(flags));
    // Besides the buffer switch only a reset request wakes the client; the other flags wait
    // for the next switch.
    if ((flags & zkusb::kFlagResetRequest) && ext->clientPeriodEvent)
        KeSetEvent(ext->clientPeriodEvent, kStreamEventBoost, false);
}

// Raises no flag itself; callers follow it with RaiseClientFlags.
void WriteClientRateAndClock(DEVEXT* ext, ULONG rate, ULONG clockIndex) {
    zkusb::ZKUSB_STATUS_BLOCK* block = ext->lowLatencyClient ? ext->clientStatusBlock : nullptr;
    if (!block) return;
    block->SampleRate = rate;
    block->ClockValue = clockIndex;
}

// Reports the result of the latest interface walk, and false before any configuration state
// exists.
bool HasCaptureStatusEndpoint(const DEVEXT* ext) { return ext->config && ext->config->walk.captureStatus; }

// Reader half of the sequence protocol, which takes no mutex. It may wait, so it must not run at
// raised IRQL. Only the first kDeviceInfoSizeV1 bytes are copied, and out needs no more room than
// that.
void ReadPublishedRecord(const DEVEXT* ext, zkusb::ZKUSB_DEVICE_INFO* out) {
    const ConfigState* s = ext->config;
    for (;;) {
        const LONG before = s ? s->publishSequence : 0;
        // The copy stays between the two reads of the sequence (the writer's increments are
        // full barriers).
        std::atomic_thread_fence(std::memory_order_acquire);
        std::memcpy(out, ext->deviceInfo, zkusb::kDeviceInfoSizeV1);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd count means a copy was under way at the start, and a changed one, say 4 before
        // and 6 after, means that one ran in between. Both cases read again. Without a ConfigState
        // there is no count to check.
        if (!s || ((before & 1) == 0 && s->publishSequence == before)) return;
        KeDelayExecutionThread(KernelMode, false, nullptr);
    }
}

// Sets the rate at the current clock source if there is one, otherwise at the streaming endpoints.
// *readBack stays at the requested rate unless both endpoints agree on another, and
// configureAttempt uses that other rate for its next attempt.
NTSTATUS SetDeviceSampleRate(DEVEXT* ext, ULONG rate, ULONG* readBack) {
    *readBack = rate;
    ConfigState* s = ext->config;
    ULONG got = 0;
    if (const ClockSourceEntry* clock = currentClock(s)) {
        // The clock source takes four bytes, low byte first: 44100 is 0xAC44 and goes out as 44 AC
        // 00 00. The endpoints below take only three.
        uint8_t data[4] = {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), uint8_t(rate >> 24)};
        return SubmitControlRequest(ext, 0x21, 1, 0x0100, entityIndex(ext, clock->clockId), data, 4, &got,
                                    kConfigRequestTimeoutMs);
    }
    const ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    // These are the endpoints of the published record, not those an attempt is just working out.
    // Address 0 means that the direction is absent, and it is skipped.
    const UCHAR endpoints[2] = {r.OutEndpoint, r.InEndpoint};
    uint32_t answers[2] = {0, 0};
    NTSTATUS st = STATUS_SUCCESS;
    // Both endpoints are written before either is read, so the answers show the state after the
    // complete change. A failure at one does not keep the other from being set.
    for (int i = 0; i < 2; ++i) {
        if (!endpoints[i]) continue;
        uint8_t data[3] = {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16)};
        const NTSTATUS set = SubmitControlRequest(ext, 0x22, 1, 0x0100, endpoints[i], data, 3, &got,
                                                  kEndpointRateTimeoutMs);
        if (!NT_SUCCESS(set)) st = set;
    }
    for (int i = 0; i < 2; ++i) {
        if (!endpoints[i]) continue;
        uint8_t data[3] = {};
        if (NT_SUCCESS(SubmitControlRequest(ext, 0xA2, 0x81, 0x0100, endpoints[i], data, 3, &got,
                                            kEndpointRateTimeoutMs)))
            answers[i] = data[0] | (data[1] << 8) | (data[2] << 16);
    }
    // The read-back counts only if both directions report the same non-zero rate and playback is
    // not adaptive. With one direction alone the other answer stays 0 and the requested rate
    // stands.
    if (answers[0] && answers[0] == answers[1] && !s->walk.adaptivePlayback) *readBack = answers[0];
    // If 48000 was asked for and both endpoints report 44100, which the rate mask contains, this
    // returns a failure with 44100 in *readBack. A reported rate outside the mask is no reason to
    // fail.
    if (*readBack != rate && (RateBit(*readBack) & r.RateMask)) return STATUS_UNSUCCESSFUL;
    return st;
}

namespace {

// One attempt; `requested` may change for the next one.
Attempt configureAttempt(DEVEXT* ext, ZKUSB_DEVICE_INFO& r, ULONG& requested, bool first, ULONG previousRate,
                         NTSTATUS* status) {
    ConfigState* s = ext->config;
    // r starts as a copy of the published record, and only its first kDeviceInfoSizeV1 bytes are
    // cleared, so anything beyond them carries over from one configuration to the next.
    std::memset(&r, 0, zkusb::kDeviceInfoSizeV1);
    const USB_CONFIGURATION_DESCRIPTOR* cd = ext->configDescriptor;
    const auto* bytes = reinterpret_cast<const uint8_t*>(cd);
    const size_t length = cd->wTotalLength;
    ParseAudioControl(bytes, length, &s->control);
    AudioControlInfo& ac = s->control;
    r.ControlInterface = ac.interfaceNumber;
    r.InFeatureUnit = ac.inFeatureUnit;
    r.InMuteChannel = ac.inMuteChannel;
    r.InVolumeChannel = ac.inVolumeChannel;
    r.OutFeatureUnit = ac.outFeatureUnit;
    r.OutMuteChannel = ac.outMuteChannel;
    r.OutVolumeChannel = ac.outVolumeChannel;
    // The flag lives in ConfigState, so repeated attempts and later configurations do not start
    // the reads a second time.
    if (ac.interruptEndpoint && !s->interruptStarted) {
        s->interruptStarted = true;
        StartControlInterruptReads(ext, ac.interfaceNumber, ac.interruptEndpointAddress);
    }

    // The current clock source.
    s->currentClock = -1;
    ULONG got = 0;
    // Without a selector the first clock source is the current one. With a selector, the pin it
    // reports picks the source; if the request fails or no source has that pin, the index stays -1
    // and the rate is handled through the endpoints.
    if (ac.selectorId == kNoEntity) {
        if (ac.clockCount) s->currentClock = 0;
    } else {
        uint8_t pin = 0;
        if (NT_SUCCESS(SubmitControlRequest(ext, 0xA1, 1, 0x0100, entityIndex(ext, ac.selectorId), &pin, 1, &got,
                                            kConfigRequestTimeoutMs)))
            for (ULONG i = 0; i < ac.clockCount; ++i)
                if (ac.clocks[i].selectorPin == pin) s->currentClock = static_cast<LONG>(i);
    }
    // 0xFFFF is passed where there is no selector or no current clock source.
    if (ac.interruptEndpoint)
        SetInterruptEntities(ext, ac.selectorId == kNoEntity ? 0xFFFF : entityIndex(ext, ac.selectorId),
                             currentClock(s) ? entityIndex(ext, currentClock(s)->clockId) : 0xFFFF);

    // The clock's rates and rate.
    ULONG rateMask = 0xFFFFFFFF;
    if (const ClockSourceEntry* clock = currentClock(s)) {
        // With a clock source the mask starts empty and is filled only from a range reply, whereas
        // without one all bits stay set and the walk is not restricted.
        rateMask = 0;
        const USHORT index = entityIndex(ext, clock->clockId);
        // Room for a two-byte count and twelve ranges of twelve bytes, 2 + 12 * 12 = 146, which
        // matches the cap in RateMaskOfClockRanges.
        uint8_t ranges[146] = {};
        if (NT_SUCCESS(SubmitControlRequest(ext, 0xA1, 2, 0x0100, index, ranges, sizeof ranges, &got,
                                            kConfigRequestTimeoutMs)) &&
            got >= 2)
            rateMask = RateMaskOfClockRanges(ranges, std::min<ULONG>(got, sizeof ranges));
        // The rate is set before the clock is read, so the answer below reflects it. If setting
        // fails the request is dropped, and the device's own rate is adopted instead.
        if (requested && ext->quirks.setRateWhileProbing) {
            ULONG back = 0;
            if (!NT_SUCCESS(SetDeviceSampleRate(ext, requested, &back))) requested = 0;
        }
        uint8_t cur[4] = {};
        const NTSTATUS st = SubmitControlRequest(ext, 0xA1, 1, 0x0100, index, cur, 4, &got, kConfigRequestTimeoutMs);
        const ULONG answer = cur[0] | (cur[1] << 8) | (cur[2] << 16) | (ULONG(cur[3]) << 24);
        // If the clock cannot be read, or reports 0 while no rate is requested, it is set to 44100
        // (bytes 44 AC 00 00) and that becomes the request. With a successful read, an existing
        // request is kept.
        if (!NT_SUCCESS(st) || (!requested && answer == 0)) {
            uint8_t data[4] = {0x44, 0xAC, 0, 0};
            SubmitControlRequest(ext, 0x21, 1, 0x0100, index, data, 4, &got, kConfigRequestTimeoutMs);
            requested = 44100;
        } else if (!requested) {
            requested = answer;
        }
    }

    // Vendor probes, once per configuration.
    if (first) {
        uint8_t rate3[3];
        if (NT_SUCCESS(vendorRead(ext, devices::kVrRate, 0, 0, rate3, 3))) {
            const ULONG v = rate3[0] | (rate3[1] << 8) | (rate3[2] << 16);
            // A device that reports its own rate decides it: the caller's request is replaced and
            // the mask shrinks to that single rate. An answer of 0 is ignored.
            if (v) {
                s->rateRequestSupported = true;
                requested = v;
                rateMask = RateBit(v);
            }
        }
        uint8_t index = 0;
        if (NT_SUCCESS(vendorRead(ext, devices::kVrClockIndex, 0, 0, &index, 1))) s->clockRequestSupported = true;
        // pollDeviceValues sets -2 after too many failed rounds, and such a device is not probed
        // for values again.
        if (s->deviceValueState != -2) {
            s->deviceValueMask = 0;
            for (USHORT k = 0; k < 16; ++k) {
                uint8_t value[4];
                if (NT_SUCCESS(vendorRead(ext, devices::kVrDeviceValue, k, 0, value, 4))) {
                    s->deviceValueMask |= 1u << k;
                } else if (k == 0) {
                    s->deviceValueState = -1;
                    break;
                }
            }
        }
    }
    // The probe above runs only in the first attempt, so later ones rebuild the one-rate mask from
    // the request, which a repeat may have changed.
    if (s->rateRequestSupported && !first) rateMask = requested ? RateBit(requested) : rateMask;
    // Placed after the probes because the decision to start the thread depends on what they and
    // the descriptor parse have found.
    StartMonitorIfNeeded(ext);

    // Identity and bus figures.
    const USB_DEVICE_DESCRIPTOR& dd = *ext->deviceDescriptor;
    r.VendorId = dd.idVendor;
    r.ProductId = dd.idProduct;
    r.DeviceRelease = dd.bcdDevice;
    r.PacketsPerSecond = 1000 * ext->packetsPerMs;
    r.SampleRate = previousRate;
    r.FramesPerPacket = previousRate / r.PacketsPerSecond;
    // The profile fills only an empty preference, where altSetting 0 stands for none. A preference
    // taken from the device in an earlier attempt therefore survives.
    if (const devices::LatencyProfile* p = ext->latencyProfile) {
        if (p->preferredCaptureAlt && !s->preferredCapture.altSetting)
            s->preferredCapture = {p->preferredCaptureInterface, p->preferredCaptureAlt};
        if (p->preferredPlaybackAlt && !s->preferredPlayback.altSetting)
            s->preferredPlayback = {p->preferredPlaybackInterface, p->preferredPlaybackAlt};
    }
    nameFromProduct(ext, r);

    // The streaming interfaces.
    WalkInput in{};
    in.requestedRate = requested;
    in.rateMask = rateMask;
    in.packetsPerSecond = r.PacketsPerSecond;
    in.transactionsPerInterval = ext->quirks.transactionsPerInterval;
    in.bulkSizingByRate = ext->quirks.bulkSizingByRate != 0;
    in.makerVendor = dd.idVendor == ids::kVendorId;
    in.preferredCapture = s->preferredCapture;
    in.preferredPlayback = s->preferredPlayback;
    in.excludedCapture = s->excludedCapture;
    in.excludedPlayback = s->excludedPlayback;
    in.validAltSettings = validAltsQuery;
    in.context = ext;
    WalkResult& w = s->walk;
    // The result stays in s->walk, where the channel maps, the latency computation and the
    // endpoint path of SetDeviceSampleRate read it later.
    WalkStreamingInterfaces(bytes, length, in, &w);
    r.RateMask = w.rateMask;
    r.SubslotSize = w.subslotSize;
    r.BitResolution = w.bitResolution;
    auto fill = [](const StreamChoice& c, UCHAR& iface, UCHAR& alt, UCHAR& ep, UCHAR& link, ULONG& frameBytes,
                   ULONG& maxFrames) {
        // For a missing direction the record keeps the zeros from the clearing at the start, and
        // endpoint 0 is how other code recognises it.
        if (!c.found) return;
        iface = c.interfaceNumber;
        alt = c.altSetting;
        ep = c.endpoint;
        link = c.terminalLink;
        frameBytes = c.frameBytes;
        maxFrames = c.maxFramesPerPacket;
    };
    ULONG inFrameBytes = 0, outFrameBytes = 0, inMax = 0, outMax = 0;
    fill(w.capture, r.InInterface, r.InAltSetting, r.InEndpoint, r.InTerminalLink, inFrameBytes, inMax);
    fill(w.playback, r.OutInterface, r.OutAltSetting, r.OutEndpoint, r.OutTerminalLink, outFrameBytes, outMax);
    r.InFrameBytes = inFrameBytes;
    r.InMaxFramesPerPacket = inMax;
    r.OutFrameBytes = outFrameBytes;
    r.OutMaxFramesPerPacket = outMax;
    if (!ac.present) {
        if (w.capture.found) SelectAlternateSetting(ext, w.capture.interfaceNumber, 0);
        if (w.playback.found) SelectAlternateSetting(ext, w.playback.interfaceNumber, 0);
    }

    // The rate.
    const ULONG rate = requested ? requested : ChooseRate(w.rateMask);
    r.SampleRate = rate;
    if (ext->quirks.setRateWhileProbing && !(ext->quirks.skipUnchangedRate && rate == previousRate)) {
        ULONG back = rate;
        const NTSTATUS st = SetDeviceSampleRate(ext, rate, &back);
        // Only a device that insists on another rate causes a repeat, with that rate as the new
        // request. A failure without a differing read-back is tolerated, and the attempt goes on.
        if (!NT_SUCCESS(st) && back != rate) {
            requested = back;
            return Attempt::Repeat;
        }
    }
    if (ext->quirks.rateAroundStreaming) {
        ULONG back = 0;
        SetDeviceSampleRate(ext, 44100, &back);
    }

    // The device's own choice of alternate settings.
    for (int dir = 0; dir < 2; ++dir) {
        const StreamChoice& c = dir == 0 ? w.capture : w.playback;
        if (!c.found) continue;
        uint8_t alt = 0;
        if (NT_SUCCESS(vendorRead(ext, devices::kVrPreferredAlt, 0, c.interfaceNumber, &alt, 1)) &&
            alt != c.altSetting) {
            InterfaceAlt& pref = dir == 0 ? s->preferredCapture : s->preferredPlayback;
            // Keeps the loop from circling. If the device names setting 3, that becomes the
            // preference and the walk runs again; if the walk still picks setting 1, the
            // preference is already 3 and setting 1 is accepted.
            if (pref.interfaceNumber == c.interfaceNumber && pref.altSetting == alt) continue;
            pref = {c.interfaceNumber, alt};
            return Attempt::Repeat;
        }
    }
    // Non-zero frame sizes mean that both directions were found. The format and endpoint checks
    // below need the interfaces of both.
    if (inFrameBytes && outFrameBytes) {
        uint8_t capability = 0;
        if (NT_SUCCESS(vendorRead(ext, devices::kVrFormatCapability, 0, 0, &capability, 1))) {
            ext->formatCapability = dd.idProduct == 0xFFFF ? 3 : capability;
        } else {
            // Without an answer to the capability request, a vendor request to the playback
            // interface switches DSD on or off directly. If accepted, the capability becomes 256,
            // which lies outside the range 1 to 3 for which publishAttempt sends a format mode of
            // its own.
            const bool dsd = ext->requestedFormatMode >= zkusb::ZkusbFormatDsdOverPcmSingle &&
                             ext->requestedFormatMode <= zkusb::ZkusbFormatNativeDsd;
            ext->formatCapability =
                NT_SUCCESS(vendorWrite(ext, 0x41, 0, dsd ? 1 : 0, w.playback.interfaceNumber)) ? 256 : 0;
        }
        if (ext->quirks.verifyEndpoints) {
            const UCHAR ifaces[2] = {w.playback.interfaceNumber, w.capture.interfaceNumber};
            const UCHAR alts[2] = {w.playback.altSetting, w.capture.altSetting};
            const UCHAR eps[2] = {w.playback.endpoint, w.capture.endpoint};
            for (int i = 0; i < 2; ++i) {
                // The setting must be selected before its pipe can be looked up. If the pipe is
                // missing, this setting is excluded and the preference cleared, so that the next
                // walk takes another. Each direction has one exclusion slot, and a newer entry
                // replaces the older.
                SelectAlternateSetting(ext, ifaces[i], alts[i]);
                if (!FindPipe(ext, ifaces[i], eps[i])) {
                    (i == 0 ? s->excludedPlayback : s->excludedCapture) = {ifaces[i], alts[i]};
                    (i == 0 ? s->preferredPlayback : s->preferredCapture) = {};
                    return Attempt::Repeat;
                }
            }
        }
        // Applies to class 1 control interfaces with a current clock source. The result is
        // ignored, so a failure here does not undo the attempt.
        if (ext->quirks.setRateAfterWalk && ac.present && ac.interfaceClass == 1 && currentClock(s) &&
            (!ext->quirks.skipUnchangedRate || rate != previousRate)) {
            ULONG back = 0;
            SetDeviceSampleRate(ext, rate, &back);
        }
    }
    *status = STATUS_SUCCESS;
    return Attempt::Done;
}

// Completes and publishes the record of a finished attempt. The order matters: the old record is
// compared before it is overwritten, and settings, wave device and client are updated only once
// the new one is in place.
void publishAttempt(DEVEXT* ext, ZKUSB_DEVICE_INFO& r, ULONG previousRate, ULONG previousClock, NTSTATUS* status) {
    ConfigState* s = ext->config;
    const ULONG rate = r.SampleRate;
    r.FramesPerPacket = r.PacketsPerSecond ? rate / r.PacketsPerSecond : 0;

    // Format mode and sample type. The type follows the mode this configuration makes
    // current, so the record never pairs a new mode with the old mode's type.
    if (ext->currentFormatMode > ext->formatCapability) ext->currentFormatMode = 0;
    const ULONG mode = ext->requestedFormatMode;
    // PCM is delivered as 32-bit integers unless useDeviceSampleFormat is 1. Then the subslot size
    // decides: 2, 3 or 4 bytes give the 16, 24 or 32-bit type, and another size gives none.
    if (mode == zkusb::ZkusbFormatPcm) {
        if (ext->useDeviceSampleFormat == 1)
            r.SampleType = r.SubslotSize == 2   ? zkusb::kSampleTypeInt16
                           : r.SubslotSize == 3 ? zkusb::kSampleTypeInt24
                           : r.SubslotSize == 4 ? zkusb::kSampleTypeInt32
                                                : zkusb::kSampleTypeNone;
        else
            r.SampleType = zkusb::kSampleTypeInt32;
    } else if ((mode >= zkusb::ZkusbFormatDsdOverPcmSingle && mode <= zkusb::ZkusbFormatNativeDsd) ||
               mode == zkusb::ZkusbFormatDsdInterface) {
        r.SampleType = zkusb::kSampleTypeDsd;
    } else {
        r.SampleType = zkusb::kSampleTypeNone;
    }
    if (ext->formatCapability >= 1 && ext->formatCapability <= 3)
        vendorWrite(ext, 0x40, devices::kVrSetFormatMode, static_cast<USHORT>(ext->requestedFormatMode), 0);
    ext->currentFormatMode = ext->requestedFormatMode;

    // Latency parts of the rate.
    ComputeRateLatency(ext, ext->streamParams, rate, ext->latencyParts);
    r.InLatency = ext->latencyParts[4];
    r.OutLatency = ext->latencyParts[9];
    const devices::LatencyRateRow* row = devices::findLatencyRow(ext->latencyProfile, rate);
    ext->engineTuning = row ? row->engineTuning : 0;

    // Channels and clocks.
    ULONG inVisible = 0, outVisible = 0;
    // A direction that was not found passes 0 channels, which leaves its maps at 0xFF and its
    // visible count at 0.
    mapChannels(ext, true, s->walk.capture.found ? s->walk.capture.channels : 0, &inVisible);
    mapChannels(ext, false, s->walk.playback.found ? s->walk.playback.channels : 0, &outVisible);
    r.InChannels = inVisible;
    r.OutChannels = outVisible;
    nameClocks(ext);

    *status = r.InFrameBytes && r.OutFrameBytes ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    // A running engine's pipes belong to the old interfaces and settings: it waits for the
    // client's reset instead of resuming after a recovery.
    const ZKUSB_DEVICE_INFO& old = *ext->deviceInfo;
    // old refers to the live record, so this comparison must come before publishDeviceInfo
    // replaces it.
    if (ext->engine && (old.InInterface != r.InInterface || old.InAltSetting != r.InAltSetting ||
                        old.OutInterface != r.OutInterface || old.OutAltSetting != r.OutAltSetting))
        InterlockedExchange(&ext->engine->setupChanged, 1);
    publishDeviceInfo(ext, r);
    // The saved settings and the wave side depend on the rate and are left alone if it did not
    // change or the settings have not been loaded yet.
    if (rate != previousRate && ext->settingsLoaded) {
        WriteBackSettings(ext);
        UpdateEndpointFormats(ext);
        RecreateWaveSubdevice(ext);
    }

    // The mapped client hears of the new rate and clock.
    if (ext->lowLatencyClient && ext->clientStatusBlock) {
        zkusb::ZKUSB_STATUS_BLOCK* block = ext->clientStatusBlock;
        const bool clockChanged = previousClock != ext->currentClockSource;
        block->SampleRate = rate;
        block->ClockValue = ext->currentClockSource;
        ULONG flags = 0;
        if (rate != previousRate) flags |= zkusb::kFlagRateChanged;
        if (clockChanged) flags |= zkusb::kFlagClockChanged;
        // followDeviceChange marks the current owner as pending before it configures, so a change
        // that came from the device asks for a reset even if the rate and clock compare equal
        // here.
        if (rate != previousRate || clockChanged || ext->lowLatencyOwner == ext->resetPendingOwner) {
            flags |= zkusb::kFlagResetRequest;
            ext->resetPendingOwner = ext->lowLatencyOwner;
        }
        RaiseClientFlags(ext, flags);
    }
}

}  // namespace

// Entry point for a configuration; a rate of 0 leaves the choice to the device. The mutex is held
// until the record is published, and it nests, since Reconfigure and the monitor call this while
// holding it. A failure also publishes a record, and the status is kept in lastStatus.
NTSTATUS ConfigureDevice(DEVEXT* ext, ULONG rate) {
    if (gOverride) return gOverride(ext, rate);
    if (!ext->deviceInfo || !ext->configDescriptor || !ext->deviceDescriptor) return STATUS_DEVICE_NOT_READY;
    ConfigState* s = state(ext);
    if (!s) return STATUS_INSUFFICIENT_RESOURCES;
    LockDevice(ext);
    // Set before the state check, so that the early return below also leaves a failure behind.
    s->lastStatus = STATUS_UNSUCCESSFUL;
    if (!stateAllowsConfiguration(ext)) {
        UnlockDevice(ext);
        return STATUS_INVALID_DEVICE_STATE;
    }
    // A port reset (power-up) leaves the device unconfigured: select the configuration again.
    if (!ext->configHandle) SelectConfiguration(ext);
    ++s->configurations;
    // Both are taken before the attempts, because publishing overwrites the record and nameClocks
    // the current source; publishAttempt needs the old values to detect changes.
    const ULONG previousRate = ext->deviceInfo->SampleRate;
    const ULONG previousClock = ext->currentClockSource;
    // The attempts work on a copy; readers see the record whole, old or new.
    ZKUSB_DEVICE_INFO r;
    std::memcpy(&r, ext->deviceInfo, sizeof r);
    ULONG requested = rate;
    NTSTATUS st = STATUS_UNSUCCESSFUL;
    bool done = false;
    for (ULONG attempt = 0; attempt < kAttempts && !done; ++attempt) {
        if (!stateAllowsConfiguration(ext)) {
            st = STATUS_INVALID_DEVICE_STATE;
            break;
        }
        const Attempt a = configureAttempt(ext, r, requested, attempt == 0, previousRate, &st);
        done = a == Attempt::Done;
    }
    if (done) {
        publishAttempt(ext, r, previousRate, previousClock, &st);
    } else {
        // The record stays as the last attempt wrote it.
        publishDeviceInfo(ext, r);
        if (st == STATUS_SUCCESS) st = STATUS_UNSUCCESSFUL;
    }
    s->lastStatus = st;
    UnlockDevice(ext);
    return st;
}

// If configuring fails, the device is asked for its actual rate and clock, and that poll may
// configure again with them. Its status then replaces the first one. The mutex spans both steps,
// so no other holder gets in between.
NTSTATUS Reconfigure(DEVEXT* ext, ULONG rate) {
    LockDevice(ext);
    NTSTATUS st = ConfigureDevice(ext, rate);
    if (!NT_SUCCESS(st) && !gOverride && ext->config) st = PollDeviceClockState(ext);
    UnlockDevice(ext);
    return st;
}

// Allocates the buffers of three streams, sized from the largest packets in the descriptors.
// Without a configuration descriptor it succeeds and allocates nothing.
NTSTATUS AllocateCommonBuffers(DEVEXT* ext) {
    ConfigState* s = state(ext);
    if (!s) return STATUS_INSUFFICIENT_RESOURCES;
    if (s->commonBuffers[0][0] || !ext->configDescriptor) return STATUS_SUCCESS;  // a restart keeps them
    uint32_t largest[3];
    LargestStreamingPackets(reinterpret_cast<const uint8_t*>(ext->configDescriptor),
                            ext->configDescriptor->wTotalLength, largest);
    // The lower limit of 1 for both factors keeps an unset quirk or packet rate from producing a
    // size of 0.
    const ULONG transactions = std::max<ULONG>(ext->quirks.transactionsPerInterval, 1);
    const ULONG packets = std::max<ULONG>(ext->packetsPerMs, 1);
    PHYSICAL_ADDRESS below4G;
    // Highest physical address accepted, which keeps the buffers within the first 4 GiB.
    below4G.QuadPart = 0xFFFFFFFF;
    for (ULONG k = 0; k < 3; ++k) {
        // A largest packet of 392 bytes is raised to 1024; with one transaction and 8 packets per
        // millisecond the buffer gets 1024 * 1 * 8 * 8 = 65536 bytes.
        s->commonBufferBytes[k] = std::max<ULONG>(largest[k], kMinCommonPacketBytes) * transactions * packets * 8;
        for (PVOID& b : s->commonBuffers[k]) {
            b = MmAllocateContiguousMemory(s->commonBufferBytes[k], below4G);
            if (!b) return STATUS_INSUFFICIENT_RESOURCES;  // the ones allocated go at removal
            std::memset(b, 0, s->commonBufferBytes[k]);
        }
    }
    return STATUS_SUCCESS;
}

// Frees the ConfigState together with the buffers, so the monitor thread must have ended first: it
// uses that state, and StopMonitorThread can no longer find the thread once ext->config is null.
// Null entries from a partial allocation are skipped.
void FreeCommonBuffers(DEVEXT* ext) {
    if (!ext->config) return;
    for (auto& stream : ext->config->commonBuffers)
        for (PVOID& b : stream) {
            if (b) MmFreeContiguousMemory(b);
            b = nullptr;
        }
    ExFreePoolWithTag(ext->config, kPoolTag);
    ext->config = nullptr;
}

// Turns a clock's range reply into a mask with bit k set if kRateTable[k] lies within one of the
// ranges. The reply holds a two-byte count, then twelve bytes per range: minimum, maximum and
// resolution, of which the resolution is not used.
ULONG RateMaskOfClockRanges(const uint8_t* reply, ULONG length) {
    if (length < 2) return 0;
    ULONG mask = 0;
    const ULONG count = std::min<ULONG>(reply[0] | (reply[1] << 8), 12);
    // A range counts only if it lies completely within the reply, whatever the count says. A
    // length of 26 admits two ranges, ending at 14 and 26.
    for (ULONG i = 0; i < count && 2 + 12 * (i + 1) <= length; ++i) {
        const uint8_t* p = reply + 2 + 12 * i;
        const uint32_t lo = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        const uint32_t hi = p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t(p[7]) << 24);
        // Both limits are inclusive, so a fixed rate, sent with equal minimum and maximum, still
        // sets its bit.
        for (size_t k = 0; k < devices::kRateTable.size(); ++k)
            if (devices::kRateTable[k] >= lo && devices::kRateTable[k] <= hi) mask |= 1u << k;
    }
    return mask;
}

}  // namespace xh::driver
