// Port class and KS: an adapter with a wave-cyclic and a MIDI subdevice, driven by the audio stack.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fake_usb.h"
#include "test_support.h"
#include "xhkernel/audiostack.h"
#include "xhkernel/testing/test_pages.h"

namespace xh::km {
namespace {

using test::FakeUsbDevice;
using test::TestMachine;

// Builds a small audio adapter from reference-counted miniports and drives it through the port
// class and the audio stack. Starting the device installs a wave and a MIDI port; their miniports'
// Init methods store the port and service group in the Adapter behind gAdapter. A 10 ms timer DPC
// then advances the stream position and notifies the ports, which is what makes data move.
// AdapterFixture must set gAdapter before it plugs the device and clear it after the unplug,
// because miniports, streams and the DPC all reach their shared state through it. Other tests
// check format intersection, malformed requests and power changes.
template <typename I>
struct Com : I {
    // A new object starts with one reference, owned by whoever created it.
    LONG refs = 1;
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override {
        // The object is gone after the delete, so 0 is returned as a constant and refs is not read
        // again.
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    // Virtual so that the delete in Release, which is made through this base, also runs the
    // derived class's destructor.
    virtual ~Com() = default;
};

const GUID kKeepAliveSet = {0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
int gPowerChanges = 0;
DEVICE_POWER_STATE gLastPower = PowerDeviceUnspecified;

// Succeeds with an empty value. The property test starts its length at 99, so the 0 it reads back
// was really written.
NTSTATUS keepAlive(PCPROPERTY_REQUEST* r) {
    r->ValueSize = 0;
    return STATUS_SUCCESS;
}
// The entry allows get and basic support but not set, so a set is refused with
// STATUS_INVALID_DEVICE_REQUEST. Id 0 is the one id listed, so id 1 is not found.
const PCPROPERTY_ITEM kFilterProps[] = {{&kKeepAliveSet, 0, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT, keepAlive}};
const PCAUTOMATION_TABLE kFilterAutomation = {sizeof(PCPROPERTY_ITEM), 1, kFilterProps, 0, 0, nullptr, 0, 0, nullptr};
// The tests rely on these lists: KSCATEGORY_TOPOLOGY is here but not in the MIDI list, so it picks
// out the wave filter, while KSCATEGORY_CAPTURE is in both.
const GUID kWaveCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER, KSCATEGORY_CAPTURE, KSCATEGORY_TOPOLOGY};
KSDATARANGE_AUDIO audioRange(ULONG channels, ULONG bitsLow, ULONG bitsHigh, ULONG rateLow, ULONG rateHigh) {
    KSDATARANGE_AUDIO r{};
    // The size covers the whole 88-byte audio record and not just the 64-byte header, since it
    // tells a reader how far the range extends.
    r.DataRange = {sizeof r, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                   KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    r.MaximumChannels = channels;
    r.MinimumBitsPerSample = bitsLow;
    r.MaximumBitsPerSample = bitsHigh;
    r.MinimumSampleFrequency = rateLow;
    r.MaximumSampleFrequency = rateHigh;
    return r;
}
const KSDATARANGE_AUDIO kPcmRange = audioRange(2, 16, 24, 32000, 384000);
// A bare 64-byte header with no audio fields after it, so code must check the specifier before it
// treats a range as KSDATARANGE_AUDIO.
const KSDATARANGE kAnalogRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                                  KSDATAFORMAT_SPECIFIER_NONE};
const KSDATARANGE* const kPcmRanges[] = {&kPcmRange.DataRange};
const KSDATARANGE* const kAnalogRanges[] = {&kAnalogRange};
// The range count is fixed at 1 below, so the array passed in needs at least one entry and further
// ones would be ignored.
PCPIN_DESCRIPTOR makePin(KSPIN_DATAFLOW flow, const KSDATARANGE* const* ranges = kPcmRanges) {
    PCPIN_DESCRIPTOR p{};
    // One instance per filter and one overall, which is why a second open of the same pin fails
    // with STATUS_INSUFFICIENT_RESOURCES.
    p.MaxGlobalInstanceCount = p.MaxFilterInstanceCount = 1;
    p.KsPinDescriptor.DataFlow = flow;
    p.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    p.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    p.KsPinDescriptor.DataRangesCount = 1;
    p.KsPinDescriptor.DataRanges = ranges;
    return p;
}
// Capture, render, and an analog bridge pin.
const PCPIN_DESCRIPTOR kWavePins[] = {makePin(KSPIN_DATAFLOW_OUT), makePin(KSPIN_DATAFLOW_IN),
                                      makePin(KSPIN_DATAFLOW_IN, kAnalogRanges)};
// Pin numbers used by the tests follow the order of kWavePins: 0 is capture, 1 is render and 2 is
// the analog bridge.
const PCFILTER_DESCRIPTOR kWaveFilter = {0, &kFilterAutomation, sizeof(PCPIN_DESCRIPTOR), 3, kWavePins, 0, 0, nullptr,
                                         0, nullptr, 4, kWaveCategories};

// The wave miniport's own intersection, when switched on: PCM ranges with at least 24 bits
// give a 104-byte extensible format at 48 kHz; anything else is left to the port.
bool gMiniportIntersects = false;
// Counts calls even while the switch above is off, so a test can tell that the port asked the
// miniport before it used its own intersection.
int gMiniportIntersections = 0;
NTSTATUS miniportIntersection(const KSDATARANGE* client, const KSDATARANGE* own, ULONG outLen, PVOID out,
                              ULONG* len) {
    ++gMiniportIntersections;
    // "Not implemented" hands the decision to the port. Both specifiers are checked here because
    // the cast below is valid just for wave ranges.
    if (!gMiniportIntersects || client->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX ||
        own->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
        return STATUS_NOT_IMPLEMENTED;
    // Unlike "not implemented", "no match" rejects this client range and the port goes on to the
    // next one. A range topping out at 16 bits ends here; one reaching 32 passes.
    if (reinterpret_cast<const KSDATARANGE_AUDIO*>(client)->MaximumBitsPerSample < 24) return STATUS_NO_MATCH;
    *len = sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);
    // The length is already set, so an empty buffer works as a size query. A buffer of 100 bytes
    // falls to the next check, as 104 are needed.
    if (outLen == 0) return STATUS_BUFFER_OVERFLOW;
    if (outLen < *len) return STATUS_BUFFER_TOO_SMALL;
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
    // Copying the pin's own range brings its type GUIDs along, but also its size of 88, which the
    // next line replaces with 104.
    f.DataFormat = *own;
    f.DataFormat.FormatSize = *len;
    // Two channels of 3 bytes make a block of 6, and 48000 x 6 = 288000 bytes per second. The
    // final 22 is the size of the extension: 64 + 18 + 22 = 104.
    f.WaveFormatExt.Format = {WAVE_FORMAT_EXTENSIBLE, 2, 48000, 48000 * 6, 6, 24, 22};
    std::memcpy(out, &f, sizeof f);
    return STATUS_SUCCESS;
}
const GUID kMidiCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE};
// Borrows the wave pin table but counts just the first two entries, so this filter has a capture
// and a render pin and no analog bridge. It has no automation table and so no properties of its
// own.
const PCFILTER_DESCRIPTOR kMidiFilter = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), 2, kWavePins, 0, 0, nullptr,
                                         0, nullptr, 2, kMidiCategories};

// The adapter: the streams' positions advance 480 bytes every 10 ms and the port is notified.
struct Adapter {
    // Stored by the miniport's Init without adding a reference, so it is usable just as long as
    // the port lives. The same goes for midiPort.
    IPortWaveCyclic* wavePort = nullptr;
    // Holds the reference from creating the group; the miniport's destructor gives it back. The
    // MIDI group follows the same rule.
    IServiceGroup* waveGroup = nullptr;
    IPortMidi* midiPort = nullptr;
    IServiceGroup* midiGroup = nullptr;
    // Grows by 480 per tick while running and is not wrapped here; GetPosition reduces it to an
    // offset in the buffer. Wave streams share this one position and the running flag.
    ULONG position = 0;
    bool running = false;
    std::vector<uint8_t> midiIn;
    KTIMER timer;
    KDPC dpc;
};
// Null outside an AdapterFixture, which is why the miniport destructors test it before they
// release their groups.
Adapter* gAdapter = nullptr;

// Inherits from two interfaces, the stream and its DMA channel, and both faces share the single
// reference count in Com.
struct WaveStream final : Com<IMiniportWaveCyclicStream>, IDmaChannel {
    // Holds ten steps of 480 bytes, so the position comes back to 0 after 100 ms.
    uint8_t buffer[4800] = {};
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        // The DMA interface is a second base at a different address, so the pointer must be
        // converted to that base before it goes out as PVOID.
        if (iid == IID_IDmaChannel) {
            AddRef();
            *out = static_cast<IDmaChannel*>(this);
            return STATUS_SUCCESS;
        }
        AddRef();
        *out = static_cast<IMiniportWaveCyclicStream*>(this);
        return STATUS_SUCCESS;
    }
    // Both base interfaces declare these methods. Overriding them here sends calls through either
    // face to the one count; without that the DMA face would have no implementation.
    ULONG XH_COMCALL AddRef() override { return Com::AddRef(); }
    ULONG XH_COMCALL Release() override { return Com::Release(); }
    NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT*) override { return STATUS_SUCCESS; }
    // Reports 480 bytes per notification, the same step that the timer DPC adds, and accepts the
    // requested interval unchanged.
    ULONG XH_COMCALL SetNotificationFreq(ULONG i, ULONG* f) override {
        *f = 480;
        return i;
    }
    NTSTATUS XH_COMCALL SetState(KSSTATE s) override {
        // Any state other than KSSTATE_RUN, pause included, stops the position from advancing.
        gAdapter->running = s == KSSTATE_RUN;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL GetPosition(ULONG* p) override {
        *p = gAdapter->position % sizeof buffer;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL NormalizePhysicalPosition(LONGLONG*) override { return STATUS_SUCCESS; }
    void XH_COMCALL Silence(PVOID b, ULONG n) override { std::memset(b, 0, n); }
    // The buffer is part of the object, so there is nothing to allocate or free, and the size
    // queries below all report its fixed length.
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
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        // Returns without adding a reference or writing the out pointer. Any other interface id is
        // answered with the miniport itself.
        if (iid == IID_IPowerNotify) return STATUS_NOT_IMPLEMENTED;  // not one of its faces
        AddRef();
        *out = this;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL GetDescription(const PCFILTER_DESCRIPTOR** d) override {
        *d = &kWaveFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL DataRangeIntersection(ULONG, const KSDATARANGE* client, const KSDATARANGE* own, ULONG outLen,
                                              PVOID out, ULONG* len) override {
        return miniportIntersection(client, own, outLen, out, len);
    }
    NTSTATUS XH_COMCALL Init(IUnknown*, IResourceList*, IPortWaveCyclic* port) override {
        // The DPC notifies through this pointer, and Init runs during device start, before the
        // timer is set.
        gAdapter->wavePort = port;
        return PcNewServiceGroup(&gAdapter->waveGroup, nullptr);
    }
    NTSTATUS XH_COMCALL NewStream(IMiniportWaveCyclicStream** s, IUnknown*, POOL_TYPE, ULONG, bool,
                                  const KSDATAFORMAT*, IDmaChannel** dma, IServiceGroup** g) override {
        // The new object's first reference goes out through s. The query below adds a second for
        // the DMA pointer, so the stream lives until both have been released.
        auto* w = new WaveStream();
        *s = w;
        w->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID*>(dma));
        // The caller gets a reference of its own, so releasing the stream's group does not take
        // away the one the adapter keeps.
        gAdapter->waveGroup->AddRef();
        *g = gAdapter->waveGroup;
        return STATUS_SUCCESS;
    }
    // Runs during the unplug, while gAdapter is still set. Clearing the pointer afterwards keeps
    // the adapter from holding a released group.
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
    // The data is dropped, but the full length is reported as written.
    NTSTATUS XH_COMCALL Write(const void*, ULONG n, ULONG* w) override {
        *w = n;
        return STATUS_SUCCESS;
    }
};

struct MidiMiniport final : Com<IMiniportMidi>, IPowerNotify {
    // Each face needs its own cast, because the IPowerNotify part lies at a different address from
    // the IMiniportMidi part. Ids other than IID_IPowerNotify get the miniport face.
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
        // Leaves the choice of format to the port for all pins of the MIDI filter.
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS XH_COMCALL Init(IUnknown*, IResourceList* res, IPortMidi* port, IServiceGroup** g) override {
        // Comes before the first use of gAdapter, so a test can have Init refused on a machine
        // that has no adapter at all.
        if (!res) return STATUS_DEVICE_CONFIGURATION_ERROR;
        gAdapter->midiPort = port;
        PcNewServiceGroup(&gAdapter->midiGroup, nullptr);
        // The group now has two references: the one from its creation stays with the adapter and
        // this one goes to the caller through g.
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
        // Just capture streams get the group, since the DPC notifies it when input is waiting. For
        // render it stays null.
        if (capture) {
            gAdapter->midiGroup->AddRef();
            *g = gAdapter->midiGroup;
        }
        return STATUS_SUCCESS;
    }
    void XH_COMCALL PowerChangeNotify(POWER_STATE) override {}
    ~MidiMiniport() override {
        // In the refused-Init test this runs with gAdapter null, so the check is needed there.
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
        // Counts each power change and keeps the last state, so the tests can check both how many
        // arrived and where the device ended up.
        ++gPowerChanges;
        gLastPower = s.DeviceState;
    }
    NTSTATUS XH_COMCALL QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL QueryDeviceCapabilities(DEVICE_CAPABILITIES*) override { return STATUS_SUCCESS; }
};

// Creates a port, binds the miniport to it and registers the pair under the given name, stopping
// at the first failure. It takes over the caller's reference to the miniport.
NTSTATUS installPort(DEVICE_OBJECT* dev, IRP* irp, IResourceList* res, REFCLSID cls, IUnknown* miniport,
                     const WCHAR* name) {
    IPort* port = nullptr;
    NTSTATUS st = PcNewPort(&port, cls);
    if (NT_SUCCESS(st)) st = port->Init(dev, irp, miniport, nullptr, res);
    if (NT_SUCCESS(st)) st = PcRegisterSubdevice(dev, name, port);
    // Dropped on success and failure alike. After a successful install the two objects live on
    // through the references that the port and the registration hold.
    miniport->Release();
    port->Release();
    return st;
}

NTSTATUS startAdapterDevice(DEVICE_OBJECT* dev, IRP* irp, IResourceList* res) {
    NTSTATUS st = installPort(dev, irp, res, CLSID_PortWaveCyclic, static_cast<IMiniportWaveCyclic*>(new WaveMiniport()),
                              u"Wave");
    // The MIDI port is installed just when the wave port succeeded, so the first error is the one
    // returned.
    if (NT_SUCCESS(st))
        st = installPort(dev, irp, res, CLSID_PortMidi, static_cast<IMiniportMidi*>(new MidiMiniport()), u"MIDI0");
    auto* pm = new PowerMgmt();
    PcRegisterAdapterPowerManagement(pm, dev);
    // The registration keeps a reference of its own, so the local one can go.
    pm->Release();
    // The "engine": every 10 ms the streams move on and both ports are notified.
    KeInitializeDpc(
        &gAdapter->dpc,
        [](KDPC*, PVOID, PVOID, PVOID) {
            // The running flag is set by a stream, and a stream exists only after the wave port
            // and group were stored, so both pointers are valid here.
            if (gAdapter->running) {
                gAdapter->position += 480;
                gAdapter->wavePort->Notify(gAdapter->waveGroup);
            }
            // Does not depend on the running flag, so MIDI input is announced as long as bytes are
            // waiting, tick after tick.
            if (!gAdapter->midiIn.empty()) gAdapter->midiPort->Notify(gAdapter->midiGroup);
        },
        nullptr);
    KeInitializeTimer(&gAdapter->timer);
    // First due after 10 ms and then repeating every 10 ms until the fixture cancels it.
    KeSetTimerEx(&gAdapter->timer, relativeMs(10), 10, &gAdapter->dpc);
    return st;
}

NTSTATUS addAdapterDevice(DRIVER_OBJECT* d, DEVICE_OBJECT* pdo) {
    // Allows up to 4 subdevices, of which two are used. The extension size must start from the
    // port class's own share; the extra 16 bytes are on top of that.
    return PcAddAdapterDevice(d, pdo, startAdapterDevice, 4, PORT_CLASS_DEVICE_EXTENSION_SIZE + 16);
}

NTSTATUS adapterEntry(DRIVER_OBJECT* d, UNICODE_STRING* path) { return PcInitializeAdapterDriver(d, path, addAdapterDevice); }

// A wave miniport whose Init fails.
struct RefusingWaveMiniport final : Com<IMiniportWaveCyclic> {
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
    NTSTATUS XH_COMCALL Init(IUnknown*, IResourceList*, IPortWaveCyclic*) override {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    NTSTATUS XH_COMCALL NewStream(IMiniportWaveCyclicStream**, IUnknown*, POOL_TYPE, ULONG, bool, const KSDATAFORMAT*,
                                  IDmaChannel**, IServiceGroup**) override {
        return STATUS_NOT_IMPLEMENTED;
    }
};

struct AdapterFixture : TestMachine {
    AdapterFixture() {
        // Has to precede the plug, which starts the device and so runs the Init methods that write
        // through this pointer.
        gAdapter = &adapter;
        gPowerChanges = 0;
        gMiniportIntersects = false;
        gMiniportIntersections = 0;
        machine.io().loadDriver(u"adapter", adapterEntry, &driver);
        EXPECT_EQ(machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
    }
    ~AdapterFixture() {
        // The order matters: stop the timer, remove a DPC it may already have queued, then unplug.
        // Otherwise a late DPC could notify a port that has been released.
        KeCancelTimer(&adapter.timer);
        KeRemoveQueueDpc(&adapter.dpc);
        // Done here rather than left to the machine's own teardown, because the device and adapter
        // members are destroyed before the TestMachine base.
        machine.usb().unplug(port);
        // Cleared last, since the miniport destructors that run during the unplug still use it to
        // release their groups.
        gAdapter = nullptr;
    }
    Adapter adapter;
    FakeUsbDevice device;
    DRIVER_OBJECT* driver = nullptr;
    Port* port = nullptr;
    AudioStack stack;
};

TEST(PortCls, APortGivesBackAMiniportWhoseInitFails) {
    TestMachine tm;
    auto* wave = new RefusingWaveMiniport();
    auto* midi = new MidiMiniport();  // refuses an Init without resources
    struct Case {
        const char* name;
        const CLSID& port;
        IUnknown* miniport;
        // A reference to the object's live count, so the loop sees the value change without
        // calling AddRef or Release.
        const LONG& refs;
    } cases[] = {
        {"wave", CLSID_PortWaveCyclic, static_cast<IMiniportWaveCyclic*>(wave), wave->refs},
        {"midi", CLSID_PortMidi, static_cast<IMiniportMidi*>(midi), midi->refs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPort* port = nullptr;
        ASSERT_EQ(PcNewPort(&port, c.port), STATUS_SUCCESS);
        // The null resource list is what makes the MIDI miniport refuse; the wave one fails
        // regardless.
        EXPECT_EQ(port->Init(nullptr, nullptr, c.miniport, nullptr, nullptr), STATUS_DEVICE_CONFIGURATION_ERROR);
        // The port must drop its reference as soon as Init fails, not when it is itself released.
        // The check after port->Release() catches a second drop.
        EXPECT_EQ(c.refs, 1);  // the test's own reference only
        port->Release();
        EXPECT_EQ(c.refs, 1);
    }
    wave->Release();
    midi->Release();
}

TEST(PortCls, SubdevicesAppearAsFiltersWithProperties) {
    AdapterFixture f;
    // KSCATEGORY_TOPOLOGY is listed by the wave filter alone, so one result is expected, while
    // KSCATEGORY_AUDIO finds both filters.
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
    // The timer fires every 10 ms, so 100 ms bring ten ticks and ten notifications.
    f.machine.runFor(100);
    EXPECT_EQ(f.stack.notifications(render), 10u);
    ULONG pos = 0;
    f.stack.position(render, &pos);
    // Ten ticks of 480 bytes make 4800, exactly one buffer, so the position has wrapped to 0.
    EXPECT_EQ(pos, 4800u % 4800u);
    f.stack.setState(render, KSSTATE_STOP);
    f.stack.close(render);

    // MIDI capture: bytes the miniport reads arrive at the pin.
    auto midi = f.stack.filters(KSCATEGORY_CAPTURE);
    FILE_OBJECT* mf = nullptr;
    // The wave filter is in the capture category too and comes first in the list, so the MIDI
    // filter is at index 1.
    ASSERT_EQ(f.stack.openFilter(midi[1], &mf), STATUS_SUCCESS);
    FILE_OBJECT* cap = nullptr;
    ASSERT_EQ(f.stack.openPin(mf, 0, nullptr, &cap), STATUS_SUCCESS);
    f.stack.setState(cap, KSSTATE_RUN);
    f.adapter.midiIn = {0x90, 0x3C, 0x40};
    // One timer period: the next tick finds the bytes, notifies the MIDI group, and the port reads
    // them from the miniport.
    f.machine.runFor(10);
    EXPECT_EQ(f.stack.captured(cap), (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
    f.stack.close(cap);
    f.stack.close(mf);
    f.stack.close(filter);
}

struct IntersectionFixture : AdapterFixture {
    IntersectionFixture() { EXPECT_EQ(stack.openFilter(stack.filters(KSCATEGORY_TOPOLOGY)[0], &filter), STATUS_SUCCESS); }
    // Runs before the base destructor unplugs the device, so the filter is closed while its device
    // is still there.
    ~IntersectionFixture() { stack.close(filter); }
    NTSTATUS intersect(ULONG pin, std::vector<const KSDATARANGE*> ranges, ULONG outLen) {
        // The filler and the odd length make outputs that the call leaves untouched easy to tell
        // from real results.
        out.fill(0xCD);
        returned = 0xDEAD;
        // Passes the length that the test asked for and not the real size of the array, so it must
        // not exceed 256.
        return stack.intersect(filter, pin, ranges, out.data(), outLen, &returned);
    }
    template <typename T>
    T result() const {
        T r;
        std::memcpy(&r, out.data(), sizeof r);
        return r;
    }
    FILE_OBJECT* filter = nullptr;
    alignas(8) std::array<uint8_t, 256> out{};
    ULONG_PTR returned = 0;
};

TEST(PortCls, PinIntersectionAsksTheMiniportFirst) {
    IntersectionFixture f;
    gMiniportIntersects = true;
    const KSDATARANGE_AUDIO wide = audioRange(8, 16, 32, 8000, 192000);
    EXPECT_EQ(f.intersect(0, {&wide.DataRange}, 0), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(f.returned, 104u);
    EXPECT_EQ(f.intersect(0, {&wide.DataRange}, 100), STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(f.intersect(0, {&wide.DataRange}, 104), STATUS_SUCCESS);
    EXPECT_EQ(f.returned, 104u);
    auto x = f.result<KSDATAFORMAT_WAVEFORMATEXTENSIBLE>();
    EXPECT_EQ(x.WaveFormatExt.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(x.WaveFormatExt.Format.nSamplesPerSec, 48000u);

    // The miniport's no-match moves on to the client's next range.
    gMiniportIntersections = 0;
    const KSDATARANGE_AUDIO narrow = audioRange(2, 16, 16, 48000, 48000);
    // The narrow range lies within the pin's own, so the port alone could have answered it with 88
    // bytes. Two calls and a length of 104 show that the miniport's "no match" was final for that
    // range.
    ASSERT_EQ(f.intersect(0, {&narrow.DataRange, &wide.DataRange}, 104), STATUS_SUCCESS);
    EXPECT_EQ(gMiniportIntersections, 2);
    EXPECT_EQ(f.returned, 104u);
}

// The port's own intersection takes the top of each overlap; the hand-worked values are in the
// comments (block align = channels x bytes, average = rate x block align).
TEST(PortCls, PinIntersectionFallsBackToThePortsOwn) {
    // The expected format fields are read just for successful cases, so the refused ones carry
    // zeros.
    struct Case {
        KSDATARANGE_AUDIO client;
        NTSTATUS status;
        USHORT channels, bits;
        ULONG rate, avg;
        USHORT align;
    };
    const Case cases[] = {
        // own 2 ch, 16-24 bits, 32-384 kHz: 2 ch, 24 bits, 96000 Hz, 2 x 3 = 6, 96000 x 6 = 576000
        {audioRange(8, 16, 32, 44100, 96000), STATUS_SUCCESS, 2, 24, 96000, 576000, 6},
        // 1 ch, 16 bits, 48000 Hz, 1 x 2 = 2, 48000 x 2 = 96000
        {audioRange(1, 8, 16, 8000, 48000), STATUS_SUCCESS, 1, 16, 48000, 96000, 2},
        {audioRange(2, 32, 32, 48000, 48000), STATUS_NO_MATCH, 0, 0, 0, 0, 0},   // bits do not overlap
        {audioRange(2, 16, 24, 8000, 22050), STATUS_NO_MATCH, 0, 0, 0, 0, 0},    // rates do not overlap
        {audioRange(0, 16, 24, 48000, 48000), STATUS_NO_MATCH, 0, 0, 0, 0, 0},   // no channels
    };
    IntersectionFixture f;
    for (const Case& c : cases) {
        // Packs bits and rate into one number to name the case: 32 bits and 96000 Hz give
        // 32096000.
        SCOPED_TRACE(c.client.MaximumBitsPerSample * 1000000 + c.client.MaximumSampleFrequency);
        ASSERT_EQ(f.intersect(1, {&c.client.DataRange}, 256), c.status);
        if (c.status != STATUS_SUCCESS) continue;
        // A 64-byte header plus the 18-byte wave format is 82, padded to a multiple of 8.
        EXPECT_EQ(f.returned, 88u);
        auto w = f.result<KSDATAFORMAT_WAVEFORMATEX>();
        EXPECT_EQ(w.DataFormat.FormatSize, 88u);
        EXPECT_EQ(w.DataFormat.SampleSize, c.align);
        EXPECT_TRUE(w.DataFormat.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
        EXPECT_EQ(w.WaveFormatEx.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(w.WaveFormatEx.nChannels, c.channels);
        EXPECT_EQ(w.WaveFormatEx.wBitsPerSample, c.bits);
        EXPECT_EQ(w.WaveFormatEx.nSamplesPerSec, c.rate);
        EXPECT_EQ(w.WaveFormatEx.nBlockAlign, c.align);
        EXPECT_EQ(w.WaveFormatEx.nAvgBytesPerSec, c.avg);
        EXPECT_EQ(w.WaveFormatEx.cbSize, 0);
    }
    EXPECT_EQ(gMiniportIntersections, 5);  // asked first every time, answered "not implemented"

    const KSDATARANGE_AUDIO ok = audioRange(2, 16, 24, 48000, 48000);
    EXPECT_EQ(f.intersect(1, {&ok.DataRange}, 0), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(f.returned, 88u);
    // One byte short of the 88 needed, which checks the boundary itself.
    EXPECT_EQ(f.intersect(1, {&ok.DataRange}, 87), STATUS_BUFFER_TOO_SMALL);

    // A foreign range never reaches the miniport; a wildcard meets the analog pin's own range.
    gMiniportIntersections = 0;
    KSDATARANGE music = kAnalogRange;
    music.MajorFormat = KSDATAFORMAT_TYPE_MUSIC;
    // Pin 2 takes analog audio, so the differing major format is ruled out by the port before the
    // miniport is asked.
    EXPECT_EQ(f.intersect(2, {&music}, 256), STATUS_NO_MATCH);
    EXPECT_EQ(gMiniportIntersections, 0);
    KSDATARANGE any{sizeof any, 0, 0, 0, KSDATAFORMAT_WILDCARD, KSDATAFORMAT_WILDCARD, KSDATAFORMAT_WILDCARD};
    ASSERT_EQ(f.intersect(2, {&any}, 256), STATUS_SUCCESS);
    // The pin's own range has no format block behind it, so the result is the 64-byte header
    // alone.
    EXPECT_EQ(f.returned, 64u);
    auto k = f.result<KSDATAFORMAT>();
    EXPECT_EQ(k.FormatSize, 64u);
    EXPECT_TRUE(k.SubFormat == KSDATAFORMAT_SUBTYPE_ANALOG);
}

TEST(PortCls, PinIntersectionRefusesMalformedRequests) {
    IntersectionFixture f;
    const KSDATARANGE_AUDIO r = audioRange(2, 16, 24, 48000, 48000);
    // KSP_PIN (32) + list header (8) + one range (88).
    struct alignas(8) Request {
        // The initial values describe a valid get on pin 0 with one range, and each case then
        // spoils one thing.
        KSP_PIN pin{{KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, KSPROPERTY_TYPE_GET}, 0, 0};
        KSMULTIPLE_ITEM list{8 + 88, 1};
        KSDATARANGE_AUDIO range;
    };
    // Guards the layout that the lengths below depend on: padding between the members would shift
    // the range away from where the parser expects it.
    static_assert(sizeof(Request) == 128);
    struct Case {
        const char* what;
        void (*edit)(Request&);
        ULONG inLen;
        NTSTATUS status;
    };
    // After the 32-byte pin header, 96 of the 128 bytes remain for the list. A list size of 104
    // runs past the input, 4 is below the 8-byte list header, and a range size of 8 is below the
    // 64-byte range header. The huge range size checks that the walk is bounded by the list.
    const Case cases[] = {
        {"no list", [](Request&) {}, 32, STATUS_BUFFER_TOO_SMALL},
        {"pin out of range", [](Request& q) { q.pin.PinId = 3; }, 128, STATUS_INVALID_PARAMETER},
        {"list longer than the input", [](Request& q) { q.list.Size = 8 + 88 + 8; }, 128, STATUS_INVALID_BUFFER_SIZE},
        {"list shorter than its header", [](Request& q) { q.list.Size = 4; }, 128, STATUS_INVALID_BUFFER_SIZE},
        {"more ranges than given", [](Request& q) { q.list.Count = 2; }, 128, STATUS_INVALID_BUFFER_SIZE},
        {"range past the list", [](Request& q) { q.range.DataRange.FormatSize = 0x7FFFFFF0; }, 128,
         STATUS_INVALID_BUFFER_SIZE},
        {"range shorter than its header", [](Request& q) { q.range.DataRange.FormatSize = 8; }, 128,
         STATUS_INVALID_BUFFER_SIZE},
        {"set verb", [](Request& q) { q.pin.Property.Flags = KSPROPERTY_TYPE_SET; }, 128,
         STATUS_INVALID_DEVICE_REQUEST},
        {"well formed", [](Request&) {}, 128, STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so an edit does not carry over into the next one.
        Request q;
        q.range = r;
        c.edit(q);
        ULONG_PTR got = 0;
        EXPECT_EQ(f.machine.io().deviceControl(f.filter, IOCTL_KS_PROPERTY, &q, c.inLen, f.out.data(), 256,
                                               KernelMode, false, &got),
                  c.status);
    }
    // A user-mode caller's junk pointers fail the request; nothing behind them is read.
    Request q;
    q.range = r;
    ULONG_PTR got = 0;
    auto* junk = reinterpret_cast<void*>(uintptr_t(0x10));
    // Bad input pointer first, then a bad output pointer, then the same request with good ones.
    // The last call succeeds from user mode too, so the two failures come from the pointers.
    EXPECT_EQ(f.machine.io().deviceControl(f.filter, IOCTL_KS_PROPERTY, junk, 128, f.out.data(), 256, UserMode, false,
                                           &got),
              STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(f.machine.io().deviceControl(f.filter, IOCTL_KS_PROPERTY, &q, 128, junk, 256, UserMode, false, &got),
              STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(f.machine.io().deviceControl(f.filter, IOCTL_KS_PROPERTY, &q, 128, f.out.data(), 256, UserMode, false,
                                           &got),
              STATUS_SUCCESS);
    // A read-only value buffer: a get would write it and fails; a set only reads it (this one is
    // then refused for its verb).
    test::TestPages pages(1, test::TestPages::Access::ReadOnly);
    EXPECT_EQ(f.machine.io().deviceControl(f.filter, IOCTL_KS_PROPERTY, &q, 128, pages.page(0), 256, UserMode, false,
                                           &got),
              STATUS_ACCESS_VIOLATION);
    q.pin.Property.Flags = KSPROPERTY_TYPE_SET;
    // The answer is the refused verb and not an access violation, which shows that for a set the
    // buffer was checked for reading alone.
    EXPECT_EQ(f.machine.io().deviceControl(f.filter, IOCTL_KS_PROPERTY, &q, 128, pages.page(0), 256, UserMode, false,
                                           &got),
              STATUS_INVALID_DEVICE_REQUEST);
}

TEST(PortCls, UnregisterRemovesTheFilterAndPowerReachesTheAdapter) {
    AdapterFixture f;
    IUnregisterSubdevice* u = nullptr;
    // The unregister interface is asked of the port itself, and the reference it returns is
    // released once the subdevice is gone.
    ASSERT_EQ(f.adapter.wavePort->QueryInterface(IID_IUnregisterSubdevice, reinterpret_cast<PVOID*>(&u)),
              STATUS_SUCCESS);
    DEVICE_OBJECT* fdo = IoGetAttachedDevice(f.machine.usb().physicalDevice(f.port));
    EXPECT_EQ(u->UnregisterSubdevice(fdo, f.adapter.wavePort), STATUS_SUCCESS);
    u->Release();
    // The wave filter was the sole member of this category, so the list is now empty.
    EXPECT_TRUE(f.stack.filters(KSCATEGORY_TOPOLOGY).empty());
    FILE_OBJECT* filter = nullptr;
    EXPECT_EQ(f.stack.openFilter(u"\\??\\nothing", &filter), STATUS_OBJECT_NAME_NOT_FOUND);

    POWER_STATE d3{};
    d3.DeviceState = PowerDeviceD3;
    // Sent to the physical device object; the adapter's power object must be told once, with the
    // new state.
    EXPECT_EQ(f.machine.io().sendPower(f.machine.usb().physicalDevice(f.port), IRP_MN_SET_POWER, DevicePowerState, d3),
              STATUS_SUCCESS);
    EXPECT_EQ(gPowerChanges, 1);
    EXPECT_EQ(gLastPower, PowerDeviceD3);
}

// A filter opened on a device in D3 brings the device back to D0 first; one in D0 is left as it is.
TEST(PortCls, OpeningAFilterWakesASleepingDevice) {
    AdapterFixture f;
    DEVICE_OBJECT* pdo = f.machine.usb().physicalDevice(f.port);
    // Taken while the device is awake, so the openings below use the same name.
    const auto filters = f.stack.filters(KSCATEGORY_TOPOLOGY);
    ASSERT_FALSE(filters.empty());
    FILE_OBJECT* filter = nullptr;
    ASSERT_EQ(f.stack.openFilter(filters[0], &filter), STATUS_SUCCESS);
    f.stack.close(filter);
    // Opening and closing in D0 must not cause a power change, which also gives the later count a
    // known start of 0.
    EXPECT_EQ(gPowerChanges, 0);

    POWER_STATE d3{};
    d3.DeviceState = PowerDeviceD3;
    ASSERT_EQ(f.machine.io().sendPower(pdo, IRP_MN_SET_POWER, DevicePowerState, d3), STATUS_SUCCESS);
    EXPECT_EQ(IoManager::devicePowerState(pdo), PowerDeviceD3);
    ASSERT_EQ(f.stack.openFilter(filters[0], &filter), STATUS_SUCCESS);
    EXPECT_EQ(IoManager::devicePowerState(pdo), PowerDeviceD0);
    // One change for the D3 request and one for the return to D0 that the open caused.
    EXPECT_EQ(gPowerChanges, 2);
    EXPECT_EQ(gLastPower, PowerDeviceD0);
    f.stack.close(filter);
}

}  // namespace
}  // namespace xh::km
