/*
 * Plays the kernel side of the device in process, answering from fields that a test sets
 * beforehand. Ioctl logs a request under the lock and then answers it; some requests change the
 * scripted state that later ones report. Mapping keeps pointers to the client's own two blocks,
 * and signalPeriod or a probe's start writes through them and sets the client's event. Unmapping
 * or closing drops the pointers, after which signalPeriod does nothing.
 */
#include "fake_driver.h"

#include <cstring>

#include "xhplat/sync.h"

namespace xh::plyx::test {

using namespace zkusb;

namespace {
// Failures in NTSTATUS form, with the two top bits set; success is answered as plain 0.
constexpr uint32_t kStatusAccessDenied = 0xC0000022;
constexpr uint32_t kStatusInvalidRequest = 0xC0000010;
constexpr uint32_t kStatusInvalidParameter = 0xC000000D;
constexpr uint32_t kStatusInvalidDeviceState = 0xC0000184;
constexpr uint32_t kStatusNotFound = 0xC0000034;
constexpr uint32_t kStatusTooSmall = 0xC0000023;

// Copies at most 31 units of two bytes each, which leaves room for the terminator: a name of 40
// units keeps its first 31 and dst[31] becomes 0.
void setName(char16_t (&dst)[32], std::u16string_view text) {
    const size_t n = std::min<size_t>(text.size(), 31);
    std::memcpy(dst, text.data(), n * 2);
    dst[n] = 0;
}
}  // namespace

FakeDriver::FakeDriver() {
    info.SampleRate = 48000;
    // 44100, 48000, 88200, 96000, 176400, 192000 (bits 3 to 8).
    info.RateMask = 0x1F8;
    info.SampleType = kSampleTypeInt32;
    info.SubslotSize = 4;
    info.InChannels = 4;
    info.OutChannels = 4;
    info.InLatency = 40;
    info.OutLatency = 60;
    info.InTransferLatency = 11;
    info.OutTransferLatency = 22;
    info.ClockSourceCount = 3;
}

FakeDriver::~FakeDriver() = default;

// The lock keeps a request on another thread from growing the log during the count. Refused
// requests count too.
size_t FakeDriver::count(uint32_t code) const {
    std::lock_guard lock(m_);
    size_t n = 0;
    for (uint32_t c : log_) n += c == code;
    return n;
}

// Returns a copy, so the caller can walk it while further requests arrive.
std::vector<uint32_t> FakeDriver::requests() const {
    std::lock_guard lock(m_);
    return log_;
}

void FakeDriver::clearRequests() {
    std::lock_guard lock(m_);
    log_.clear();
}

void FakeDriver::signalPeriod(uint64_t switchPosition, uint32_t setFlags, uint32_t rate) {
    ZKUSB_STATUS_BLOCK* st = status_.load();
    ZKUSB_BUFFER_BLOCK* h = header_.load();
    if (!st || !h) return;
    if (rate) std::atomic_ref<uint32_t>(st->SampleRate).store(rate);
    // The switch thread derives its number of switches from how far this moved: with a period of
    // 480 frames, going from 480 to 1440 asks for two, and repeating 1440 asks for none.
    std::atomic_ref<uint64_t>(st->SwitchPosition).store(switchPosition);
    std::atomic_ref<uint64_t>(st->InputWritePosition).store(switchPosition + h->BufferFrames);
    // Bits are added to those still pending, since the client clears each one itself after
    // handling it.
    std::atomic_ref<uint32_t>(st->Flags).fetch_or(setFlags);
    // Set last, so the woken thread finds the new rate, positions and flags. The block carries the
    // handle as an integer, hence the casts.
    xhplat::EventSet(reinterpret_cast<xhplat::Handle>(static_cast<uintptr_t>(h->PeriodEvent)));
}

std::vector<std::u16string> FakeDriver::Enumerate(const GUID& interfaceClass) {
    if (interfaceClass != xhplat::ToGuid(kControlInterfaceClass)) return {};
    return {kFakePath};
}

uint32_t FakeDriver::Open(std::u16string_view path, void** context) {
    if (path != kFakePath) return kStatusNotFound;
    ++opens;
    *context = this;
    return 0;
}

// Ends the claim and the mapping even when removed is set, where the unmap request fails and
// leaves both pointers.
void FakeDriver::Close(void*) {
    ++closes;
    std::lock_guard lock(m_);
    claimed_ = false;
    header_ = nullptr;
    status_ = nullptr;
}

// The lock is held for the whole request and is not recursive, so nothing called from here may use
// count, requests or clearRequests.
xhplat::IoCompletion FakeDriver::Ioctl(void*, uint32_t code, const void* in, uint32_t inSize, void* out,
                                       uint32_t outSize) {
    std::lock_guard lock(m_);
    log_.push_back(code);
    auto list = [&](uint32_t size, auto fill) -> xhplat::IoCompletion {
        // An empty output buffer asks for the size. A forged size changes this answer alone; the
        // call that fetches the list is still measured against the true size, so a buffer made too
        // small by the forgery is refused.
        if (outSize == 0) return {xhplat::kStatusBufferOverflow, code == forgedListCode ? forgedListSize : size};
        if (outSize < size) return {kStatusTooSmall, 0};
        std::memset(out, 0, size);
        fill(static_cast<uint8_t*>(out));
        return {0, size};
    };
    switch (code) {
    case IOCTL_ZKUSB_CLAIM_PLYX:
        // With claimRefusals at 2 and no holder, two claims fail and the third succeeds. That
        // claim then lasts until Close.
        if (claimRefusals > 0 || claimed_) {
            --claimRefusals;
            return {kStatusAccessDenied, 0};
        }
        claimed_ = true;
        return {0, 0};
    case IOCTL_ZKUSB_SET_STREAM_PARAMS:
        if (inSize >= sizeof sentParams) std::memcpy(&sentParams, in, sizeof sentParams);
        return {0, 0};
    case IOCTL_ZKUSB_GET_DEVICE_INFO:
        if (outSize < sizeof info) return {kStatusTooSmall, 0};
        std::memcpy(out, &info, sizeof info);
        return {0, sizeof info};
    case IOCTL_ZKUSB_GET_CHANNEL_LIST: {
        const uint32_t n = info.InChannels + info.OutChannels;
        return list(channelListSize(n), [&](uint8_t* p) {
            std::memcpy(p, &n, 4);
            for (uint32_t i = 0; i < n; ++i) {
                ZKUSB_CHANNEL_ENTRY e{};
                // Inputs come first and each direction counts from 0: with 4 inputs and 4 outputs,
                // entry 5 is output index 1, named "Out 2". The one-digit name suits up to nine
                // channels a direction.
                e.IsInput = i < info.InChannels;
                e.Index = e.IsInput ? i : i - info.InChannels;
                setName(e.Name, (e.IsInput ? u"In " : u"Out ") + std::u16string(1, char16_t(u'1' + e.Index)));
                std::memcpy(p + 4 + i * sizeof e, &e, sizeof e);
            }
        });
    }
    case IOCTL_ZKUSB_GET_CLOCK_SOURCES: {
        const uint32_t n = static_cast<uint32_t>(clockNames.size());
        return list(clockListSize(n), [&](uint8_t* p) {
            std::memcpy(p, &n, 4);
            for (uint32_t i = 0; i < n; ++i) {
                ZKUSB_CLOCK_SOURCE_ENTRY e{};
                e.Index = i;
                e.Selected = i == selectedClock;
                setName(e.Name, clockNames[i]);
                std::memcpy(p + 4 + i * sizeof e, &e, sizeof e);
            }
        });
    }
    case IOCTL_ZKUSB_SELECT_CLOCK_SOURCE: {
        uint32_t index = 0;
        if (inSize < 4) return {kStatusInvalidParameter, 0};
        std::memcpy(&index, in, 4);
        if (index >= clockNames.size()) return {kStatusInvalidParameter, 0};
        // Both copies change together, so the list's Selected mark and the device info name the
        // same source.
        selectedClock = index;
        info.CurrentClockSource = index;
        return {0, 0};
    }
    case IOCTL_ZKUSB_SET_SAMPLE_RATE:
        if (inSize < 4) return {kStatusInvalidParameter, 0};
        // Kept in the device info, so later info requests and the next mapping report the new
        // rate.
        std::memcpy(&info.SampleRate, in, 4);
        return {0, 0};
    case IOCTL_ZKUSB_SET_FORMAT_MODE:
        if (inSize < 4) return {kStatusInvalidParameter, 0};
        std::memcpy(&info.FormatMode, in, 4);
        return {0, 0};
    case IOCTL_ZKUSB_MAP_BUFFERS: {
        // A second mapping is refused until the first is unmapped or closed.
        if (failMap || status_.load()) return {kStatusInvalidParameter, 0};
        auto* h = static_cast<ZKUSB_BUFFER_BLOCK*>(const_cast<void*>(in));
        auto* st = static_cast<ZKUSB_STATUS_BLOCK*>(out);
        if (inSize < 72 || outSize < 88 || h->HeaderSize != 72 || st->HeaderSize != 88) return {kStatusInvalidParameter, 0};
        st->SampleRate = info.SampleRate;
        st->ClockValue = info.CurrentClockSource;
        // These point into the caller's memory, which must therefore stay valid until unmap or
        // Close.
        header_ = h;
        status_ = st;
        return {0, outSize};
    }
    case IOCTL_ZKUSB_UNMAP_BUFFERS:
        if (removed) return {kStatusInvalidDeviceState, 0};
        header_ = nullptr;
        status_ = nullptr;
        return {0, 0};
    case IOCTL_ZKUSB_START_STREAMING: {
        ++streamingStarts;
        ZKUSB_BUFFER_BLOCK* h = header_.load();
        ZKUSB_STATUS_BLOCK* st = status_.load();
        // A probe gets its one period event here, without signalPeriod. For p = 64 the switch
        // position is 576 and the input write position 640; an output offset of -8 gives 632, the
        // sum being signed so that it can go below 10p.
        if (h && st && h->NoResetOnMap == 1 && probeRuns) {
            const uint64_t p = h->BufferFrames;
            st->SwitchPosition = 9 * p;
            st->InputWritePosition = uint64_t(int64_t(10 * p) + probeInputOffset);
            st->OutputPosition = uint64_t(int64_t(10 * p) + probeOutputOffset);
            xhplat::EventSet(reinterpret_cast<xhplat::Handle>(static_cast<uintptr_t>(h->PeriodEvent)));
        }
        return {0, 0};
    }
    case IOCTL_ZKUSB_STOP_STREAMING:
        // The blocks stay mapped after a stop; unmapping is a request of its own.
        return {removed ? kStatusInvalidDeviceState : 0, 0};
    default:
        return {kStatusInvalidRequest, 0};
    }
}

}  // namespace xh::plyx::test
