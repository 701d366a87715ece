// The direct-monitoring extension's objects: the service object HVL_QEWT (attaches to the
// workstation host and lets queued frames go out on its idle calls), its getter, and the
// direct-monitoring object TeskarQEWT (answers the host's IPLYX3DirectMonitoring and sends
// each routing request as one system-exclusive message).
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "base/source/flock.h"
#include "devicelib.h"
#include "extbase/tcontainer.h"
#include "interfaces/idependent.h"
#include "interfaces/ipluginbase.h"
#include "wshost/host_controllers.h"
#include "wshost/host_services.h"
#include "version_text.h"
#include "xh/qewt_ids.h"

namespace Kestrafin::Qewt {

using Base::Thread::FLock;
using xh::host::Plyx3DirectMonitoringInfo;
using xh::host::Plyx3Routing;
using xh::host::Plyx3RoutingEntry;

// An extension that registers with the service. Slot 0 is called when the service drops
// it at terminate.
class ITeskarExtension {
public:
    virtual void XH_COMCALL serviceDropped() = 0;  // 0
};

class IZUsbPlyxService : public FUnknown {
public:
    // Each stores what it is given and still answers E_FAIL: outside callers rely on it.
    virtual tresult XH_COMCALL setCallback(uint8 direction, void* portNames) = 0;  // 3
    virtual tresult XH_COMCALL addExtension(ITeskarExtension* extension) = 0;      // 4
    virtual tresult XH_COMCALL removeExtension(ITeskarExtension* extension) = 0;   // 5
    static constexpr FUID iid{xh::ids::qewt::kIidZUsbPlyxService};
};

class IZUsbPlyxServiceGetter : public FUnknown {
public:
    // The newest service object's interface, not add-referenced; null when there is none.
    virtual IZUsbPlyxService* XH_COMCALL getService() = 0;  // 3
    static constexpr FUID iid{xh::ids::qewt::kIidZUsbPlyxServiceGetter};
};

class HVL_QEWT final : public IPluginBase,
                       public IDependent,
                       public xh::host::IIdleHandler,
                       public IZUsbPlyxService {
public:
    HVL_QEWT();

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return uint32(++refs_); }
    uint32 XH_COMCALL release() override;

    // Host threads.
    tresult XH_COMCALL initialize(FUnknown* context) override;
    tresult XH_COMCALL terminate() override;
    void XH_COMCALL update(FUnknown* changed, int32 message) override;
    void XH_COMCALL onIdle() override;

    tresult XH_COMCALL setCallback(uint8 direction, void* portNames) override;
    tresult XH_COMCALL addExtension(ITeskarExtension* extension) override;
    tresult XH_COMCALL removeExtension(ITeskarExtension* extension) override;

    // True in every host but Orvane and Pellam from version 5.0 on (not the LE edition).
    bool isPassiveHost(FUnknown* context) const;

    int32 extensionCount() const { return extensions_.total(); }
    void* portNames(bool direction) const { return direction ? namesOn_ : namesOff_; }
    bool hasHostServices() const { return services_ != nullptr; }

private:
    ~HVL_QEWT();

    std::atomic<int32> refs_{1};
    xh::host::IHostServices* services_ = nullptr;
    void* namesOn_ = nullptr;
    void* namesOff_ = nullptr;
    TArray<ITeskarExtension*> extensions_{0, 10};
    FLock lock_{"ZUsbPlyx-HVL-Lock"};
};

class ZUsbPlyxServiceGetter final : public IPluginBase, public IZUsbPlyxServiceGetter {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return uint32(++refs_); }
    uint32 XH_COMCALL release() override;
    tresult XH_COMCALL initialize(FUnknown*) override { return kResultOk; }
    tresult XH_COMCALL terminate() override { return kResultOk; }
    IZUsbPlyxService* XH_COMCALL getService() override;

private:
    ~ZUsbPlyxServiceGetter() = default;
    std::atomic<int32> refs_{1};
};

// Milliseconds of the system's multimedia clock; tests put their own.
using MillisecondClock = uint32_t (*)();
void setMillisecondClock(MillisecondClock clock);  // null: the system's

// Routing entries one message carries: 12 + 11 x n bytes stay within one send.
inline constexpr int32 kMaxRoutingEntries = 5956;
// The host's stamp lies this far ahead of the clock.
inline constexpr uint64_t kRoutingLeadNs = 23000000;

class TeskarQEWT final : public IPluginBase, public xh::host::IPLYX3DirectMonitoring {
public:
    // Acquires the device library and opens every entry's port.
    TeskarQEWT();

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return uint32(++refs_); }
    uint32 XH_COMCALL release() override;

    tresult XH_COMCALL initialize(FUnknown*) override { return kResultFalse; }
    tresult XH_COMCALL terminate() override { return kResultFalse; }

    // Host threads.
    tresult XH_COMCALL getInfo(Plyx3DirectMonitoringInfo* info) override;
    tresult XH_COMCALL setEnabled(int32 enabled) override;
    tresult XH_COMCALL isEnabled() override;
    tresult XH_COMCALL reserved6() override { return kResultOk; }
    tresult XH_COMCALL reserved7() override { return kResultOk; }
    tresult XH_COMCALL setParameters(uint8_t direction, int32 channel, int32 unused) override;
    tresult XH_COMCALL reserved9() override { return kResultOk; }
    tresult XH_COMCALL reserved10() override { return kResultFalse; }
    tresult XH_COMCALL reserved11() override { return kResultFalse; }
    tresult XH_COMCALL reserved12() override { return kResultOk; }
    tresult XH_COMCALL sendRouting(Plyx3Routing* routing) override;

    // The message of `count` entries (12 + 11 x count bytes and a trailing 0, new[]), or
    // null for a count outside 1..kMaxRoutingEntries, null entries or no memory.
    static uint8_t* buildSysex(const Plyx3RoutingEntry* entries, int32 count, uint32_t* length);

private:
    ~TeskarQEWT();

    std::atomic<int32> refs_{1};
    FLock lock_{"ZUsbPlyx-TeskarQEWT-Lock"};
    DeviceLibShare library_;
};

// Factory create functions.
FUnknown* createHvlQewtInstance(void* context);
FUnknown* createTeskarQewt(void* context);
FUnknown* createServiceGetter(void* context);

// The newest service object, or null.
HVL_QEWT* latestService();

}  // namespace Kestrafin::Qewt
