/*
 * Implements the port class for wave and MIDI miniports, and the client that drives it.
 * PcAddAdapterDevice hangs a PcDevice on a device, the start request runs the adapter's start
 * routine, and registered subdevices can then be opened. PcDispatchIrp turns an open by name into
 * a filter and an open relative to a filter into a pin; FsContext2 marks them with 1 and 2. Data
 * moves when a miniport calls Notify: a DPC runs the service group, whose sinks call
 * PcPin::service. AudioStack sends its requests through the I/O manager and reaches open pins
 * directly.
 */
#include "xhkernel/portcls.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "xhkernel/audiostack.h"
#include "caller_memory.h"
#include "scheduler.h"

namespace xh::km {

namespace {

// Adds a COM reference count to an interface. The object starts with one reference, which belongs
// to whoever created it, and deletes itself when the last is released, so it must come from new.
// The virtual destructor lets that delete run the derived class's cleanup.
template <typename Base>
struct RefCounted : Base {
    std::atomic<LONG> refs{1};
    ULONG XH_COMCALL AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG XH_COMCALL Release() override {
        LONG n = --refs;
        if (n == 0) delete this;
        // n is a local copy because the object may be gone by now.
        return static_cast<ULONG>(n);
    }
    virtual ~RefCounted() = default;
};

// An empty list, given to the adapter's start routine because there are no hardware resources to
// report.
struct ResourceList final : RefCounted<IResourceList> {
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IResourceList) {
            AddRef();
            *out = static_cast<IResourceList*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG XH_COMCALL NumberOfEntries() override { return 0; }
};

// A sink that passes each service request on to its members. It holds a reference to every member,
// taken in AddMember and dropped in RemoveMember or the destructor. A sink added twice is stored
// and served twice, and has to be removed twice.
struct ServiceGroup final : RefCounted<IServiceGroup> {
    std::vector<IServiceSink*> members;
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IServiceSink || iid == IID_IServiceGroup) {
            AddRef();
            *out = static_cast<IServiceGroup*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    void XH_COMCALL RequestService() override {
        // The copy keeps the loop valid when a member adds or removes sinks while it is being
        // served.
        auto copy = members;
        for (IServiceSink* s : copy) s->RequestService();
    }
    NTSTATUS XH_COMCALL AddMember(IServiceSink* s) override {
        s->AddRef();
        members.push_back(s);
        return STATUS_SUCCESS;
    }
    void XH_COMCALL RemoveMember(IServiceSink* s) override {
        auto it = std::find(members.begin(), members.end(), s);
        if (it == members.end()) return;
        members.erase(it);
        s->Release();
    }
    void XH_COMCALL SupportDelayedService() override {}
    // The delay is ignored and the service runs at once, so there is never a pending request to
    // cancel.
    void XH_COMCALL RequestDelayedService(ULONGLONG) override { RequestService(); }
    void XH_COMCALL CancelDelayedService() override {}
    ~ServiceGroup() override {
        for (auto* s : members) s->Release();
    }
};

struct PcPin;

// What every port offers to the port class: its miniport and filter description.
struct PortImpl : IUnregisterSubdevice {
    DEVICE_OBJECT* device = nullptr;
    // Holds the reference that bindMiniport obtained; the PortBase destructor drops it.
    IMiniport* miniport = nullptr;
    // Null until GetDescription has filled it in; PcRegisterSubdevice refuses a port that has
    // none.
    const PCFILTER_DESCRIPTOR* description = nullptr;
    // Tells createPin which miniport interface the pointer above really is, and QueryInterface
    // which port interface to answer for.
    bool midi = false;
    // The open pins, added by createPin and removed by closePin; their number is checked against
    // the instance limits.
    std::vector<PcPin*> pins;
    KDPC notifyDpc;
    IServiceGroup* pendingGroup = nullptr;

    virtual ~PortImpl() = default;
    NTSTATUS XH_COMCALL UnregisterSubdevice(DEVICE_OBJECT* device, IUnknown* subdevice) override;
};

// A sink that forwards a service request to a pin.
struct PinSink final : RefCounted<IServiceSink> {
    // Not owned. closePin takes the sink out of its group before it deletes the pin.
    PcPin* pin;
    explicit PinSink(PcPin* p) : pin(p) {}
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IServiceSink) {
            AddRef();
            *out = static_cast<IServiceSink*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    void XH_COMCALL RequestService() override;
};

// One open stream. createPin fills wave and dma on a wave port, or midi on a MIDI port, and
// closePin gives back the references held here.
struct PcPin {
    PortImpl* port = nullptr;
    ULONG pinId = 0;
    bool capture = false;
    IMiniportWaveCyclicStream* wave = nullptr;
    IMiniportMidiStream* midi = nullptr;
    IDmaChannel* dma = nullptr;
    IServiceGroup* group = nullptr;
    PinSink* sink = nullptr;
    KSSTATE state = KSSTATE_STOP;
    // Offset in the DMA buffer up to which service has already moved bytes.
    ULONG lastPosition = 0;
    // Bytes passed since the pin was opened. It is the index given to render, and unlike
    // lastPosition it does not wrap with the buffer.
    uint64_t moved = 0;
    uint64_t notifications = 0;
    std::function<uint8_t(uint64_t)> render;
    std::vector<uint8_t> captured;

    // Moves the bytes between the last and the current position (wave) or drains the stream (MIDI).
    void service() {
        // Counts every call, including those that move no data.
        ++notifications;
        if (midi) {
            // MIDI input is read only while the pin runs; for MIDI output a service request has
            // nothing to move.
            if (!capture || state != KSSTATE_RUN) return;
            uint8_t buf[256];
            // One request may stand for many bytes, so the stream is read in pieces of up to 256
            // until it fails or has no more.
            for (;;) {
                ULONG got = 0;
                if (!NT_SUCCESS(midi->Read(buf, sizeof buf, &got)) || got == 0) break;
                captured.insert(captured.end(), buf, buf + got);
            }
            return;
        }
        if (!wave || !dma) return;
        ULONG pos = 0;
        if (!NT_SUCCESS(wave->GetPosition(&pos))) return;
        const ULONG size = dma->BufferSize();
        auto* base = static_cast<uint8_t*>(dma->SystemAddress());
        if (!size || !base) return;
        ULONG p = lastPosition;
        // Walks the ring from the old position to the new one: with a size of 8, going from 6 to 2
        // handles bytes 6, 7, 0 and 1. The position must be below size for the loop to end. Equal
        // positions move nothing, so a full lap between two calls looks like no movement.
        while (p != pos) {
            if (capture) {
                captured.push_back(base[p]);
            } else if (render) {
                // Render ahead: the byte after the play position gets the next sample byte.
                base[p] = render(moved);
            }
            // Advances even without a render source, so a source set later starts at the stream's
            // current offset and not at 0.
            ++moved;
            p = (p + 1) % size;
        }
        lastPosition = pos;
    }
};

void PinSink::RequestService() { pin->service(); }

// Joins a port interface with PortImpl. Both sides derive from IUnknown, and the overrides of
// AddRef and Release below make them share one count.
template <typename Iface>
struct PortBase : RefCounted<Iface>, PortImpl {
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IPort || iid == (midi ? IID_IPortMidi : IID_IPortWaveCyclic)) {
            this->AddRef();
            *out = static_cast<Iface*>(this);
            return STATUS_SUCCESS;
        }
        if (iid == IID_IUnregisterSubdevice) {
            // This interface is a separate base with its own address, so the cast has to name it
            // before the pointer is stored as void.
            this->AddRef();
            *out = static_cast<IUnregisterSubdevice*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG XH_COMCALL AddRef() override { return RefCounted<Iface>::AddRef(); }
    ULONG XH_COMCALL Release() override { return RefCounted<Iface>::Release(); }
    NTSTATUS XH_COMCALL GetDeviceProperty(ULONG, ULONG, PVOID, ULONG*) override { return STATUS_NOT_SUPPORTED; }
    NTSTATUS XH_COMCALL NewRegistryKey(ULONG, HANDLE*) override { return STATUS_NOT_SUPPORTED; }
    // Notify runs the group's service from a DPC, as the port class does.
    void notify(IServiceGroup* group) {
        if (!group) return;
        pendingGroup = group;
        KeInsertQueueDpc(&notifyDpc, group, nullptr);
    }
    // Init's body: takes the miniport's `iid` face, runs `init` on it and keeps it with its
    // filter description; a miniport whose Init fails is released.
    template <typename Miniport, typename InitMiniport>
    NTSTATUS bindMiniport(DEVICE_OBJECT* dev, IUnknown* mp, REFIID iid, InitMiniport init) {
        device = dev;
        Miniport* m = nullptr;
        // A successful query gives m a reference. It ends up in miniport, or is released below
        // when init fails.
        NTSTATUS st = mp->QueryInterface(iid, reinterpret_cast<PVOID*>(&m));
        if (!NT_SUCCESS(st)) return st;
        st = init(m);
        if (!NT_SUCCESS(st)) {
            m->Release();
            return st;
        }
        // Stored before the description is asked for, so that if GetDescription fails the
        // destructor still releases the miniport.
        miniport = m;
        return miniport->GetDescription(&description);
    }
    void initDpc() {
        // The group arrives as the first system argument, the routine's third parameter, where
        // notify put it when it queued the DPC.
        KeInitializeDpc(
            &notifyDpc, [](KDPC*, PVOID, PVOID g, PVOID) { static_cast<IServiceGroup*>(g)->RequestService(); }, this);
    }
    ~PortBase() override {
        // The DPC is part of this object, so it must leave the queue before the memory goes.
        KeRemoveQueueDpc(&notifyDpc);
        if (miniport) miniport->Release();
    }
};

struct WaveCyclicPort final : PortBase<IPortWaveCyclic> {
    WaveCyclicPort() { initDpc(); }
    NTSTATUS XH_COMCALL Init(DEVICE_OBJECT* dev, IRP*, IUnknown* mp, IUnknown* adapter, IResourceList* res) override {
        // The miniport gets this port in its Init, which is how it can call Notify later.
        return bindMiniport<IMiniportWaveCyclic>(dev, mp, IID_IMiniportWaveCyclic,
                                                 [&](IMiniportWaveCyclic* m) { return m->Init(adapter, res, this); });
    }
    void XH_COMCALL Notify(IServiceGroup* g) override { notify(g); }
};

struct MidiPort final : PortBase<IPortMidi> {
    ServiceGroup* registered = nullptr;
    MidiPort() {
        midi = true;
        initDpc();
    }
    NTSTATUS XH_COMCALL Init(DEVICE_OBJECT* dev, IRP*, IUnknown* mp, IUnknown* adapter, IResourceList* res) override {
        return bindMiniport<IMiniportMidi>(dev, mp, IID_IMiniportMidi, [&](IMiniportMidi* m) {
            IServiceGroup* g = nullptr;
            const NTSTATUS st = m->Init(adapter, res, this, &g);
            // The reference to the group returned by Init is dropped at once, since each pin gets
            // its group from NewStream.
            if (g) g->Release();
            return st;
        });
    }
    void XH_COMCALL Notify(IServiceGroup* g) override { notify(g); }
    void XH_COMCALL RegisterServiceGroup(IServiceGroup*) override {}
};

// Per-device port class state, kept in the first slot of the device extension.
struct PcDevice {
    PCPFNSTARTDEVICE start;
    DEVICE_OBJECT* lower;
    DEVICE_OBJECT* pdo;
    // A held reference, replaced by PcRegisterAdapterPowerManagement and released when the device
    // is removed. Null means the adapter takes no part in power changes.
    IAdapterPowerManagement* power = nullptr;
    // A registered port. port and unknown are two views of the same object, and unknown carries
    // the reference; links are the interface names to disable when it goes.
    struct Subdevice {
        std::u16string name;
        PortImpl* port;
        IUnknown* unknown;
        std::vector<std::u16string> links;
    };
    std::vector<Subdevice> subdevices;
};

// Returns the slot itself, so that PcAddAdapterDevice can fill it and device removal can clear it.
PcDevice*& pcOf(DEVICE_OBJECT* d) { return *static_cast<PcDevice**>(d->DeviceExtension); }

// Returns st and not the IRP's own field, because the IRP must not be touched once it has been
// completed.
NTSTATUS completeIrp(IRP* irp, NTSTATUS st, ULONG_PTR info = 0) {
    irp->IoStatus.Status = st;
    irp->IoStatus.Information = info;
    IoCompleteRequest(irp, 0);
    return st;
}

// The IRP comes back to the caller, who still has to complete it.
NTSTATUS forwardSync(PcDevice* pc, IRP* irp) {
    IoForwardIrpSynchronously(pc->lower, irp);
    return irp->IoStatus.Status;
}

// Gives the IRP away: the lower driver completes it, and the caller must not use it afterwards.
NTSTATUS forward(PcDevice* pc, IRP* irp) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(pc->lower, irp);
}

// Disables the interfaces first, so that no new open finds the port, then drops the reference
// taken at registration. The string lengths are in bytes, so a link of 10 characters gives 20.
void dropSubdevice(PcDevice::Subdevice& s) {
    for (auto& l : s.links) {
        UNICODE_STRING u{static_cast<USHORT>(l.size() * 2), static_cast<USHORT>(l.size() * 2), l.data()};
        IoSetDeviceInterfaceState(&u, false);
    }
    s.unknown->Release();
}

// State of an open filter. unknown holds a reference, so the port outlives its removal from the
// device for as long as the file is open.
struct FilterFile {
    PortImpl* port;
    IUnknown* unknown;
};

NTSTATUS createPin(FilterFile* filter, FILE_OBJECT* file, const KsPinCreate* req) {
    PortImpl* port = filter->port;
    if (!req || !port->description || req->PinId >= port->description->PinCount) return STATUS_INVALID_PARAMETER;
    const PCPIN_DESCRIPTOR& pd = port->description->Pins[req->PinId];
    // Instances of the pin the filter (and the system) may have at once; ULONG(-1) is no limit.
    const ULONG limit = std::min(pd.MaxFilterInstanceCount, pd.MaxGlobalInstanceCount);
    // Counts the open instances of this pin alone. With a limit of 1 and one already open, the
    // next open is refused.
    const auto open = static_cast<ULONG>(
        std::count_if(port->pins.begin(), port->pins.end(), [&](PcPin* p) { return p->pinId == req->PinId; }));
    if (open >= limit) return STATUS_INSUFFICIENT_RESOURCES;
    auto* pin = new PcPin();
    pin->port = port;
    pin->pinId = req->PinId;
    // Data flowing out of the filter goes towards the client, which makes this a capture pin.
    pin->capture = pd.KsPinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT;
    NTSTATUS st;
    if (port->midi) {
        // The cast holds because the midi flag is set by MidiPort alone, and that class binds its
        // miniport through this interface. The wave branch relies on the same rule.
        auto* m = static_cast<IMiniportMidi*>(port->miniport);
        st = m->NewStream(&pin->midi, nullptr, NonPagedPool, req->PinId, pin->capture, req->Format, &pin->group);
    } else {
        auto* m = static_cast<IMiniportWaveCyclic*>(port->miniport);
        st = m->NewStream(&pin->wave, nullptr, NonPagedPool, req->PinId, pin->capture, req->Format, &pin->dma,
                          &pin->group);
    }
    if (!NT_SUCCESS(st)) {
        delete pin;
        return st;
    }
    if (pin->group) {
        // The sink now has two references, the creator's and the group's; closePin drops both.
        pin->sink = new PinSink(pin);
        pin->group->AddMember(pin->sink);
    }
    port->pins.push_back(pin);
    file->FsContext = pin;
    file->FsContext2 = reinterpret_cast<PVOID>(uintptr_t(2));
    return STATUS_SUCCESS;
}

// The sink leaves the group first, so the group no longer serves a pin that is being taken apart.
// The stream is stopped before its release, and the DMA channel goes after the stream that used
// it.
void closePin(PcPin* pin) {
    if (pin->group) {
        pin->group->RemoveMember(pin->sink);
        pin->group->Release();
    }
    if (pin->sink) pin->sink->Release();
    if (pin->wave) {
        pin->wave->SetState(KSSTATE_STOP);
        pin->wave->Release();
    }
    if (pin->midi) {
        pin->midi->SetState(KSSTATE_STOP);
        pin->midi->Release();
    }
    if (pin->dma) pin->dma->Release();
    std::erase(pin->port->pins, pin);
    delete pin;
}

// A wildcard on either side matches anything.
bool anyOrEqual(const GUID& a, const GUID& b) { return a == KSDATAFORMAT_WILDCARD || b == KSDATAFORMAT_WILDCARD || a == b; }

bool rangesMatch(const KSDATARANGE& client, const KSDATARANGE& own) {
    return anyOrEqual(client.MajorFormat, own.MajorFormat) && anyOrEqual(client.SubFormat, own.SubFormat) &&
           anyOrEqual(client.Specifier, own.Specifier);
}

// The port's own intersection: for wave-format audio ranges the highest channel count, bit
// depth and rate both ranges allow; for ranges without a format block the pin's own range.
NTSTATUS defaultIntersection(const KSDATARANGE* client, const KSDATARANGE* own, ULONG outLen, PVOID out,
                             ULONG* resultLen) {
    const bool wave = own->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    if (wave) {
        // Both ranges must be long enough to be read as KSDATARANGE_AUDIO; a shorter one cannot
        // hold the limits used below.
        if (own->MajorFormat != KSDATAFORMAT_TYPE_AUDIO || own->FormatSize < sizeof(KSDATARANGE_AUDIO) ||
            client->FormatSize < sizeof(KSDATARANGE_AUDIO))
            return STATUS_NO_MATCH;
        const auto* c = reinterpret_cast<const KSDATARANGE_AUDIO*>(client);
        const auto* o = reinterpret_cast<const KSDATARANGE_AUDIO*>(own);
        // The upper limits take the smaller value and the lower limits the larger. A client with 2
        // channels, 8 to 24 bits and 8000 to 96000 Hz against a pin with 8 channels, 16 bits and
        // 44100 to 48000 Hz gives 2 channels, 16 bits and 48000 Hz.
        const ULONG channels = std::min(c->MaximumChannels, o->MaximumChannels);
        const ULONG bitsLow = std::max(c->MinimumBitsPerSample, o->MinimumBitsPerSample);
        const ULONG bits = std::min(c->MaximumBitsPerSample, o->MaximumBitsPerSample);
        const ULONG rateLow = std::max(c->MinimumSampleFrequency, o->MinimumSampleFrequency);
        const ULONG rate = std::min(c->MaximumSampleFrequency, o->MaximumSampleFrequency);
        // A lower limit above the upper one means the ranges do not overlap. Values over 0xFFFF
        // would not fit the 16-bit fields of the wave format.
        if (channels == 0 || channels > 0xFFFF || bits == 0 || bits > 0xFFFF || bitsLow > bits || rate == 0 ||
            rateLow > rate)
            return STATUS_NO_MATCH;
        // Sample bits are rounded up to whole bytes: 2 channels of 20 bits take 2 * 3 = 6 bytes
        // per frame.
        const ULONG blockAlign = channels * ((bits + 7) / 8);
        if (blockAlign > 0xFFFF) return STATUS_NO_MATCH;
        *resultLen = sizeof(KSDATAFORMAT_WAVEFORMATEX);
        // An output length of 0 asks for the size, which resultLen already holds; the overflow
        // status marks that answer.
        if (outLen == 0) return STATUS_BUFFER_OVERFLOW;
        if (outLen < sizeof(KSDATAFORMAT_WAVEFORMATEX) || !out) return STATUS_BUFFER_TOO_SMALL;
        KSDATAFORMAT_WAVEFORMATEX f{};
        // Takes the format GUIDs from the pin's range, then replaces the sizes, which described
        // the range and not this format.
        f.DataFormat = *own;
        f.DataFormat.FormatSize = sizeof f;
        f.DataFormat.SampleSize = blockAlign;
        f.WaveFormatEx.wFormatTag = WAVE_FORMAT_PCM;
        f.WaveFormatEx.nChannels = static_cast<USHORT>(channels);
        f.WaveFormatEx.nSamplesPerSec = rate;
        f.WaveFormatEx.nBlockAlign = static_cast<USHORT>(blockAlign);
        // For example 48000 frames of 4 bytes make 192000 bytes per second.
        f.WaveFormatEx.nAvgBytesPerSec = rate * blockAlign;
        f.WaveFormatEx.wBitsPerSample = static_cast<USHORT>(bits);
        std::memcpy(out, &f, sizeof f);
        return STATUS_SUCCESS;
    }
    // Any other specifier promises a format block that this function cannot build, so the answer
    // is left as no match.
    if (own->Specifier != KSDATAFORMAT_SPECIFIER_NONE && own->Specifier != KSDATAFORMAT_WILDCARD) return STATUS_NO_MATCH;
    *resultLen = sizeof(KSDATAFORMAT);
    if (outLen == 0) return STATUS_BUFFER_OVERFLOW;
    if (outLen < sizeof(KSDATAFORMAT) || !out) return STATUS_BUFFER_TOO_SMALL;
    KSDATAFORMAT f = *own;
    f.FormatSize = sizeof f;
    std::memcpy(out, &f, sizeof f);
    return STATUS_SUCCESS;
}

// Input: KSP_PIN, then a KSMULTIPLE_ITEM of the client's ranges. The ranges are checked
// against the input's length and copied to aligned storage before anyone reads them.
NTSTATUS pinIntersection(FilterFile* f, const uint8_t* in, ULONG inLen, PVOID out, ULONG outLen, ULONG* resultLen) {
    *resultLen = 0;
    const PCFILTER_DESCRIPTOR* d = f->port->description;
    if (inLen < sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM)) return STATUS_BUFFER_TOO_SMALL;
    KSP_PIN pin;
    std::memcpy(&pin, in, sizeof pin);
    if (!d || pin.PinId >= d->PinCount) return STATUS_INVALID_PARAMETER;
    KSMULTIPLE_ITEM list;
    std::memcpy(&list, in + sizeof pin, sizeof list);
    // Bytes after KSP_PIN. list.Size counts the list header as well as the ranges, so it must lie
    // between the header's size and this room.
    const ULONG room = inLen - static_cast<ULONG>(sizeof pin);
    if (list.Size < sizeof list || list.Size > room) return STATUS_INVALID_BUFFER_SIZE;
    const KSPIN_DESCRIPTOR& kp = d->Pins[pin.PinId].KsPinDescriptor;
    const uint8_t* p = in + sizeof pin + sizeof list;
    ULONG left = list.Size - static_cast<ULONG>(sizeof list);
    std::vector<std::vector<uint64_t>> client;
    for (ULONG i = 0; i < list.Count; ++i) {
        KSDATARANGE head;
        if (left < sizeof head) return STATUS_INVALID_BUFFER_SIZE;
        std::memcpy(&head, p, sizeof head);
        // FormatSize comes from the client. It must cover the fixed header and stay within what is
        // left before it is used to copy and to step on.
        if (head.FormatSize < sizeof head || head.FormatSize > left) return STATUS_INVALID_BUFFER_SIZE;
        // Storage in 8-byte words gives the range the alignment its structures need. A FormatSize
        // of 68 takes 9 words, 72 bytes, with zeros at the end.
        auto& range = client.emplace_back((head.FormatSize + 7) / 8, 0);
        std::memcpy(range.data(), p, head.FormatSize);
        const ULONG step = (head.FormatSize + 7) & ~7u;  // FormatSize <= left < 2^32 - 7
        // The last range may come without its padding, so a step past the end just uses up the
        // input. If Count promises more ranges, the next round fails on the header check.
        if (step >= left) {
            left = 0;
        } else {
            p += step;
            left -= step;
        }
    }
    // The client's order is its preference: the first of its ranges that gets an answer from any
    // of the pin's ranges decides the result.
    for (const auto& storage : client) {
        const auto* range = reinterpret_cast<const KSDATARANGE*>(storage.data());
        for (ULONG j = 0; j < kp.DataRangesCount; ++j) {
            const KSDATARANGE* own = kp.DataRanges[j];
            if (!own || !rangesMatch(*range, *own)) continue;
            ULONG len = 0;
            // The miniport is asked first, and the port's own rule is used only when it reports
            // that it does not implement this.
            NTSTATUS st = f->port->miniport->DataRangeIntersection(pin.PinId, range, own, outLen, out, &len);
            if (st == STATUS_NOT_IMPLEMENTED) st = defaultIntersection(range, own, outLen, out, &len);
            // Only a mismatch moves on to the next pair; any other status, success or failure,
            // ends the search.
            if (st == STATUS_NO_MATCH) continue;
            // A size query reports the size needed; a result never claims more than the buffer.
            if (NT_SUCCESS(st) || st == STATUS_BUFFER_OVERFLOW) *resultLen = outLen && len > outLen ? outLen : len;
            return st;
        }
    }
    return STATUS_NO_MATCH;
}

NTSTATUS ksProperty(FilterFile* f, IRP* irp, IO_STACK_LOCATION* s) {
    const ULONG inLen = s->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outLen = s->Parameters.DeviceIoControl.OutputBufferLength;
    auto* in = static_cast<uint8_t*>(s->Parameters.DeviceIoControl.Type3InputBuffer);
    if (inLen < sizeof(KSPROPERTY) || !in) return completeIrp(irp, STATUS_INVALID_PARAMETER);
    // A user-mode caller's buffers are raw pointers: the input is captured under a check, and
    // the value buffer must be readable before a handler takes a value from it (set) and
    // writable before one writes to it.
    std::vector<uint64_t> captured;
    if (irp->RequestorMode == UserMode) {
        // Whole 8-byte words keep the copy aligned: 25 bytes take 4 words. From here on in points
        // to the copy, so later changes to the caller's memory have no effect on the input.
        captured.resize((size_t{inLen} + 7) / 8);
        if (!detail::copyFromCaller(captured.data(), in, inLen)) return completeIrp(irp, STATUS_ACCESS_VIOLATION);
        in = reinterpret_cast<uint8_t*>(captured.data());
    }
    KSPROPERTY prop;
    std::memcpy(&prop, in, sizeof prop);
    if (irp->RequestorMode == UserMode) {
        const bool valueOk = (prop.Flags & KSPROPERTY_TYPE_SET) ? detail::callerRangeReadable(irp->UserBuffer, outLen)
                                                                : detail::callerRangeWritable(irp->UserBuffer, outLen);
        if (!valueOk) return completeIrp(irp, STATUS_ACCESS_VIOLATION);
    }
    // The port answers data intersection itself, before the automation table is searched, and
    // accepts it only as a plain get.
    if (prop.Set == KSPROPSETID_Pin && prop.Id == KSPROPERTY_PIN_DATAINTERSECTION) {
        if ((prop.Flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET)) != KSPROPERTY_TYPE_GET)
            return completeIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
        ULONG len = 0;
        NTSTATUS st = pinIntersection(f, in, inLen, irp->UserBuffer, outLen, &len);
        return completeIrp(irp, st, len);
    }
    const PCAUTOMATION_TABLE* table = f->port->description ? f->port->description->AutomationTable : nullptr;
    const PCPROPERTY_ITEM* item = nullptr;
    for (ULONG i = 0; table && i < table->PropertyCount; ++i) {
        const PCPROPERTY_ITEM& it = table->Properties[i];
        // The search runs on after a match, so the last of several equal entries is used.
        if (*it.Set == prop.Set && it.Id == prop.Id) item = &it;
    }
    if (!item) return completeIrp(irp, STATUS_NOT_FOUND);
    const ULONG verb = prop.Flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT);
    if (!(item->Flags & verb) || !item->Handler) {
        // When the item has no support handler of its own, the port answers from the item's flags,
        // telling the caller whether get and set are available.
        if (verb == KSPROPERTY_TYPE_BASICSUPPORT && outLen >= 4 && irp->UserBuffer) {
            ULONG access = item->Flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET);
            std::memcpy(irp->UserBuffer, &access, 4);
            return completeIrp(irp, STATUS_SUCCESS, 4);
        }
        return completeIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
    // Whatever follows the KSPROPERTY header is passed as instance data. With a 24-byte header, 32
    // bytes of input leave 8. The length check at the top keeps this subtraction from going below
    // zero.
    PCPROPERTY_REQUEST req{f->port->miniport, nullptr, PCFILTER_NODE, item, verb,
                           inLen - static_cast<ULONG>(sizeof(KSPROPERTY)), in + sizeof(KSPROPERTY), outLen,
                           irp->UserBuffer, irp};
    NTSTATUS st = item->Handler(&req);
    // ValueSize starts as the caller's buffer length and the handler may change it. It is reported
    // on success and for size queries; other failures report 0.
    return completeIrp(irp, st, NT_SUCCESS(st) || st == STATUS_BUFFER_OVERFLOW ? req.ValueSize : 0);
}

NTSTATUS XH_COMCALL PortImpl::UnregisterSubdevice(DEVICE_OBJECT* dev, IUnknown*) {
    KernelEntry e;
    PcDevice* pc = pcOf(dev);
    for (auto it = pc->subdevices.begin(); it != pc->subdevices.end(); ++it) {
        if (it->port != this) continue;
        // The entry is copied and erased before it is dropped, since dropSubdevice may release the
        // last reference to this port. No member is used after that.
        PcDevice::Subdevice s = *it;
        pc->subdevices.erase(it);
        dropSubdevice(s);
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_FOUND;
}

}  // namespace

// The new port has one reference, which passes to the caller. An unknown class gives a null port.
NTSTATUS PcNewPort(IPort** port, REFCLSID classId) {
    if (classId == CLSID_PortWaveCyclic) {
        *port = new WaveCyclicPort();
        return STATUS_SUCCESS;
    }
    if (classId == CLSID_PortMidi) {
        *port = new MidiPort();
        return STATUS_SUCCESS;
    }
    *port = nullptr;
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS PcNewServiceGroup(IServiceGroup** group, IUnknown*) {
    *group = new ServiceGroup();
    return STATUS_SUCCESS;
}

NTSTATUS PcInitializeAdapterDriver(DRIVER_OBJECT* driver, UNICODE_STRING*, DRIVER_ADD_DEVICE addDevice) {
    // Every major function goes to PcDispatchIrp, which refuses the ones it does not handle. A
    // driver that wants a request for itself has to replace its entry after this call.
    for (auto& f : driver->MajorFunction) f = PcDispatchIrp;
    driver->DriverExtension->AddDevice = addDevice;
    return STATUS_SUCCESS;
}

NTSTATUS PcAddAdapterDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo, PCPFNSTARTDEVICE start, ULONG,
                            ULONG extensionSize) {
    KernelEntry e;
    DEVICE_OBJECT* fdo;
    // A smaller extension size is raised to the minimum, because pcOf keeps its pointer in the
    // extension's first slot.
    NTSTATUS st = IoCreateDevice(driver, std::max(extensionSize, PORT_CLASS_DEVICE_EXTENSION_SIZE), nullptr,
                                 FILE_DEVICE_KS, FILE_AUTOGENERATED_DEVICE_NAME, false, &fdo);
    if (!NT_SUCCESS(st)) return st;
    auto* pc = new PcDevice{start, nullptr, pdo, nullptr, {}};
    pcOf(fdo) = pc;
    pc->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    // Cleared last, once the device state is stored and the device is attached to its stack.
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

NTSTATUS PcRegisterSubdevice(DEVICE_OBJECT* device, const WCHAR* name, IUnknown* unknown) {
    KernelEntry e;
    // Finds the PortImpl side of the object whichever of its interfaces was passed. The port must
    // already have had a successful Init, or its description is null and the call fails.
    auto* port = dynamic_cast<PortImpl*>(unknown);
    PcDevice* pc = pcOf(device);
    if (!port || !port->description || !name) return STATUS_INVALID_PARAMETER;
    PcDevice::Subdevice s{name, port, unknown, {}};
    UNICODE_STRING ref;
    RtlInitUnicodeString(&ref, name);
    // Registers one device interface for each category of the filter. The subdevice name becomes
    // the reference string, which is how an open finds its way back to this port.
    for (ULONG i = 0; i < port->description->CategoryCount; ++i) {
        UNICODE_STRING link{};
        NTSTATUS st = IoRegisterDeviceInterface(pc->pdo, &port->description->Categories[i], &ref, &link);
        if (!NT_SUCCESS(st)) return st;
        IoSetDeviceInterfaceState(&link, true);
        // The link is copied before its buffer is freed on the next line.
        s.links.emplace_back(view(link));
        RtlFreeUnicodeString(&link);
    }
    // This reference belongs to the list entry and is dropped by dropSubdevice.
    unknown->AddRef();
    pc->subdevices.push_back(std::move(s));
    return STATUS_SUCCESS;
}

NTSTATUS PcRegisterAdapterPowerManagement(IUnknown* unknown, PVOID device) {
    PcDevice* pc = pcOf(static_cast<DEVICE_OBJECT*>(device));
    IAdapterPowerManagement* p = nullptr;
    NTSTATUS st = unknown->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID*>(&p));
    if (!NT_SUCCESS(st)) return st;
    // The new interface is obtained before the old one is released, so registering the same object
    // again does not destroy it.
    if (pc->power) pc->power->Release();
    pc->power = p;
    return STATUS_SUCCESS;
}

// Handles all requests of a port class device. Each path either completes the IRP or passes it
// down, and none uses it afterwards.
NTSTATUS PcDispatchIrp(DEVICE_OBJECT* device, IRP* irp) {
    KernelEntry e;
    PcDevice* pc = pcOf(device);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    FILE_OBJECT* file = s->FileObject;
    switch (s->MajorFunction) {
    case IRP_MJ_PNP:
        if (s->MinorFunction == IRP_MN_START_DEVICE) {
            // The lower drivers have to start before the adapter touches its device. If they fail,
            // the start routine is not called and their status is returned.
            NTSTATUS st = forwardSync(pc, irp);
            if (NT_SUCCESS(st)) {
                auto* res = new ResourceList();
                st = pc->start(device, irp, res);
                // Drops the creator's reference; an adapter that wants to keep the list must have
                // added its own.
                res->Release();
            }
            return completeIrp(irp, st);
        }
        if (s->MinorFunction == IRP_MN_REMOVE_DEVICE) {
            while (!pc->subdevices.empty()) {
                PcDevice::Subdevice sd = pc->subdevices.back();
                // The entry leaves the list before its port is released, so code run by that
                // release finds the list consistent.
                pc->subdevices.pop_back();
                dropSubdevice(sd);
            }
            if (pc->power) pc->power->Release();
            irp->IoStatus.Status = STATUS_SUCCESS;
            // The request goes down while pc->lower is still attached. Only then is the device
            // detached, its state deleted and the device itself deleted.
            NTSTATUS st = forward(pc, irp);
            IoDetachDevice(pc->lower);
            delete pc;
            pcOf(device) = nullptr;
            IoDeleteDevice(device);
            return st;
        }
        // These two queries keep the status they came with, so that one nobody answers does not
        // look successful.
        if (s->MinorFunction != IRP_MN_QUERY_INTERFACE && s->MinorFunction != IRP_MN_QUERY_CAPABILITIES)
            irp->IoStatus.Status = STATUS_SUCCESS;
        return forward(pc, irp);
    case IRP_MJ_POWER:
        if (s->Parameters.Power.Type == DevicePowerState) {
            if (s->MinorFunction == IRP_MN_SET_POWER) {
                // The adapter hears of the change first, then each miniport that offers
                // IPowerNotify. A miniport without that interface is passed over.
                if (pc->power) pc->power->PowerChangeState(s->Parameters.Power.State);
                for (auto& sd : pc->subdevices) {
                    IPowerNotify* n = nullptr;
                    if (NT_SUCCESS(sd.port->miniport->QueryInterface(IID_IPowerNotify, reinterpret_cast<PVOID*>(&n)))) {
                        n->PowerChangeNotify(s->Parameters.Power.State);
                        n->Release();
                    }
                }
                PoSetPowerState(device, DevicePowerState, s->Parameters.Power.State);
            } else if (s->MinorFunction == IRP_MN_QUERY_POWER && pc->power) {
                // A refusal from the adapter completes the request here, and the lower drivers do
                // not see it.
                NTSTATUS st = pc->power->QueryPowerChangeState(s->Parameters.Power.State);
                if (!NT_SUCCESS(st)) return completeIrp(irp, st);
            }
        }
        irp->IoStatus.Status = STATUS_SUCCESS;
        PoStartNextPowerIrp(irp);
        return forward(pc, irp);
    case IRP_MJ_CREATE: {
        if (!file) return completeIrp(irp, STATUS_INVALID_PARAMETER);
        // An open relative to another file creates a pin, and that file must be an open filter. A
        // pin cannot be the parent of another pin.
        if (file->RelatedFileObject) {
            auto* f = static_cast<FilterFile*>(file->RelatedFileObject->FsContext);
            if (!f || file->RelatedFileObject->FsContext2 != reinterpret_cast<PVOID>(uintptr_t(1)))
                return completeIrp(irp, STATUS_INVALID_PARAMETER);
            return completeIrp(irp, createPin(f, file, static_cast<const KsPinCreate*>(irp->AssociatedIrp.SystemBuffer)));
        }
        std::u16string_view name = view(file->FileName);
        // The name arrives as a path, so "\Wave" is compared as "Wave", without regard to case.
        if (!name.empty() && name[0] == u'\\') name.remove_prefix(1);
        for (auto& sd : pc->subdevices) {
            if (!equalsNoCase(sd.name, name)) continue;
            // Opening a filter of a sleeping device brings it back to its working state.
            DEVICE_OBJECT* bottom = device;
            while (bottom->AttachedTo) bottom = bottom->AttachedTo;
            if (IoManager::devicePowerState(bottom) != PowerDeviceD0) {
                POWER_STATE d0{};
                d0.DeviceState = PowerDeviceD0;
                PoRequestPowerIrp(bottom, IRP_MN_SET_POWER, d0, nullptr, nullptr, nullptr);
            }
            // Belongs to the FilterFile and is released when the file is closed.
            sd.unknown->AddRef();
            file->FsContext = new FilterFile{sd.port, sd.unknown};
            file->FsContext2 = reinterpret_cast<PVOID>(uintptr_t(1));
            return completeIrp(irp, STATUS_SUCCESS);
        }
        return completeIrp(irp, STATUS_OBJECT_NAME_NOT_FOUND);
    }
    case IRP_MJ_CLEANUP:
        return completeIrp(irp, STATUS_SUCCESS);
    case IRP_MJ_CLOSE:
        // The mark decides how FsContext is read and freed. A file whose open failed has neither
        // mark, and nothing is freed for it.
        if (file && file->FsContext2 == reinterpret_cast<PVOID>(uintptr_t(1))) {
            auto* f = static_cast<FilterFile*>(file->FsContext);
            f->unknown->Release();
            delete f;
        } else if (file && file->FsContext2 == reinterpret_cast<PVOID>(uintptr_t(2))) {
            closePin(static_cast<PcPin*>(file->FsContext));
        }
        if (file) file->FsContext = file->FsContext2 = nullptr;
        return completeIrp(irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL:
        // Property requests are accepted on filters only; a pin gets the same refusal as an
        // unknown control code.
        if (file && file->FsContext2 == reinterpret_cast<PVOID>(uintptr_t(1)) &&
            s->Parameters.DeviceIoControl.IoControlCode == IOCTL_KS_PROPERTY)
            return ksProperty(static_cast<FilterFile*>(file->FsContext), irp, s);
        return completeIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    default:
        return completeIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

// --- the audio stack ---------------------------------------------------------------------------

namespace {
// Gives null for a null file, a filter or a closed file, which is how the functions below turn
// away anything that is not an open pin.
PcPin* pinOf(FILE_OBJECT* f) {
    return f && f->FsContext2 == reinterpret_cast<PVOID>(uintptr_t(2)) ? static_cast<PcPin*>(f->FsContext) : nullptr;
}
}  // namespace

std::vector<std::u16string> AudioStack::filters(const GUID& category) const {
    KernelEntry e;
    std::vector<std::u16string> out;
    for (auto& i : Machine::current().io().interfaces())
        if (i.interfaceClass == category && i.enabled) out.push_back(i.link);
    return out;
}

NTSTATUS AudioStack::openFilter(std::u16string_view link, FILE_OBJECT** filter) {
    KernelEntry e;
    IoManager& io = Machine::current().io();
    const IoManager::Interface* i = io.findInterface(link);
    if (!i || !i->enabled) return STATUS_OBJECT_NAME_NOT_FOUND;
    // The open goes to the physical device with the reference string as its path, which
    // PcDispatchIrp matches against the subdevice names.
    return io.createFile(i->physicalDevice, u"\\" + i->reference, nullptr, nullptr, KernelMode, false, filter);
}

void AudioStack::close(FILE_OBJECT* file) { Machine::current().io().closeFile(file, KernelMode, false); }

NTSTATUS AudioStack::property(FILE_OBJECT* filter, const GUID& set, ULONG id, ULONG verb, void* value, ULONG size,
                              ULONG_PTR* returned) {
    // The request carries no instance data. It is sent as kernel mode, so ksProperty uses the
    // buffers directly without copying or checking them.
    KSPROPERTY p{set, id, verb};
    return Machine::current().io().deviceControl(filter, IOCTL_KS_PROPERTY, &p, sizeof p, value, size, KernelMode,
                                                 false, returned);
}

NTSTATUS AudioStack::intersect(FILE_OBJECT* filter, ULONG pinId, const std::vector<const KSDATARANGE*>& ranges,
                               void* format, ULONG formatSize, ULONG_PTR* returned) {
    // Builds the input that pinIntersection reads: KSP_PIN, the list header, then the ranges, each
    // padded to 8 bytes. A range with a FormatSize of 84 takes 11 words, 88 bytes.
    std::vector<uint64_t> in((sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM)) / 8);
    for (const KSDATARANGE* r : ranges) {
        const size_t at = in.size();
        in.resize(at + (r->FormatSize + 7) / 8);
        std::memcpy(in.data() + at, r, r->FormatSize);
    }
    KSP_PIN p{{KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, KSPROPERTY_TYPE_GET}, pinId, 0};
    // The list's size covers its own header and the padded ranges but not KSP_PIN: with a 32-byte
    // KSP_PIN, 128 bytes in all give 96.
    KSMULTIPLE_ITEM list{static_cast<ULONG>(in.size() * 8 - sizeof p), static_cast<ULONG>(ranges.size())};
    std::memcpy(in.data(), &p, sizeof p);
    std::memcpy(reinterpret_cast<uint8_t*>(in.data()) + sizeof p, &list, sizeof list);
    return Machine::current().io().deviceControl(filter, IOCTL_KS_PROPERTY, in.data(), static_cast<ULONG>(in.size() * 8),
                                                 format, formatSize, KernelMode, false, returned);
}

NTSTATUS AudioStack::openPin(FILE_OBJECT* filter, ULONG pinId, const KSDATAFORMAT* format, FILE_OBJECT** pin) {
    KernelEntry e;
    // Travels as the system buffer of the create request, where PcDispatchIrp hands it to
    // createPin. It lives on this stack and is needed only during the open.
    KsPinCreate req{pinId, format};
    return Machine::current().io().createFile(filter->DeviceObject, view(filter->FileName), filter, &req, KernelMode,
                                              false, pin);
}

NTSTATUS AudioStack::setState(FILE_OBJECT* f, KSSTATE state) {
    KernelEntry e;
    PcPin* p = pinOf(f);
    if (!p) return STATUS_INVALID_PARAMETER;
    NTSTATUS st = p->wave ? p->wave->SetState(state) : p->midi->SetState(state);
    // Recorded only when the stream accepts the change, since MIDI capture in service depends on
    // it.
    if (NT_SUCCESS(st)) p->state = state;
    return st;
}

ULONG AudioStack::setNotificationInterval(FILE_OBJECT* f, ULONG ms) {
    KernelEntry e;
    PcPin* p = pinOf(f);
    ULONG framing = 0;
    // Returns what the stream reports, or 0 when the file is not a wave pin.
    return p && p->wave ? p->wave->SetNotificationFreq(ms, &framing) : 0;
}

NTSTATUS AudioStack::position(FILE_OBJECT* f, ULONG* bytes) {
    KernelEntry e;
    PcPin* p = pinOf(f);
    return p && p->wave ? p->wave->GetPosition(bytes) : STATUS_INVALID_PARAMETER;
}

IMiniportWaveCyclicStream* AudioStack::waveStream(FILE_OBJECT* f) const {
    PcPin* p = pinOf(f);
    return p ? p->wave : nullptr;
}

// The function is called from service, once per byte, with the running byte count of the pin. On a
// file that is not a pin the call has no effect.
void AudioStack::setRenderSource(FILE_OBJECT* f, std::function<uint8_t(uint64_t)> g) {
    if (PcPin* p = pinOf(f)) p->render = std::move(g);
}

const std::vector<uint8_t>& AudioStack::captured(FILE_OBJECT* f) const {
    // Gives callers something to refer to when the file is not a pin. For a real pin the returned
    // reference ends with the pin, and the data behind it grows as service runs.
    static const std::vector<uint8_t> none;
    PcPin* p = pinOf(f);
    return p ? p->captured : none;
}

uint64_t AudioStack::notifications(FILE_OBJECT* f) const {
    PcPin* p = pinOf(f);
    return p ? p->notifications : 0;
}

NTSTATUS AudioStack::write(FILE_OBJECT* f, const uint8_t* bytes, ULONG length, ULONG* taken) {
    KernelEntry e;
    PcPin* p = pinOf(f);
    // Only MIDI pins take data this way; wave output is pulled from the render source.
    return p && p->midi ? p->midi->Write(bytes, length, taken) : STATUS_INVALID_PARAMETER;
}

}  // namespace xh::km
