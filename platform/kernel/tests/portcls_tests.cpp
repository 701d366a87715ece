// Port class and KS: an adapter with a wave-cyclic and a MIDI subdevice, driven by the audio stack.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_usb.h"
#include "test_support.h"
#include "xhkernel/audiostack.h"

namespace xh::km {
namespace {

using test::FakeUsbDevice;
using test::TestMachine;

template <typename I>
struct Com : I {
    LONG refs = 1;
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    virtual ~Com() = default;
};

const GUID kKeepAliveSet = {0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
int gPowerChanges = 0;
DEVICE_POWER_STATE gLastPower = PowerDeviceUnspecified;

NTSTATUS keepAlive(PCPROPERTY_REQUEST* r) {
    r->ValueSize = 0;
    return STATUS_SUCCESS;
}
const PCPROPERTY_ITEM kFilterProps[] = {{&kKeepAliveSet, 0, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT, keepAlive}};
const PCAUTOMATION_TABLE kFilterAutomation = {sizeof(PCPROPERTY_ITEM), 1, kFilterProps, 0, 0, nullptr, 0, 0, nullptr};
const GUID kWaveCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER, KSCATEGORY_CAPTURE, KSCATEGORY_TOPOLOGY};
PCPIN_DESCRIPTOR makePin(KSPIN_DATAFLOW flow) {
    PCPIN_DESCRIPTOR p{};
    p.MaxGlobalInstanceCount = p.MaxFilterInstanceCount = 1;
    p.KsPinDescriptor.DataFlow = flow;
    p.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    p.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    return p;
}
const PCPIN_DESCRIPTOR kWavePins[] = {makePin(KSPIN_DATAFLOW_OUT), makePin(KSPIN_DATAFLOW_IN)};
const PCFILTER_DESCRIPTOR kWaveFilter = {0, &kFilterAutomation, sizeof(PCPIN_DESCRIPTOR), 2, kWavePins, 0, 0, nullptr,
                                         0, nullptr, 4, kWaveCategories};
const GUID kMidiCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE};
const PCFILTER_DESCRIPTOR kMidiFilter = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), 2, kWavePins, 0, 0, nullptr,
                                         0, nullptr, 2, kMidiCategories};

// The adapter: the streams' positions advance 480 bytes every 10 ms and the port is notified.
struct Adapter {
    IPortWaveCyclic* wavePort = nullptr;
    IServiceGroup* waveGroup = nullptr;
    IPortMidi* midiPort = nullptr;
    IServiceGroup* midiGroup = nullptr;
    ULONG position = 0;
    bool running = false;
    std::vector<uint8_t> midiIn;
    KTIMER timer;
    KDPC dpc;
};
Adapter* gAdapter = nullptr;

struct WaveStream final : Com<IMiniportWaveCyclicStream>, IDmaChannel {
    uint8_t buffer[4800] = {};
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IDmaChannel) {
            AddRef();
            *out = static_cast<IDmaChannel*>(this);
            return STATUS_SUCCESS;
        }
        AddRef();
        *out = static_cast<IMiniportWaveCyclicStream*>(this);
        return STATUS_SUCCESS;
    }
    ULONG XH_COMCALL AddRef() override { return Com::AddRef(); }
    ULONG XH_COMCALL Release() override { return Com::Release(); }
    NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT*) override { return STATUS_SUCCESS; }
    ULONG XH_COMCALL SetNotificationFreq(ULONG i, ULONG* f) override {
        *f = 480;
        return i;
    }
    NTSTATUS XH_COMCALL SetState(KSSTATE s) override {
        gAdapter->running = s == KSSTATE_RUN;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL GetPosition(ULONG* p) override {
        *p = gAdapter->position % sizeof buffer;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL NormalizePhysicalPosition(LONGLONG*) override { return STATUS_SUCCESS; }
    void XH_COMCALL Silence(PVOID b, ULONG n) override { std::memset(b, 0, n); }
    NTSTATUS XH_COMCALL AllocateBuffer(ULONG, PHYSICAL_ADDRESS*) override { return STATUS_SUCCESS; }
    void XH_COMCALL FreeBuffer() override {}
    ULONG XH_COMCALL TransferCount() override { return sizeof buffer; }
    ULONG XH_COMCALL MaximumBufferSize() override { return sizeof buffer; }
    ULONG XH_COMCALL AllocatedBufferSize() override { return sizeof buffer; }
    ULONG XH_COMCALL BufferSize() override { return sizeof buffer; }
    void XH_COMCALL SetBufferSize(ULONG) override {}
    PVOID XH_COMCALL SystemAddress() override { return buffer; }
    PHYSICAL_ADDRESS XH_COMCALL PhysicalAddress() override { return largeInteger(0); }
    PVOID XH_COMCALL GetAdapterObject() override { return nullptr; }
    void XH_COMCALL CopyTo(PVOID d, PVOID s, ULONG n) override { std::memcpy(d, s, n); }
    void XH_COMCALL CopyFrom(PVOID d, PVOID s, ULONG n) override { std::memcpy(d, s, n); }
};

struct WaveMiniport final : Com<IMiniportWaveCyclic> {
    NTSTATUS XH_COMCALL QueryInterface(REFIID, PVOID* out) override {
        AddRef();
        *out = this;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL GetDescription(const PCFILTER_DESCRIPTOR** d) override {
        *d = &kWaveFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL DataRangeIntersection(ULONG, const KSDATARANGE*, const KSDATARANGE*, ULONG, PVOID,
                                              ULONG*) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS XH_COMCALL Init(IUnknown*, IResourceList*, IPortWaveCyclic* port) override {
        gAdapter->wavePort = port;
        return PcNewServiceGroup(&gAdapter->waveGroup, nullptr);
    }
    NTSTATUS XH_COMCALL NewStream(IMiniportWaveCyclicStream** s, IUnknown*, POOL_TYPE, ULONG, bool,
                                  const KSDATAFORMAT*, IDmaChannel** dma, IServiceGroup** g) override {
        auto* w = new WaveStream();
        *s = w;
        w->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID*>(dma));
        gAdapter->waveGroup->AddRef();
        *g = gAdapter->waveGroup;
        return STATUS_SUCCESS;
    }
    ~WaveMiniport() override {
        if (gAdapter && gAdapter->waveGroup) {
            gAdapter->waveGroup->Release();
            gAdapter->waveGroup = nullptr;
        }
    }
};

struct MidiStream final : Com<IMiniportMidiStream> {
    NTSTATUS XH_COMCALL QueryInterface(REFIID, PVOID* out) override {
        AddRef();
        *out = this;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT*) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL SetState(KSSTATE) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL Read(PVOID b, ULONG n, ULONG* got) override {
        *got = std::min<ULONG>(n, static_cast<ULONG>(gAdapter->midiIn.size()));
        std::memcpy(b, gAdapter->midiIn.data(), *got);
        gAdapter->midiIn.erase(gAdapter->midiIn.begin(), gAdapter->midiIn.begin() + *got);
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL Write(const void*, ULONG n, ULONG* w) override {
        *w = n;
        return STATUS_SUCCESS;
    }
};

struct MidiMiniport final : Com<IMiniportMidi>, IPowerNotify {
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        AddRef();
        *out = iid == IID_IPowerNotify ? static_cast<void*>(static_cast<IPowerNotify*>(this))
                                       : static_cast<void*>(static_cast<IMiniportMidi*>(this));
        return STATUS_SUCCESS;
    }
    ULONG XH_COMCALL AddRef() override { return Com::AddRef(); }
    ULONG XH_COMCALL Release() override { return Com::Release(); }
    NTSTATUS XH_COMCALL GetDescription(const PCFILTER_DESCRIPTOR** d) override {
        *d = &kMidiFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL DataRangeIntersection(ULONG, const KSDATARANGE*, const KSDATARANGE*, ULONG, PVOID,
                                              ULONG*) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS XH_COMCALL Init(IUnknown*, IResourceList* res, IPortMidi* port, IServiceGroup** g) override {
        if (!res) return STATUS_DEVICE_CONFIGURATION_ERROR;
        gAdapter->midiPort = port;
        PcNewServiceGroup(&gAdapter->midiGroup, nullptr);
        gAdapter->midiGroup->AddRef();
        *g = gAdapter->midiGroup;
        port->RegisterServiceGroup(gAdapter->midiGroup);
        return STATUS_SUCCESS;
    }
    void XH_COMCALL Service() override {}
    NTSTATUS XH_COMCALL NewStream(IMiniportMidiStream** s, IUnknown*, POOL_TYPE, ULONG, bool capture,
                                  const KSDATAFORMAT*, IServiceGroup** g) override {
        *s = new MidiStream();
        *g = nullptr;
        if (capture) {
            gAdapter->midiGroup->AddRef();
            *g = gAdapter->midiGroup;
        }
        return STATUS_SUCCESS;
    }
    void XH_COMCALL PowerChangeNotify(POWER_STATE) override {}
    ~MidiMiniport() override {
        if (gAdapter && gAdapter->midiGroup) {
            gAdapter->midiGroup->Release();
            gAdapter->midiGroup = nullptr;
        }
    }
};

struct PowerMgmt final : Com<IAdapterPowerManagement> {
    NTSTATUS XH_COMCALL QueryInterface(REFIID, PVOID* out) override {
        AddRef();
        *out = this;
        return STATUS_SUCCESS;
    }
    void XH_COMCALL PowerChangeState(POWER_STATE s) override {
        ++gPowerChanges;
        gLastPower = s.DeviceState;
    }
    NTSTATUS XH_COMCALL QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL QueryDeviceCapabilities(DEVICE_CAPABILITIES*) override { return STATUS_SUCCESS; }
};

NTSTATUS installPort(DEVICE_OBJECT* dev, IRP* irp, IResourceList* res, REFCLSID cls, IUnknown* miniport,
                     const WCHAR* name) {
    IPort* port = nullptr;
    NTSTATUS st = PcNewPort(&port, cls);
    if (NT_SUCCESS(st)) st = port->Init(dev, irp, miniport, nullptr, res);
    if (NT_SUCCESS(st)) st = PcRegisterSubdevice(dev, name, port);
    miniport->Release();
    port->Release();
    return st;
}

NTSTATUS startDevice(DEVICE_OBJECT* dev, IRP* irp, IResourceList* res) {
    NTSTATUS st = installPort(dev, irp, res, CLSID_PortWaveCyclic, static_cast<IMiniportWaveCyclic*>(new WaveMiniport()),
                              u"Wave");
    if (NT_SUCCESS(st))
        st = installPort(dev, irp, res, CLSID_PortMidi, static_cast<IMiniportMidi*>(new MidiMiniport()), u"MIDI0");
    auto* pm = new PowerMgmt();
    PcRegisterAdapterPowerManagement(pm, dev);
    pm->Release();
    // The "engine": every 10 ms the streams move on and both ports are notified.
    KeInitializeDpc(
        &gAdapter->dpc,
        [](KDPC*, PVOID, PVOID, PVOID) {
            if (gAdapter->running) {
                gAdapter->position += 480;
                gAdapter->wavePort->Notify(gAdapter->waveGroup);
            }
            if (!gAdapter->midiIn.empty()) gAdapter->midiPort->Notify(gAdapter->midiGroup);
        },
        nullptr);
    KeInitializeTimer(&gAdapter->timer);
    KeSetTimerEx(&gAdapter->timer, relativeMs(10), 10, &gAdapter->dpc);
    return st;
}

NTSTATUS addDevice(DRIVER_OBJECT* d, DEVICE_OBJECT* pdo) {
    return PcAddAdapterDevice(d, pdo, startDevice, 4, PORT_CLASS_DEVICE_EXTENSION_SIZE + 16);
}

NTSTATUS adapterEntry(DRIVER_OBJECT* d, UNICODE_STRING* path) { return PcInitializeAdapterDriver(d, path, addDevice); }

struct AdapterFixture : TestMachine {
    AdapterFixture() {
        gAdapter = &adapter;
        gPowerChanges = 0;
        machine.io().loadDriver(u"adapter", adapterEntry, &driver);
        EXPECT_EQ(machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
    }
    ~AdapterFixture() {
        KeCancelTimer(&adapter.timer);
        KeRemoveQueueDpc(&adapter.dpc);
        machine.usb().unplug(port);
        gAdapter = nullptr;
    }
    Adapter adapter;
    FakeUsbDevice device;
    DRIVER_OBJECT* driver = nullptr;
    Port* port = nullptr;
    AudioStack stack;
};

TEST(PortCls, SubdevicesAppearAsFiltersWithProperties) {
    AdapterFixture f;
    auto topo = f.stack.filters(KSCATEGORY_TOPOLOGY);
    ASSERT_EQ(topo.size(), 1u);
    EXPECT_EQ(topo[0].substr(topo[0].size() - 5), u"\\Wave");
    EXPECT_EQ(f.stack.filters(KSCATEGORY_AUDIO).size(), 2u);

    FILE_OBJECT* filter = nullptr;
    ASSERT_EQ(f.stack.openFilter(topo[0], &filter), STATUS_SUCCESS);
    ULONG_PTR got = 99;
    EXPECT_EQ(f.stack.property(filter, kKeepAliveSet, 0, KSPROPERTY_TYPE_GET, nullptr, 0, &got), STATUS_SUCCESS);
    EXPECT_EQ(got, 0u);
    ULONG access = 0;
    EXPECT_EQ(f.stack.property(filter, kKeepAliveSet, 0, KSPROPERTY_TYPE_SET, &access, 4, &got),
              STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(f.stack.property(filter, kKeepAliveSet, 1, KSPROPERTY_TYPE_GET, nullptr, 0, &got), STATUS_NOT_FOUND);
    f.stack.close(filter);
}

// The records clients build take the system's sizes, and the categories its values.
TEST(PortCls, DataRangeSizesAndCategoryIds) {
    EXPECT_EQ(sizeof(KSDATARANGE_AUDIO), 88u);  // 64 + 5 x 4 = 84, padded to a multiple of 8
    EXPECT_EQ(sizeof(KSDATARANGE_MUSIC), 96u);  // 64 + 16 + 3 x 4 = 92, padded likewise
    EXPECT_EQ(guidToText(KSCATEGORY_TOPOLOGY), u"{dda54a40-1e4c-11d1-a050-405705c10000}");
    EXPECT_EQ(guidToText(KSCATEGORY_AUDIO), u"{6994ad04-93ef-11d0-a3cc-00a0c9223196}");
}

TEST(PortCls, RenderAndCaptureMoveDataOnNotifications) {
    AdapterFixture f;
    FILE_OBJECT* filter = nullptr;
    ASSERT_EQ(f.stack.openFilter(f.stack.filters(KSCATEGORY_TOPOLOGY)[0], &filter), STATUS_SUCCESS);
    FILE_OBJECT* render = nullptr;
    ASSERT_EQ(f.stack.openPin(filter, 1, nullptr, &render), STATUS_SUCCESS);
    FILE_OBJECT* second = nullptr;
    EXPECT_EQ(f.stack.openPin(filter, 1, nullptr, &second), STATUS_INSUFFICIENT_RESOURCES);  // one instance at most
    f.stack.setRenderSource(render, [](uint64_t i) { return static_cast<uint8_t>(i); });
    ASSERT_EQ(f.stack.setState(render, KSSTATE_RUN), STATUS_SUCCESS);
    f.machine.runFor(100);
    EXPECT_EQ(f.stack.notifications(render), 10u);
    ULONG pos = 0;
    f.stack.position(render, &pos);
    EXPECT_EQ(pos, 4800u % 4800u);
    f.stack.setState(render, KSSTATE_STOP);
    f.stack.close(render);

    // MIDI capture: bytes the miniport reads arrive at the pin.
    auto midi = f.stack.filters(KSCATEGORY_CAPTURE);
    FILE_OBJECT* mf = nullptr;
    ASSERT_EQ(f.stack.openFilter(midi[1], &mf), STATUS_SUCCESS);
    FILE_OBJECT* cap = nullptr;
    ASSERT_EQ(f.stack.openPin(mf, 0, nullptr, &cap), STATUS_SUCCESS);
    f.stack.setState(cap, KSSTATE_RUN);
    f.adapter.midiIn = {0x90, 0x3C, 0x40};
    f.machine.runFor(10);
    EXPECT_EQ(f.stack.captured(cap), (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
    f.stack.close(cap);
    f.stack.close(mf);
    f.stack.close(filter);
}

TEST(PortCls, UnregisterRemovesTheFilterAndPowerReachesTheAdapter) {
    AdapterFixture f;
    IUnregisterSubdevice* u = nullptr;
    ASSERT_EQ(f.adapter.wavePort->QueryInterface(IID_IUnregisterSubdevice, reinterpret_cast<PVOID*>(&u)),
              STATUS_SUCCESS);
    DEVICE_OBJECT* fdo = IoGetAttachedDevice(f.machine.usb().physicalDevice(f.port));
    EXPECT_EQ(u->UnregisterSubdevice(fdo, f.adapter.wavePort), STATUS_SUCCESS);
    u->Release();
    EXPECT_TRUE(f.stack.filters(KSCATEGORY_TOPOLOGY).empty());
    FILE_OBJECT* filter = nullptr;
    EXPECT_EQ(f.stack.openFilter(u"\\??\\nothing", &filter), STATUS_OBJECT_NAME_NOT_FOUND);

    POWER_STATE d3{};
    d3.DeviceState = PowerDeviceD3;
    EXPECT_EQ(f.machine.io().sendPower(f.machine.usb().physicalDevice(f.port), IRP_MN_SET_POWER, DevicePowerState, d3),
              STATUS_SUCCESS);
    EXPECT_EQ(gPowerChanges, 1);
    EXPECT_EQ(gLastPower, PowerDeviceD3);
}

}  // namespace
}  // namespace xh::km
