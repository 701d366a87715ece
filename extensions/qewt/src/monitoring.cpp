/*
 * Answers the host's direct-monitoring calls and turns a routing request into one system-exclusive
 * message for the first device the low-latency driver serves. A new object takes a share of the
 * module-wide device library and opens the ports. setParameters and sendRouting look the library
 * up afresh under both locks, because the service's terminate may have destroyed it meanwhile. The
 * enabled flag and the clock are shared by all objects.
 */
#include <array>
#include <cstring>
#include <new>

#include "devicelib.h"
#include "qewt.h"
#include "xh/ids.h"
#include "xhplat/thread.h"

namespace Kestrafin::Qewt {

using Base::Thread::FGuard;

namespace {

// Module-wide, so what one object sets the others report, and it outlives the object that set it.
std::atomic<int32> gEnabled{0};

uint32_t systemMilliseconds() { return xhplat::TickCount32(); }
// Never null, because setMillisecondClock swaps null for the system clock; sendRouting calls it
// unchecked.
std::atomic<MillisecondClock> gClock{&systemMilliseconds};

constexpr uint32 kInfoCode = 0x444D6763;  // "cgMD" in memory
constexpr uint32 kInfoFlags = 0x40000000;
constexpr uint64_t kNsPerMs = 1000000;

// Message layout: F0, id, device number, group, model, block address (3), count (3),
// entries of 11 bytes, F7.
constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kDeviceNumber = 0x10;  // parameter change, device 0
constexpr uint8_t kGroup = 0x3E;
constexpr uint8_t kModel = 0x14;
constexpr std::array<uint8_t, 3> kRoutingAddress = {0x03, 0x09, 0x04};
// 5 bytes from F0 to model, 3 of address, 3 of count and the F7.
constexpr uint32_t kHeaderBytes = 12;  // with the count and the closing F7
// Two put16 fields and one put32 field: 3 + 3 + 5.
constexpr uint32_t kEntryBytes = 11;
// The two asserts pin kMaxRoutingEntries to the largest count that fits: 5956 entries make 65,528
// bytes, one more would make 65,539.
static_assert(kHeaderBytes + kEntryBytes * kMaxRoutingEntries <= kMaxMessage);
static_assert(kHeaderBytes + kEntryBytes * (kMaxRoutingEntries + 1) > kMaxMessage);

// Channels that take part in direct monitoring, per model, for direction flag 0; a negative
// value ends a list. Rows follow xh::ids::qewt::kModelProductIds.
constexpr int32 kChannels6to9[] = {6, 7, 8, 9, -1};
constexpr int32 kChannels8to25[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, -1};
constexpr int32 kChannels4and5[] = {4, 5, -1};
constexpr int32 kChannels2and3[] = {2, 3, -1};

struct ChannelRow {
    uint16_t productId;
    const int32* channels;  // null: no list
};

constexpr auto& kModels = xh::ids::qewt::kModelProductIds;
constexpr std::array<ChannelRow, 9> kChannelsOff = {{
    {kModels[0], kChannels6to9},
    {kModels[1], kChannels8to25},
    {kModels[2], kChannels4and5},
    {kModels[3], kChannels2and3},
    {kModels[4], kChannels4and5},
    {kModels[5], kChannels2and3},
    {kModels[6], kChannels6to9},
    {kModels[7], kChannels8to25},
    {kModels[8], kChannels4and5},
}};
// A null list still differs from a missing row: setParameters refuses every channel of a listed
// model but accepts any channel of an unlisted one.
constexpr std::array<ChannelRow, 9> kChannelsOn = {{
    {kModels[0], nullptr},
    {kModels[1], nullptr},
    {kModels[2], nullptr},
    {kModels[3], nullptr},
    {kModels[4], nullptr},
    {kModels[5], nullptr},
    {kModels[6], nullptr},
    {kModels[7], nullptr},
    {kModels[8], nullptr},
}};

// 16 bits in three 7-bit bytes (2 + 7 + 7).
uint8_t* put16(uint8_t* out, int32 field) {
    // Data bytes stay below 0x80 so that none can look like the closing F7, where sendSysex stops
    // copying. 5956 becomes 00 2E 44; -1 is cut to FFFF and becomes 03 7F 7F.
    const uint32_t v = uint32_t(field) & 0xFFFF;
    *out++ = uint8_t((v >> 14) & 0x03);
    *out++ = uint8_t((v >> 7) & 0x7F);
    *out++ = uint8_t(v & 0x7F);
    return out;
}

// 32 raw bits in five 7-bit bytes (4 + 7 + 7 + 7 + 7).
uint8_t* put32(uint8_t* out, float value) {
    uint32_t v = 0;
    // Copies the float's bits, not its rounded value: 1.0 is 3F800000 and goes out as 03 7C 00 00
    // 00.
    std::memcpy(&v, &value, sizeof v);
    *out++ = uint8_t((v >> 28) & 0x0F);
    *out++ = uint8_t((v >> 21) & 0x7F);
    *out++ = uint8_t((v >> 14) & 0x7F);
    *out++ = uint8_t((v >> 7) & 0x7F);
    *out++ = uint8_t(v & 0x7F);
    return out;
}

}  // namespace

void setMillisecondClock(MillisecondClock clock) { gClock = clock ? clock : &systemMilliseconds; }

FUnknown* createTeskarQewt(void*) {
    return static_cast<IPluginBase*>(new (std::nothrow) TeskarQEWT);
}

TeskarQEWT::TeskarQEWT() {
    // Held until the ports are open, so that no other thread can destroy the library between
    // acquiring it and walking its entries.
    FGuard library(libraryLock());
    if (ZUsbPlyxDeviceLib* lib = acquireDeviceLib(library_)) {
        for (int32 e = 0; e < lib->entryCount(); ++e)
            if (ZUsbDevInfo* info = lib->entry(e)) info->openPort();
    }
}

TeskarQEWT::~TeskarQEWT() {
    FGuard guard(lock_);
    // The library and its ports stay for the other objects; the last one closes them.
    releaseDeviceLib(library_);
}

tresult XH_COMCALL TeskarQEWT::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == FUnknown::iid) *obj = static_cast<IPluginBase*>(this);
    else if (asked == IPLYX3DirectMonitoring::iid) *obj = static_cast<IPLYX3DirectMonitoring*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL TeskarQEWT::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

tresult XH_COMCALL TeskarQEWT::getInfo(Plyx3DirectMonitoringInfo* info) {
    if (!info) return kInvalidArgument;
    info->code = kInfoCode;
    info->reserved = 0;
    info->flags = kInfoFlags;
    return kResultOk;
}

tresult XH_COMCALL TeskarQEWT::setEnabled(int32 enabled) {
    gEnabled = enabled;
    return kResultOk;
}

tresult XH_COMCALL TeskarQEWT::isEnabled() { return gEnabled.load() != 0 ? 1 : 0; }

// Tells whether a channel takes part in direct monitoring on the current device. With direction 0
// on the first model, channel 7 gives kResultOk and channel 10 kResultFalse; without a device the
// answer is kResultFalse.
tresult XH_COMCALL TeskarQEWT::setParameters(uint8_t direction, int32 channel, int32) {
    FGuard guard(lock_);
    FGuard library(libraryLock());
    ZUsbPlyxDeviceLib* lib = deviceLib();
    ZUsbDevInfo* device = lib ? lib->findDevice() : nullptr;
    if (!device) return kResultFalse;
    const auto& table = direction ? kChannelsOn : kChannelsOff;
    const uint16_t product = device->productId();
    for (const ChannelRow& row : table) {
        if (row.productId != product) continue;
        if (!row.channels || row.channels[0] < 0) return kResultFalse;
        for (const int32* c = row.channels; *c >= 0; ++c)
            if (*c == channel) return kResultOk;
        return kResultFalse;
    }
    return kResultOk;
}

uint8_t* TeskarQEWT::buildSysex(const Plyx3RoutingEntry* entries, int32 count, uint32_t* length) {
    // The upper bound also keeps the size calculation below far from overflow.
    if (!entries || count <= 0 || count > kMaxRoutingEntries) return nullptr;
    const uint32_t size = kHeaderBytes + kEntryBytes * uint32_t(count);
    // One byte more than `size` for the trailing 0, which `length` leaves out: one entry gives a
    // length of 23 in a 24-byte buffer.
    auto* message = new (std::nothrow) uint8_t[size + 1];
    if (!message) return nullptr;
    uint8_t* out = message;
    *out++ = kSysexStart;
    *out++ = xh::ids::kSysexManufacturerId;
    *out++ = kDeviceNumber;
    *out++ = kGroup;
    *out++ = kModel;
    for (uint8_t b : kRoutingAddress) *out++ = b;
    out = put16(out, count);
    for (int32 i = 0; i < count; ++i) {
        out = put16(out, entries[i].first);
        out = put16(out, entries[i].second);
        out = put32(out, entries[i].value);
    }
    *out++ = kSysexEnd;
    *out = 0;
    if (length) *length = size;
    return message;
}

tresult XH_COMCALL TeskarQEWT::sendRouting(Plyx3Routing* routing) {
    if (!routing) return kResultOk;
    {
        FGuard guard(lock_);
        FGuard library(libraryLock());
        ZUsbPlyxDeviceLib* lib = deviceLib();
        // An empty or negative count skips the device but still gets a stamp below.
        ZUsbDevInfo* device = lib && routing->count > 0 ? lib->findDevice() : nullptr;
        uint32_t length = 0;
        if (device) {
            if (uint8_t* message = buildSysex(routing->entries, routing->count, &length)) {
                device->sendSysex(message, length);
                // sendSysex works on its own copy, so the buffer can go even if the message was
                // only queued.
                delete[] message;
            }
        }
    }
    // Written whether or not a message went out. Widening to 64 bits before multiplying keeps the
    // nanoseconds whole: a clock of 5000 ms gives 5,023,000,000, stored as high 1 and low
    // 728,032,704.
    const uint64_t stamp = uint64_t(gClock.load()()) * kNsPerMs + kRoutingLeadNs;
    routing->stampHigh = uint32(stamp >> 32);
    routing->stampLow = uint32(stamp);
    return kResultOk;
}

}  // namespace Kestrafin::Qewt
