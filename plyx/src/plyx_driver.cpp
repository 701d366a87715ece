/*
 * Implements the driver object that an audio host loads to stream through a USB device's kernel
 * driver. Construction takes the ownership, opens and claims the device, reads its configuration
 * and runs a short test stream; a failure leaves an object that is not Ready() and holds an error
 * text. CreateBuffers then maps two shared blocks into the driver, one for playback and one for
 * capture and status, and DisposeBuffers takes them back. Where both are held, bufferLock_ is
 * taken before stateLock_. Reset and rate changes are posted and the notification thread's event
 * is set.
 */
#include "plyx/plyx_driver.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "settings/driver_settings.h"
#include "status_access.h"
#include "xh/driver_registry.h"
#include "xhplat/process.h"
#include "xhplat/text.h"

namespace xh::plyx {

using namespace zkusb;
using xhplat::DeviceIoctl;

namespace {

// Ownership of the device's low-latency path: a lock the system drops with the process, so a
// crashed owner never keeps the device. Within a process one object holds it; without a lock
// name the process's own hold is all there is.
struct Ownership {
    std::mutex mutex;
    bool held = false;
    xhplat::SingleInstanceLock lock;
    std::u16string name = u"zkusb_plyx";
};
Ownership& TheOwnership() {
    static Ownership o;
    return o;
}

bool AcquireOwnership() {
    Ownership& o = TheOwnership();
    std::lock_guard guard(o.mutex);
    // The held flag is tested first, so a second object in this process is refused before the
    // named lock is tried at all.
    if (o.held || (!o.name.empty() && !o.lock.Acquire(o.name))) return false;
    o.held = true;
    return true;
}

void ReleaseOwnership() {
    Ownership& o = TheOwnership();
    std::lock_guard guard(o.mutex);
    o.lock.Release();
    o.held = false;
}

// Rate factor of a device rate: the host buffer size grows with the rate.
uint32_t RateFactor(uint32_t rate) {
    // Examples: 44100 gives 1, 96000 gives 2, 192000 gives 4 and 384000 gives 8. Values between
    // the ranges, such as 100000 or 200000, give 1.
    if (rate > 200000) return 8;
    if (rate >= 100001 && rate <= 199998) return 4;
    if (rate >= 50001 && rate <= 99998) return 2;
    return 1;
}

// Tells how many host samples one device frame stands for. A device rate of 176400 with factor 16
// is 2822400 to the host; PCM modes give 1, so callers can multiply and divide without a special
// case.
uint32_t DsdFactorOf(uint32_t formatMode) {
    if (formatMode == ZkusbFormatDsdOverPcmSingle) return 16;
    if (formatMode == ZkusbFormatDsdOverPcmDouble || formatMode == ZkusbFormatNativeDsd ||
        formatMode == ZkusbFormatDsdInterface)
        return 32;
    return 1;
}

bool IsTableRate(uint32_t rate) {
    return std::find(RateTable.begin(), RateTable.end(), rate) != RateTable.end();
}

// A reply is a 4-byte count followed by packed entries. The count is cut to the whole entries that
// fit: a count of 10 with room for two and a half entries yields 2. Entry must be trivially
// copyable, because the bytes are copied over it.
template <class Entry>
std::vector<Entry> ParseList(const uint8_t* reply, size_t size) {
    if (!reply || size < 4) return {};
    uint32_t count = 0;
    std::memcpy(&count, reply, 4);
    const size_t n = std::min<size_t>(count, (size - 4) / sizeof(Entry));
    std::vector<Entry> entries(n);
    if (n) std::memcpy(entries.data(), reply + 4, n * sizeof(Entry));
    return entries;
}

void CopyText(char* dst, size_t capacity, const std::string& text) {
    // The capacity must be at least 1, or the subtraction wraps. Longer text is cut to leave room
    // for the terminator, so 32 bytes hold at most 31 characters.
    const size_t len = std::min(text.size(), capacity - 1);
    std::memcpy(dst, text.data(), len);
    dst[len] = '\0';
}

// Factories keep a pointer to this entry, so it needs static storage that outlives them.
const ClassTemplate kPlyxClass = {kClsidPlyx, &CZua_Plyx::Create};

// The largest lists the driver gives: the channels of both directions (a USB audio channel
// cluster holds at most 255) and its table of 32 clock sources. A size beyond them is refused
// before anything is allocated for it.
constexpr uint32_t kMaxListedChannels = 2 * 255;
constexpr uint32_t kMaxListedClocks = 32;

// The size a list query answered, when it is one the driver can give.
bool ListSizeFits(const char* what, uint32_t need, uint32_t least, uint32_t most) {
    // Both bounds are inclusive; a refusal is written to the debug output, because callers see no
    // more than a missing list.
    if (need >= least && need <= most) return true;
    xhplat::DebugOutput(xhplat::Utf8ToUtf16(std::string("zkusb_plyx: ") + what + " of " + xhplat::FormatUInt(need) +
                                            " bytes refused (" + xhplat::FormatUInt(least) + " to " +
                                            xhplat::FormatUInt(most) + " expected)"));
    return false;
}

}  // namespace

std::vector<ZKUSB_CHANNEL_ENTRY> ParseChannelList(const uint8_t* reply, size_t size) {
    return ParseList<ZKUSB_CHANNEL_ENTRY>(reply, size);
}

std::vector<ZKUSB_CLOCK_SOURCE_ENTRY> ParseClockList(const uint8_t* reply, size_t size) {
    return ParseList<ZKUSB_CLOCK_SOURCE_ENTRY>(reply, size);
}

// The source need not be terminated: reading stops at the first zero or after the given number of
// units. A null source gives an empty string, and a name too long for the target is cut.
void NarrowName(char* dst, size_t capacity, const char16_t* src, size_t units) {
    if (!dst || capacity == 0) return;
    size_t n = 0;
    while (src && n < units && src[n]) ++n;
    const std::string narrow = xhplat::Utf16ToCp1252(std::u16string_view(src ? src : u"", n));
    const size_t len = std::min(narrow.size(), capacity - 1);
    std::memcpy(dst, narrow.data(), len);
    dst[len] = '\0';
}

// Callers share one instance by reference and no lock guards it, so changes belong before driver
// objects are at work.
Timings& ActiveTimings() {
    static Timings t;
    return t;
}

// The name is read when ownership is acquired, so a change takes effect at the next acquisition
// and does not move a hold already taken.
void SetOwnershipLockName(std::u16string name) {
    Ownership& o = TheOwnership();
    std::lock_guard guard(o.mutex);
    o.name = std::move(name);
}

std::u16string OwnershipLockName() {
    Ownership& o = TheOwnership();
    std::lock_guard guard(o.mutex);
    return o.name;
}

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The interface is checked before the class, so an unsupported interface on an unknown class
    // gives E_NOINTERFACE.
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    if (clsid != kPlyxClass.clsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CClassFactory(&kPlyxClass);
    if (!factory) return E_OUTOFMEMORY;
    *object = static_cast<IClassFactory*>(factory);
    // No AddRef happens here: the caller's reference has to be the one the factory is constructed
    // with.
    return S_OK;
}

// A non-null result means only that the object exists. Device failures inside the constructor show
// up later through Initialize and QueryErrorMessage.
CUnknown* CZua_Plyx::Create(IUnknown* outer) { return new (std::nothrow) CZua_Plyx(outer); }

CZua_Plyx::CZua_Plyx(IUnknown* outer) : CUnknown(outer) {
    // owner_ is still false on this return, so the destructor does not release a hold that belongs
    // to another object.
    if (!AcquireOwnership()) {
        SetError(kErrorOpen);
        return;
    }
    owner_ = true;
    const xhcp::LowLatencySettings settings = xhcp::LoadLowLatencySettings();
    if (!OpenDevice(settings.plyxDevice)) {
        SetError(kErrorOpen);
        return;
    }
    // Six tries ride out the driver's hold-off after a device-side clock change.
    bool claimed = false;
    for (int i = 0; i < kClaimAttempts && !claimed; ++i) {
        claimed = Ioctl(IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0, nullptr, 0);
        // No wait follows the last try, as nothing would come after it.
        if (!claimed && i + 1 < kClaimAttempts) xhplat::SleepMs(ActiveTimings().claimRetryMs);
    }
    // The constructor runs on with no device: Ioctl refuses a null handle, so QueryDeviceConfig
    // fails and ends construction below.
    if (!claimed) {
        SetError(kErrorOpen);
        CloseDevice();
    }
    // The parameters must be in place before ReadAndSendSettings, which sends them and takes the
    // base buffer size from them. QueryDeviceConfig then scales that size, so it comes after.
    params_ = settings.params;
    fixedRate_ = settings.fixedSamplingRate;
    dropoutDetection_ = settings.dropoutDetection;
    ReadAndSendSettings();
    if (!QueryDeviceConfig()) return;
    // A device found in a DSD mode starts with the DSD host format, so the format agrees with the
    // rate just read.
    ioFormat_ = info_.FormatMode != ZkusbFormatPcm ? 1 : 0;
    ReadClockList();
    stopEvent_ = xhplat::EventCreate(true, false);
    notifyEvent_ = xhplat::EventCreate(false, false);
    notifyStopEvent_ = xhplat::EventCreate(true, false);
    outputReadyWake_ = xhplat::EventCreate(false, false);
    // Without both events the thread is not started; the destructor copes through its Joinable
    // test.
    if (notifyEvent_ && notifyStopEvent_)
        notifyThread_.Start([this] { NotificationThread(); }, xhplat::ThreadPriority::AboveNormal);
    buffers_.clear();
}

CZua_Plyx::~CZua_Plyx() {
    // Buffers go while the device is still open, since unmapping them needs the handle.
    if (Ready() && buffersCreated_.load()) {
        buffersCreated_ = false;
        DisposeLocked();
    }
    channels_.clear();
    clocks_.clear();
    CloseDevice();
    // The thread is told to stop and joined before any event is closed, because it may still be
    // using them.
    if (notifyStopEvent_) xhplat::EventSet(notifyStopEvent_);
    if (notifyThread_.Joinable()) notifyThread_.Join();
    for (xhplat::Handle* h : {&stopEvent_, &notifyEvent_, &notifyStopEvent_, &outputReadyWake_})
        if (*h) {
            xhplat::HandleClose(*h);
            *h = nullptr;
        }
    // Ownership goes last, so another object cannot take over while this one still has the device
    // open.
    if (owner_) ReleaseOwnership();
}

HRESULT XH_COMCALL CZua_Plyx::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // The class id doubles as the id of the IPLYX interface. Everything else falls through to the
    // base class.
    if (iid == kClsidPlyx) return GetInterface(static_cast<IPLYX*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The latencies serve as the success mark of configuration: QueryDeviceConfig zeroes them at the
// start of each attempt, and ProbeLatencies sets them once the test stream has worked.
bool CZua_Plyx::Ready() const { return device_ != nullptr && inLatency_ != 0 && outLatency_ != 0; }

void CZua_Plyx::SetError(const char* text) { error_ = text; }

bool CZua_Plyx::Ioctl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                      uint32_t* returned, uint32_t* error) {
    // With no device the call fails without touching *returned, which is why callers start their
    // size variables at 0.
    if (!device_) {
        if (error) *error = ERROR_INVALID_HANDLE;
        return false;
    }
    const xhplat::IoResult r = DeviceIoctl(device_, code, in, inSize, out, outSize);
    if (returned) *returned = r.bytesReturned;
    if (error) *error = r.error;
    return r.ok;
}

// The interface whose path is the chosen name, else the first that opens.
bool CZua_Plyx::OpenDevice(const std::u16string& name) {
    const GUID cls = xhplat::ToGuid(kControlInterfaceClass);
    const std::vector<std::u16string> paths = xhplat::EnumerateDeviceInterfaces(cls);
    const std::string wanted = xhplat::Utf16ToCp1252(name);
    // Both paths are compared as code page 1252 text, and just the letters A to Z are folded to
    // lower case; accented letters must match exactly.
    auto sameName = [&](const std::u16string& path) {
        const std::string p = xhplat::Utf16ToCp1252(path);
        return p.size() == wanted.size() &&
               std::equal(p.begin(), p.end(), wanted.begin(), [](char a, char b) {
                   auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                   return lower(a) == lower(b);
               });
    };
    if (!name.empty()) {
        // A matching path that does not open is no final failure: the search goes on, and the
        // second loop then tries the paths in listed order.
        for (const auto& path : paths) {
            if (!sameName(path)) continue;
            if ((device_ = xhplat::DeviceOpen(path))) return true;
        }
    }
    for (const auto& path : paths)
        if ((device_ = xhplat::DeviceOpen(path))) return true;
    return false;
}

void CZua_Plyx::CloseDevice() {
    if (device_) xhplat::DeviceClose(device_);
    // The null handle makes Ready() false and later Ioctl calls fail, and it makes a second
    // CloseDevice harmless.
    device_ = nullptr;
    // The driver maps nothing of ours once the handle is closed.
    for (const auto& [block, size] : heldBlocks_) xhplat::IoBufferFree(block, size);
    heldBlocks_.clear();
}

void CZua_Plyx::ReadAndSendSettings() {
    // This is the unscaled period; QueryDeviceConfig multiplies it by the rate and DSD factors.
    bufferSize_ = static_cast<int32_t>(params_.PeriodFrames);
    priorityValue_ = 2;
    Ioctl(IOCTL_ZKUSB_SET_STREAM_PARAMS, &params_, sizeof params_, nullptr, 0);
}

uint32_t CZua_Plyx::DsdFactor() const { return DsdFactorOf(info_.FormatMode); }

// Bytes per sample and channel in a device frame. DSD carries one bit per host sample, so factor
// 16 gives 2 bytes and factor 32 gives 4, whatever SampleType says; an unlisted PCM type counts as
// 2 bytes.
uint32_t CZua_Plyx::SampleWidth() const {
    const uint32_t dsd = DsdFactor();
    if (dsd > 1) return dsd / 8;
    if (info_.SampleType == kSampleTypeInt24) return 3;
    if (info_.SampleType == kSampleTypeInt32) return 4;
    return 2;
}

bool CZua_Plyx::ReadDeviceInfo() {
    // The reply goes to a local record first, so a failed, short or refused answer leaves info_ as
    // it was. QueryDeviceConfig needs the old rate and mode to undo its scaling.
    ZKUSB_DEVICE_INFO info{};
    uint32_t got = 0;
    if (!Ioctl(IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, &got) || got < sizeof info) return false;
    // Capability 2 allows the double DSD mode, which halves the channel counts, so 4 channels are
    // needed to leave 2.
    const uint32_t least = info.FormatCapability == 2 ? 4 : 2;
    if (info.InChannels < least || info.OutChannels < least) return false;
    info_ = info;
    return true;
}

bool CZua_Plyx::ReadChannelList() {
    uint32_t need = 0, error = 0;
    // The empty query is meant to fail with ERROR_MORE_DATA and report the size needed. Success or
    // another error means there is no usable list.
    if (Ioctl(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, nullptr, 0, &need, &error) || error != ERROR_MORE_DATA ||
        !ListSizeFits("channel list", need, channelListSize(1), channelListSize(kMaxListedChannels)))
        return false;
    std::vector<uint8_t> list(need);
    uint32_t got = 0;
    if (!Ioctl(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, list.data(), need, &got)) return false;
    // The smaller of both sizes keeps parsing inside the allocated reply.
    channels_ = ParseChannelList(list.data(), std::min(got, need));
    return true;
}

void CZua_Plyx::ReadClockList() {
    std::lock_guard state(stateLock_);
    // The flag goes down first and comes back only after a full read, so any early return makes
    // QueryClockSources report a malfunction instead of an old list.
    haveClockList_ = false;
    clocks_.clear();
    uint32_t need = 0, error = 0;
    if (Ioctl(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, nullptr, 0, &need, &error) || error != ERROR_MORE_DATA ||
        !ListSizeFits("clock-source list", need, clockListSize(1), clockListSize(kMaxListedClocks)))
        return;
    std::vector<uint8_t> list(need);
    uint32_t got = 0;
    if (!Ioctl(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, list.data(), need, &got)) return;
    clocks_ = ParseClockList(list.data(), std::min(got, need));
    haveClockList_ = true;
}

// Each attempt starts afresh, so a retry does not build on half-read values. Callers such as
// ChangeSampleRate may already hold stateLock_, which therefore has to be recursive.
bool CZua_Plyx::QueryDeviceConfig() {
    std::lock_guard state(stateLock_);
    for (int attempt = 1; attempt <= kConfigAttempts; ++attempt) {
        channels_.clear();
        inLatency_ = outLatency_ = 0;
        // Divides by the factors of the old rate and mode before info_ is replaced; the new ones
        // are multiplied in afterwards. A base of 256 is 512 at 96000 PCM: moving to 192000 gives
        // 512 / 2 = 256, then 256 * 4 = 1024. Without this step the size would grow with each
        // pass.
        bufferSize_ = static_cast<int32_t>(static_cast<uint32_t>(bufferSize_) / RateFactor(info_.SampleRate) /
                                           DsdFactorOf(info_.FormatMode));
        if (!ReadDeviceInfo() || !ReadChannelList()) {
            SetError(kErrorOpen);
            CloseDevice();
            return false;
        }
        bufferSize_ = static_cast<int32_t>(static_cast<uint32_t>(bufferSize_) * RateFactor(info_.SampleRate) *
                                           DsdFactor());
        inputs_ = static_cast<int32_t>(std::min<uint32_t>(info_.InChannels, 0x7FFFFFFF));
        outputs_ = static_cast<int32_t>(std::min<uint32_t>(info_.OutChannels, 0x7FFFFFFF));
        // In this mode two device channels make one host channel, so 4 become 2.
        if (info_.FormatMode == ZkusbFormatDsdOverPcmDouble) {
            inputs_ /= 2;
            outputs_ /= 2;
        }
        hostRate_ = double(info_.SampleRate) * DsdFactor();
        // The probe limits the channels for itself; the stored counts are capped once it has
        // succeeded.
        if (ProbeLatencies()) {
            inputs_ = std::min(inputs_, kMaxChannels);
            outputs_ = std::min(outputs_, kMaxChannels);
            return true;
        }
        if (attempt < kConfigAttempts) xhplat::SleepMs(ActiveTimings().configRetryMs);
    }
    // Closing the device after the last failed attempt keeps the object from ever becoming Ready()
    // again, since it is opened in the constructor alone.
    CloseDevice();
    SetError(kErrorCpu);
    return false;
}

// Streams ten periods with blocks of the current geometry and derives the latencies from the
// device-information record; the sums show that the positions moved as a working stream does.
bool CZua_Plyx::ProbeLatencies() {
    if (!buffers_.empty()) return true;
    const uint32_t dsd = DsdFactor();
    // bufferSize_ counts host samples, while the driver is given device frames: 4096 at DSD factor
    // 16 are 256 frames.
    const uint32_t period = static_cast<uint32_t>(bufferSize_) / dsd;
    const uint32_t width = SampleWidth();
    const int32_t probeOuts = std::min(outputs_, kMaxChannels), probeIns = std::min(inputs_, kMaxChannels);
    // One of the two halves a channel has. With 256 frames of 4 bytes, a half is 1024 bytes and
    // two channels need 4096 besides the header. The sums are made in 64 bits so that the check
    // against the 32-bit request lengths cannot be fooled by a wrap.
    const uint64_t half = uint64_t(period) * width;
    const uint64_t playSize = sizeof(ZKUSB_BUFFER_BLOCK) + half * probeOuts * 2;
    const uint64_t capSize = sizeof(ZKUSB_STATUS_BLOCK) + half * probeIns * 2;
    if (period == 0 || playSize > 0xFFFFFFFF || capSize > 0xFFFFFFFF) return false;
    auto* play = static_cast<uint8_t*>(xhplat::IoBufferAllocate(playSize));
    auto* cap = static_cast<uint8_t*>(xhplat::IoBufferAllocate(capSize));
    xhplat::Handle events[3] = {xhplat::EventCreate(false, false), xhplat::EventCreate(false, false),
                                xhplat::EventCreate(false, false)};
    bool ok = false;
    if (play && cap && events[0] && events[1] && events[2]) {
        // This fill covers the header as well, so the header must be cleared after it, not before.
        if (dsd > 1) std::memset(play, 0x96, playSize);
        auto* h = reinterpret_cast<ZKUSB_BUFFER_BLOCK*>(play);
        std::memset(h, 0, sizeof *h);
        h->HeaderSize = sizeof(ZKUSB_BUFFER_BLOCK);
        h->BufferFrames = period;
        h->InputChannels = static_cast<uint32_t>(probeIns);
        h->OutputChannels = static_cast<uint32_t>(probeOuts);
        h->PeriodEvent = reinterpret_cast<uintptr_t>(events[0]);
        h->OutputReadyEvent = reinterpret_cast<uintptr_t>(events[1]);
        h->SpareEvent = reinterpret_cast<uintptr_t>(events[2]);
        h->NoResetOnMap = 1;
        h->SwitchEnable = 1;
        auto* st = reinterpret_cast<ZKUSB_STATUS_BLOCK*>(cap);
        st->HeaderSize = sizeof(ZKUSB_STATUS_BLOCK);
        if (Ioctl(IOCTL_ZKUSB_MAP_BUFFERS, play, static_cast<uint32_t>(playSize), cap, static_cast<uint32_t>(capSize))) {
            // The caller's thread runs the probe, so its priority is kept here and put back after
            // the stream has stopped.
            const xhplat::ThreadPriority before = xhplat::GetCurrentThreadPriority();
            xhplat::SetCurrentThreadPriority(xhplat::ThreadPriority::TimeCritical);
            // The result is not checked: if the stream does not run, the position falls short of
            // its target and the test after the loop fails.
            Ioctl(IOCTL_ZKUSB_START_STREAMING, nullptr, 0, nullptr, 0);
            const int64_t pre = static_cast<int64_t>(params_.PreSendFrames);
            int64_t sumIn = 0, sumOut = 0;
            // The timeout ends the loop too, so a device that stops signalling cannot hang the
            // constructor.
            while (xhplat::WaitOne(events[0], ActiveTimings().probeWaitMs) == xhplat::kWaitObject0) {
                SharedAdd(st->SwitchCount, 1u);
                const int64_t sw = static_cast<int64_t>(SharedLoad(st->SwitchPosition));
                const int64_t in = static_cast<int64_t>(SharedLoad(st->InputWritePosition));
                const int64_t out = static_cast<int64_t>(SharedLoad(st->OutputPosition));
                // The sums are signed because a term may be negative. With InLatency 32, a
                // pre-send of 16, input at 512 and the switch at 256, this adds 32 + 16 + 512 -
                // 256 = 304. The output sum adds two periods on top, as playback has both halves
                // ahead of it.
                sumIn += int64_t(info_.InLatency) + pre + in - sw;
                sumOut += int64_t(info_.OutLatency) + 2 * int64_t(period) + sw - pre - out;
                if (SharedLoad(st->OutputPosition) >= uint64_t(kProbePeriods) * period) break;
            }
            Ioctl(IOCTL_ZKUSB_STOP_STREAMING, nullptr, 0, nullptr, 0);
            xhplat::SetCurrentThreadPriority(before);
            // The driver has to let go of both blocks before they are freed below.
            Ioctl(IOCTL_ZKUSB_UNMAP_BUFFERS, nullptr, 0, nullptr, 0);
            // The position is read again, since the loop may have ended by timeout. Ten periods of
            // 256 frames require at least 2560.
            const bool moved = SharedLoad(st->OutputPosition) >= uint64_t(kProbePeriods) * period;
            ok = moved && sumIn > 0 && sumOut > 0;
        }
    }
    if (play) xhplat::IoBufferFree(play, playSize);
    if (cap) xhplat::IoBufferFree(cap, capSize);
    for (xhplat::Handle e : events)
        if (e) xhplat::HandleClose(e);
    if (!ok) {
        inLatency_ = outLatency_ = 0;
        return false;
    }
    // Device latencies are in device frames and are scaled to host samples; bufferSize_ already is
    // in them. With a size of 4096, factor 16 and a device latency of 40, the result is 4096 + 640
    // = 4736.
    inLatency_ = bufferSize_ + static_cast<int32_t>(dsd * info_.InLatency);
    outLatency_ = bufferSize_ + static_cast<int32_t>(dsd * info_.OutLatency);
    return inLatency_ != 0 && outLatency_ != 0;
}

// With buffers in place the configuration stays untouched and the driver's flags are just passed
// on to the host; without buffers the whole configuration is read again. ChangeSampleRate and
// ChangeClockSource call this with bufferLock_ held, so that lock has to be recursive.
bool CZua_Plyx::RefreshAfterChange() {
    std::lock_guard buffers(bufferLock_);
    if (buffersCreated_.load()) {
        ZKUSB_STATUS_BLOCK* st = Status();
        if (!st) return true;
        const uint32_t flags = SharedLoad(st->Flags);
        const uint32_t rate = SharedLoad(st->SampleRate);
        // A raised flag with a rate of 0 is left standing for a later call. Only the handled bit
        // is cleared, and before posting, so a change the driver flags afterwards is not lost.
        if ((flags & kFlagRateChanged) && rate) {
            SharedAnd(st->Flags, ~kFlagRateChanged);
            PostRateChanged(rate);
            xhplat::EventSet(notifyEvent_);
        }
        if (flags & kFlagResetRequest) {
            SharedAnd(st->Flags, ~kFlagResetRequest);
            PostReset();
            xhplat::EventSet(notifyEvent_);
        }
        return true;
    }
    return QueryDeviceConfig();
}

// The status record sits at the start of the capture block; the result is null while there is no
// block.
ZKUSB_STATUS_BLOCK* CZua_Plyx::Status() const { return reinterpret_cast<ZKUSB_STATUS_BLOCK*>(capture_); }

// --- IPLYX ---------------------------------------------------------------------------------

int32_t XH_COMCALL CZua_Plyx::Initialize(void*) { return Ready() ? 1 : 0; }

// The host must supply at least 32 bytes. The name is given even when no device was found.
void XH_COMCALL CZua_Plyx::QueryDriverName(char* name) {
    if (name) CopyText(name, 32, kDriverName);
}

int32_t XH_COMCALL CZua_Plyx::QueryDriverVersion() { return kDriverVersion; }

// There is no Ready() test, as the text matters most after a failed construction. The host's
// buffer must hold 128 bytes.
void XH_COMCALL CZua_Plyx::QueryErrorMessage(char* text) {
    if (text) CopyText(text, 128, error_);
}

int32_t XH_COMCALL CZua_Plyx::QueryChannelCounts(int32_t* inputs, int32_t* outputs) {
    // Pointers are checked before readiness here, because the not-ready answer writes zeros
    // through both.
    if (!inputs || !outputs) return kPlyxInvalidParameter;
    std::lock_guard state(stateLock_);
    if (!Ready()) {
        *inputs = *outputs = 0;
        return kPlyxNotPresent;
    }
    *inputs = inputs_;
    *outputs = outputs_;
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::QueryLatencies(int32_t* input, int32_t* output) {
    if (!Ready()) return kPlyxNotPresent;
    if (!input || !output) return kPlyxInvalidParameter;
    *input = inLatency_;
    *output = outLatency_;
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::QueryBufferSizes(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                               int32_t* granularity) {
    if (!Ready()) {
        for (int32_t* p : {minimum, maximum, preferred, granularity})
            if (p) *p = 0;
        return kPlyxNotPresent;
    }
    // The host is offered a single size. CreateBuffers still takes another one, stores it and
    // posts a reset.
    if (!minimum || !maximum || !preferred || !granularity) return kPlyxInvalidParameter;
    *minimum = *maximum = *preferred = bufferSize_;
    *granularity = 0;
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::CheckSampleRate(double rate) {
    if (!Ready()) return kPlyxNotPresent;
    if (fixedRate_) {
        // Only rates an integer holds are converted.
        const bool held = rate > -1.0 && rate < 4294967296.0;
        // The range test comes first because converting a double outside the integer's range is
        // undefined; NaN fails it too. The conversion drops fractions, so 44100.5 matches a fixed
        // 44100.
        return held && static_cast<int64_t>(rate) == int64_t(fixedRate_) ? kPlyxOk : kPlyxNoClock;
    }
    std::lock_guard state(stateLock_);
    // Modes above 256 all give the factor 1, as mode 4 already does: counting stops there.
    const uint32_t cap = info_.FormatCapability;
    const uint32_t lastMode = std::min<uint32_t>(cap, 257);
    for (size_t i = 0; i < RateTable.size(); ++i) {
        // Bit i of RateMask stands for entry i of RateTable, so the order of the table matters.
        if (!(info_.RateMask & (1u << i))) continue;
        const double r = RateTable[i];
        if (ioFormat_ == 0) {
            if (rate == r) return kPlyxOk;
            continue;
        }
        // Tries the rate against each mode up to the device's capability. With capability 2 and a
        // table rate of 176400, mode 1 accepts 2822400 and mode 2 accepts 5644800. Capabilities 3
        // and 256 skip modes 1 and 2, and their own mode uses factor 32.
        for (uint32_t m = 1; m <= lastMode; ++m) {
            if ((cap == 3 || cap == 256) && (m == 1 || m == 2)) continue;
            uint32_t factor = 1;
            if (m == 1)
                factor = 16;
            else if (m == 2)
                factor = 32;
            else if ((m == 3 || m == 256) && m == cap)
                factor = 32;
            if (rate == factor * r) return kPlyxOk;
        }
    }
    return kPlyxNoClock;
}

int32_t XH_COMCALL CZua_Plyx::QuerySampleRate(double* rate) {
    if (!Ready()) return kPlyxNotPresent;
    if (!rate) return kPlyxInvalidParameter;
    std::lock_guard state(stateLock_);
    *rate = hostRate_;
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::ChangeSampleRate(double rate) {
    if (!Ready()) return kPlyxNotPresent;
    if (CheckSampleRate(rate) != kPlyxOk) return kPlyxNoClock;
    std::lock_guard buffers(bufferLock_);
    std::lock_guard state(stateLock_);
    if (rate == hostRate_) return kPlyxOk;
    uint32_t mode = ZkusbFormatPcm, factor = 1;
    const uint32_t cap = info_.FormatCapability;
    if (ioFormat_ == 1) {
        if (cap == 2) {
            // The limit of 4000000 splits the two DSD rates: 2822400 / 16 and 5644800 / 32 both
            // give a device rate of 176400.
            mode = rate >= 4000000 ? ZkusbFormatDsdOverPcmDouble : ZkusbFormatDsdOverPcmSingle;
            factor = rate >= 4000000 ? 32 : 16;
        } else if (cap == 3 || cap == 256) {
            mode = cap;
            factor = 32;
        } else {
            mode = ZkusbFormatDsdOverPcmSingle;
            factor = 16;
        }
    }
    // The mode goes out before the rate, and just when it differs from the current one.
    if (cap != 0 && mode != info_.FormatMode) Ioctl(IOCTL_ZKUSB_SET_FORMAT_MODE, &mode, sizeof mode, nullptr, 0);
    const uint32_t deviceRate = static_cast<uint32_t>(rate / factor);
    bool sent = false;
    if (IsTableRate(deviceRate)) sent = Ioctl(IOCTL_ZKUSB_SET_SAMPLE_RATE, &deviceRate, sizeof deviceRate, nullptr, 0);
    if (!sent) return kPlyxInvalidMode;
    // Stored here because RefreshAfterChange does not recompute the host rate while buffers exist.
    hostRate_ = rate;
    return RefreshAfterChange() ? kPlyxOk : kPlyxNotPresent;
}

int32_t XH_COMCALL CZua_Plyx::QueryClockSources(PlyxClockSource* sources, int32_t* count) {
    if (!Ready()) return kPlyxNotPresent;
    if (!sources || !count) return kPlyxInvalidParameter;
    std::lock_guard state(stateLock_);
    if (!haveClockList_) return kPlyxHwMalfunction;
    const int32_t n = static_cast<int32_t>(clocks_.size());
    // On entry *count is the room in the array, on return the number of sources known, so a host
    // can see that its array was too small. A negative count fills nothing.
    const int32_t fill = std::max(0, std::min(*count, n));
    for (int32_t i = 0; i < fill; ++i) {
        PlyxClockSource& s = sources[i];
        s.index = static_cast<int32_t>(clocks_[size_t(i)].Index);
        s.associatedChannel = -1;
        s.associatedGroup = -1;
        s.isCurrent = clocks_[size_t(i)].Selected ? 1 : 0;
        NarrowName(s.name, sizeof s.name, clocks_[size_t(i)].Name, 32);
    }
    *count = n;
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::ChangeClockSource(int32_t index) {
    if (!Ready()) return kPlyxNotPresent;
    std::lock_guard buffers(bufferLock_);
    std::lock_guard state(stateLock_);
    // The index is checked against the device record, not the clock list, so a source can be
    // chosen even when the list could not be read.
    if (index < 0 || uint32_t(index) >= info_.ClockSourceCount) return kPlyxInvalidMode;
    const uint32_t value = static_cast<uint32_t>(index);
    if (!Ioctl(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &value, sizeof value, nullptr, 0)) return kPlyxInvalidMode;
    // Reading the list again moves the isCurrent mark to the new source.
    ReadClockList();
    return RefreshAfterChange() ? kPlyxOk : kPlyxNotPresent;
}

int32_t XH_COMCALL CZua_Plyx::QuerySamplePosition(PlyxInt64* position, PlyxInt64* systemTime) {
    if (!Ready()) return kPlyxNotPresent;
    if (!position || !systemTime) return kPlyxInvalidParameter;
    // One switch's pair, never the position of one with the time of another.
    uint64_t pos = 0, ns = 0;
    for (;;) {
        // An odd sequence number means the writer is in the middle of an update. The pair is
        // accepted when the number is even and unchanged after both reads; otherwise it is read
        // again. The acquire loads keep the second look at the number from moving ahead of the
        // data.
        const uint32_t before = positionSequence_.load(std::memory_order_acquire);
        pos = publishedPosition_.load(std::memory_order_acquire);
        ns = publishedTimeNs_.load(std::memory_order_acquire);
        if (!(before & 1) && positionSequence_.load(std::memory_order_relaxed) == before) break;
        std::this_thread::yield();
    }
    // The 64-bit values are handed over in halves: 4294967301 becomes high 1 and low 5.
    position->high = static_cast<uint32_t>(pos >> 32);
    position->low = static_cast<uint32_t>(pos);
    systemTime->high = static_cast<uint32_t>(ns >> 32);
    systemTime->low = static_cast<uint32_t>(ns);
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::QueryChannelInfo(PlyxChannelInfo* info) {
    if (!Ready()) return kPlyxNotPresent;
    if (!info) return kPlyxInvalidParameter;
    std::lock_guard state(stateLock_);
    const bool input = info->isInput != 0;
    // The caller fills in channel and isInput before the call; the limit depends on the direction.
    if (info->channel < 0 || info->channel >= (input ? inputs_ : outputs_)) return kPlyxInvalidParameter;
    info->sampleType = ioFormat_ == 1 ? int32_t(kSampleTypeDsd) : int32_t(info_.SampleType);
    info->isActive = 0;
    for (const BufferDesc& b : buffers_)
        if (b.isInput == input && b.channel == info->channel) info->isActive = 1;
    info->channelGroup = 0;
    for (const auto& e : channels_)
        if (e.Index == uint32_t(info->channel) && (e.IsInput != 0) == input) {
            NarrowName(info->name, sizeof info->name, e.Name, 32);
            return kPlyxOk;
        }
    // A channel the device's list does not name still gets a text, such as "channel 3".
    CopyText(info->name, sizeof info->name, "channel " + xhplat::FormatUInt(uint32_t(info->channel)));
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::CreateBuffers(PlyxBufferInfo* infos, int32_t count, int32_t bufferSize,
                                            const PlyxHostCallbacks* callbacks) {
    if (!Ready()) return kPlyxNotPresent;
    if (!infos || !callbacks || count < 0) return kPlyxInvalidParameter;
    const uint32_t dsd = DsdFactor();
    const double deviceRate = info_.SampleRate;
    // Host rate and device rate must fit the chosen format: for DSD, 2822400 needs a device at
    // 176400 with factor 16. After a format switch through ExtendedCommand this refuses buffers
    // until the rate has been changed as well.
    if (ioFormat_ == 1 ? hostRate_ != deviceRate * dsd || dsd == 1 : hostRate_ != deviceRate) return kPlyxInvalidMode;
    // Refused before anything is allocated: a size of 0, one the DSD factor does not divide,
    // and blocks whose size does not fit the request's 32-bit lengths.
    if (bufferSize <= 0 || uint32_t(bufferSize) % dsd != 0) return kPlyxInvalidParameter;
    const uint64_t half = uint64_t(uint32_t(bufferSize) / dsd) * SampleWidth();
    const uint64_t playSize = sizeof(ZKUSB_BUFFER_BLOCK) + half * uint64_t(outputs_) * 2;
    const uint64_t capSize = sizeof(ZKUSB_STATUS_BLOCK) + half * uint64_t(inputs_) * 2;
    if (playSize > 0xFFFFFFFF || capSize > 0xFFFFFFFF) return kPlyxInvalidParameter;

    std::lock_guard buffers(bufferLock_);
    if (buffersCreated_.load()) return kPlyxOk;
    buffersCreated_ = true;
    std::lock_guard state(stateLock_);
    // Undoes whatever has been built so far; the helpers skip null blocks and events, so it works
    // from each step. DisposeLocked takes stateLock_ again on this thread.
    auto fail = [&](int32_t code) {
        DisposeLocked();
        buffersCreated_ = false;
        return code;
    };
    // Clears away a stream or mapping that may be left over; failure is fine when there is none.
    Ioctl(IOCTL_ZKUSB_STOP_STREAMING, nullptr, 0, nullptr, 0);
    Ioctl(IOCTL_ZKUSB_UNMAP_BUFFERS, nullptr, 0, nullptr, 0);
    buffers_.clear();
    uint64_t inMask = 0, outMask = 0;
    int32_t ins = 0, outs = 0;
    for (int32_t i = 0; i < count; ++i) {
        const bool input = infos[i].isInput != 0;
        const int32_t ch = infos[i].channel;
        if (ch < 0) return fail(kPlyxInvalidParameter);
        int32_t& used = input ? ins : outs;
        const int32_t limit = input ? inputs_ : outputs_;
        // The second test refuses more entries than the direction has channels. The mask shift
        // below needs channel numbers under 64, so kMaxChannels must not exceed 64.
        if (ch >= limit || ++used > limit) return fail(kPlyxInvalidMode);
        buffers_.push_back({ch, input});
        (input ? inMask : outMask) |= uint64_t(1) << ch;
    }
    // The new size is stored so that later queries report it, and the host is told through a
    // reset.
    if (bufferSize != bufferSize_) {
        bufferSize_ = bufferSize;
        PostReset();
        xhplat::EventSet(notifyEvent_);
    }
    playbackSize_ = playSize;
    playback_ = static_cast<uint8_t*>(xhplat::IoBufferAllocate(playSize));
    {
        // capture_ is set and cleared under blockLock_, here and in FreeBlocks.
        std::lock_guard block(blockLock_);
        captureSize_ = capSize;
        capture_ = static_cast<uint8_t*>(xhplat::IoBufferAllocate(capSize));
    }
    if (!playback_ || !capture_) return fail(kPlyxNoMemory);
    std::memset(playback_, 0, playSize);
    std::memset(capture_, 0, capSize);
    if (dsd > 1) std::memset(playback_ + sizeof(ZKUSB_BUFFER_BLOCK), 0x96, playSize - sizeof(ZKUSB_BUFFER_BLOCK));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* data = (infos[i].isInput ? capture_ + sizeof(ZKUSB_STATUS_BLOCK) : playback_ + sizeof(ZKUSB_BUFFER_BLOCK));
        // The place follows from the channel number, not from the order of the request. With a
        // half of 512 bytes, channel 3 starts at 3072 and its second half at 3584.
        uint8_t* ring = data + 2 * half * uint64_t(infos[i].channel);
        infos[i].buffers[0] = ring;
        infos[i].buffers[1] = ring + half;
    }
    periodEvent_ = xhplat::EventCreate(false, false);
    outputReadyEvent_ = xhplat::EventCreate(false, false);
    spareEvent_ = xhplat::EventCreate(false, false);
    if (!periodEvent_ || !outputReadyEvent_ || !spareEvent_) return fail(kPlyxNoMemory);
    auto* h = reinterpret_cast<ZKUSB_BUFFER_BLOCK*>(playback_);
    h->HeaderSize = sizeof(ZKUSB_BUFFER_BLOCK);
    h->InterfaceVersion = kInterfaceVersion;
    h->BufferFrames = uint32_t(bufferSize) / dsd;
    h->InputChannels = static_cast<uint32_t>(inputs_);
    h->OutputChannels = static_cast<uint32_t>(outputs_);
    h->NoResetOnMap = 0;
    h->PeriodEvent = reinterpret_cast<uintptr_t>(periodEvent_);
    h->OutputReadyEvent = reinterpret_cast<uintptr_t>(outputReadyEvent_);
    h->SpareEvent = reinterpret_cast<uintptr_t>(spareEvent_);
    // One bit per requested channel: channels 0 and 2 give a mask of 5.
    h->InputChannelMask = inMask;
    h->OutputChannelMask = outMask;
    h->SwitchEnable = 1;
    Status()->HeaderSize = sizeof(ZKUSB_STATUS_BLOCK);
    if (!Ioctl(IOCTL_ZKUSB_MAP_BUFFERS, playback_, static_cast<uint32_t>(playSize), capture_,
               static_cast<uint32_t>(capSize)))
        return fail(kPlyxNotPresent);
    // The callbacks are copied only after mapping has worked, so a failed call leaves none behind.
    callbacks_ = *callbacks;
    haveCallbacks_ = true;
    timeInfoOn_ = false;
    // The host is called with both locks held, so calls from its other threads that need them wait
    // until it returns.
    if (callbacks_.hostMessage && callbacks_.hostMessage(kHostMsgSupportsTimeInfo, 0, nullptr, nullptr) != 0) {
        timeInfoOn_ = true;
        time_ = {};
        time_.speed = 1.0;
        time_.sampleRate = hostRate_;
        time_.flags = kTimeSystemTimeValid | kTimeSamplePositionValid | kTimeSampleRateValid;
    }
    return kPlyxOk;
}

// Everything CreateBuffers built goes; the created flag is the caller's.
void CZua_Plyx::DisposeLocked() {
    // Stopped before the state lock: the buffer-switch thread takes it around its handshakes.
    StopStreaming();
    std::lock_guard state(stateLock_);
    haveCallbacks_ = false;
    callbacks_ = {};
    // A failed unmap means the driver may still use the blocks, so FreeBlocks then keeps them
    // until the device is closed.
    const bool unmapped = Ioctl(IOCTL_ZKUSB_UNMAP_BUFFERS, nullptr, 0, nullptr, 0);
    buffers_.clear();
    FreeBlocks(!unmapped);
    CloseBufferEvents();
}

void CZua_Plyx::FreeBlocks(bool stillMapped) {
    blocksGeneration_.fetch_add(1);
    // Takes the pointer by reference and nulls it in either case, so a second call finds nothing
    // to free.
    auto release = [&](uint8_t*& data, size_t size) {
        if (data && stillMapped)
            heldBlocks_.emplace_back(data, size);
        else if (data)
            xhplat::IoBufferFree(data, size);
        data = nullptr;
    };
    release(playback_, playbackSize_);
    std::lock_guard block(blockLock_);
    release(capture_, captureSize_);
}

void CZua_Plyx::CloseBufferEvents() {
    // Nulling each handle lets this run after a partly failed CreateBuffers and run twice.
    for (xhplat::Handle* e : {&periodEvent_, &outputReadyEvent_, &spareEvent_})
        if (*e) {
            xhplat::HandleClose(*e);
            *e = nullptr;
        }
}

int32_t XH_COMCALL CZua_Plyx::DisposeBuffers() {
    if (!Ready()) return kPlyxNotPresent;
    std::lock_guard buffers(bufferLock_);
    if (!buffersCreated_.load()) return kPlyxInvalidMode;
    buffersCreated_ = false;
    DisposeLocked();
    return kPlyxOk;
}

bool StartControlPanel(std::u16string_view folder, const ProgramStarter& start) {
    const std::u16string program = xh::driver_registry::ControlPanelProgramIn(folder);
    // The starter runs only if a program was found in the folder and a callable was passed.
    return !program.empty() && start && start(program, std::u16string(folder));
}

int32_t XH_COMCALL CZua_Plyx::OpenControlPanel() {
    // The address of this static lies in the driver's own module, so the panel is looked for
    // beside the driver and not beside the host program.
    static const int anchor = 0;
    StartControlPanel(xhplat::FolderOf(xhplat::ModuleFilePath(&anchor)),
                      [](const std::u16string& program, const std::u16string& folder) {
                          xhplat::Process panel;
                          return panel.Start(program, {}, folder);
                      });
    return kPlyxOk;
}

int32_t XH_COMCALL CZua_Plyx::ExtendedCommand(int32_t selector, void* parameter) {
    switch (selector) {
    case kSelSetIoFormat: {
        if (!parameter || info_.FormatCapability == 0) return kPlyxNotPresent;
        int32_t format = 0;
        std::memcpy(&format, parameter, sizeof format);
        if (format < 0 || format >= 2) return kPlyxNotPresent;
        // Just the choice is stored; the device changes its mode at the next ChangeSampleRate.
        ioFormat_ = format;
        return kPlyxSuccess;
    }
    case kSelGetIoFormat:
        if (!parameter || info_.FormatCapability == 0) return kPlyxNotPresent;
        std::memcpy(parameter, &ioFormat_, sizeof ioFormat_);
        return kPlyxSuccess;
    case kSelCanDoIoFormat: {
        if (!parameter || info_.FormatCapability == 0) return kPlyxNotPresent;
        int32_t format = 0;
        std::memcpy(&format, parameter, sizeof format);
        return format >= 0 && format < 2 ? kPlyxSuccess : kPlyxNotPresent;
    }
    case kSelOverloadReports:
        // Reports are switched on only if the dropout detection setting allows them, and the
        // answer tells the host which it was.
        overloadReports_ = dropoutDetection_;
        return dropoutDetection_ ? kPlyxSuccess : kPlyxNotPresent;
    case kSelInternalBufferSamples: {
        if (!parameter) return kPlyxInvalidParameter;
        // The parameter must have room for two 32-bit values, input first.
        const uint32_t values[2] = {info_.InTransferLatency, info_.OutTransferLatency};
        std::memcpy(parameter, values, sizeof values);
        return kPlyxSuccess;
    }
    case 10:
        return kPlyxSuccess;
    default:
        // Selectors in these ranges are known but not supported, which is told apart from an
        // unknown selector.
        if ((selector >= 1 && selector <= 9) || (selector >= 11 && selector <= 17)) return kPlyxNotPresent;
        return kPlyxInvalidParameter;
    }
}

}  // namespace xh::plyx
