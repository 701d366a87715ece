// The MIDI miniport and its streams, and the creation of the MIDI ports at start.
#include "driver/midi/miniport.h"

#include <cstdio>

#include "driver/adapter/pool_object.h"

namespace xh::driver {

namespace {

// Presents the device's MIDI ports to the port class and creates them at start. CreateMidiPorts
// starts the transport, pairs the OUT and IN cables of set 0, and wraps each pair in a miniport,
// which hands out streams. A render stream writes straight into the transport's OUT ring; a
// capture stream reads from its own receive ring, which the transport fills under clientLock and
// announces through the miniport's service group. Streams hold a reference on their miniport, and
// the transport's table holds another until MidiMiniportRelease.
constexpr ULONG kStreamTag = poolTag("PcNw");

const KSDATARANGE_MUSIC kMusicRange = {
    {sizeof(KSDATARANGE_MUSIC), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI, KSDATAFORMAT_SPECIFIER_NONE},
    KSMUSIC_TECHNOLOGY_PORT,
    0,
    0,
    0xFFFF};
const KSDATARANGE kBridgeRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC,
                                  KSDATAFORMAT_SUBTYPE_MIDI_BUS, KSDATAFORMAT_SPECIFIER_NONE};
const KSDATARANGE* const kMusicRanges[] = {&kMusicRange.DataRange};
const KSDATARANGE* const kBridgeRanges[] = {&kBridgeRange};
const GUID kFilterCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER, KSCATEGORY_CAPTURE};

// A stream pin carries the music range that clients open; a bridge pin carries the MIDI bus range
// and is given an instance count of 0, so it serves just as the fixed end of a connection.
PCPIN_DESCRIPTOR pinOf(ULONG instances, KSPIN_DATAFLOW flow, KSPIN_COMMUNICATION communication, bool stream) {
    PCPIN_DESCRIPTOR p{};
    p.MaxGlobalInstanceCount = instances;
    p.MaxFilterInstanceCount = instances;
    p.MinFilterInstanceCount = 0;
    p.KsPinDescriptor.DataRangesCount = 1;
    p.KsPinDescriptor.DataRanges = stream ? kMusicRanges : kBridgeRanges;
    p.KsPinDescriptor.DataFlow = flow;
    p.KsPinDescriptor.Communication = communication;
    p.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    p.KsPinDescriptor.Name = stream ? &KSAUDFNAME_MIDI : nullptr;
    return p;
}

}  // namespace

struct MidiStream;

// One pair of cables as a port. The port object and the service group are references that Init
// takes and detach drops, so notify has to cope with both being null.
struct MidiMiniport final : IMiniportMidi, IPowerNotify {
    LONG refs = 1;
    DEVEXT* ext;
    ULONG portNumber;
    ULONG outCable;
    ULONG inCable;
    bool hasRender;
    bool hasCapture;
    IPortMidi* port = nullptr;
    IServiceGroup* group = nullptr;
    // Streams open per direction; NewStream refuses one more at kMidiStreamsPerDirection, and a
    // stream's destructor counts it back down.
    LONG openRender = 0;
    LONG openCapture = 0;
    // GetDescription hands out pointers into these three, so they live as long as the miniport
    // rather than on the stack.
    PCPIN_DESCRIPTOR pins[4] = {};
    PCCONNECTION_DESCRIPTOR connections[2] = {};
    PCFILTER_DESCRIPTOR filter = {};

    MidiMiniport(DEVEXT* e, ULONG number, ULONG out, ULONG in, bool render, bool capture)
        : ext(e), portNumber(number), outCable(out), inCable(in), hasRender(render), hasCapture(capture) {}
    ~MidiMiniport() { detach(); }

    // Drops the port and the service group (destruction, or the transport's release).
    void detach() {
        // Nulling both pointers lets the destructor call this again after the transport's release
        // without a second Release.
        if (group) group->Release();
        if (port) port->Release();
        group = nullptr;
        port = nullptr;
    }

    static MidiMiniport* create(DEVEXT* e, ULONG number, ULONG out, ULONG in, bool render, bool capture) {
        return PoolNew<MidiMiniport>(NonPagedPoolNx, kPoolTag, e, number, out, in, render, capture);
    }

    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportMidi) {
            *out = static_cast<IMiniportMidi*>(this);
        } else if (iid == IID_IPowerNotify) {
            *out = static_cast<IPowerNotify*>(this);
        } else {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefPooled(refs); }
    ULONG XH_COMCALL Release() override { return ReleasePooled(this, refs, kPoolTag); }

    // Numbers the pins as it adds them, stream pins before bridge pins, and remembers each number
    // for the connections. With both directions the pins are 0 render stream, 1 capture stream, 2
    // render bridge, 3 capture bridge, joined as 0 to 2 and 3 to 1. A capture-only port has pins 0
    // and 1, joined as 1 to 0.
    NTSTATUS XH_COMCALL GetDescription(const PCFILTER_DESCRIPTOR** description) override {
        ULONG n = 0;
        ULONG renderStream = ~0u, captureStream = ~0u, renderBridge = ~0u, captureBridge = ~0u;
        if (hasRender) {
            renderStream = n;
            pins[n++] = pinOf(kMidiStreamsPerDirection, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, true);
        }
        if (hasCapture) {
            captureStream = n;
            pins[n++] = pinOf(kMidiStreamsPerDirection, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, true);
        }
        if (hasRender) {
            renderBridge = n;
            pins[n++] = pinOf(0, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, false);
        }
        if (hasCapture) {
            captureBridge = n;
            pins[n++] = pinOf(0, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_NONE, false);
        }
        ULONG c = 0;
        if (hasRender) connections[c++] = {PCFILTER_NODE, renderStream, PCFILTER_NODE, renderBridge};
        if (hasCapture) connections[c++] = {PCFILTER_NODE, captureBridge, PCFILTER_NODE, captureStream};
        filter = PCFILTER_DESCRIPTOR{};
        filter.PinSize = sizeof(PCPIN_DESCRIPTOR);
        filter.PinCount = n;
        filter.Pins = pins;
        filter.NodeSize = sizeof(PCNODE_DESCRIPTOR);
        filter.ConnectionCount = c;
        filter.Connections = connections;
        filter.CategoryCount = static_cast<ULONG>(std::size(kFilterCategories));
        filter.Categories = kFilterCategories;
        *description = &filter;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL DataRangeIntersection(ULONG, const KSDATARANGE*, const KSDATARANGE*, ULONG, PVOID,
                                              ULONG*) override {
        // Leaves the choice of format to the port driver's default handling.
        return STATUS_NOT_IMPLEMENTED;
    }
    // The port and the miniport refer to each other from here on, a cycle that detach has to
    // break. A failure after the port is stored drops it again.
    NTSTATUS XH_COMCALL Init(IUnknown*, IResourceList* resources, IPortMidi* midiPort,
                             IServiceGroup** serviceGroup) override {
        if (serviceGroup) *serviceGroup = nullptr;
        if (!resources) return STATUS_DEVICE_CONFIGURATION_ERROR;
        midiPort->AddRef();
        port = midiPort;
        IServiceGroup* g = nullptr;
        if (!NT_SUCCESS(PcNewServiceGroup(&g, nullptr)) || !g) {
            detach();
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        group = g;
        if (serviceGroup) {
            // The caller gets a reference of its own, apart from the one kept in group.
            g->AddRef();
            *serviceGroup = g;
        }
        port->RegisterServiceGroup(g);
        return STATUS_SUCCESS;
    }
    void XH_COMCALL Service() override {}
    NTSTATUS XH_COMCALL NewStream(IMiniportMidiStream** stream, IUnknown* outer, POOL_TYPE pool, ULONG pin,
                                  bool capture, const KSDATAFORMAT* format, IServiceGroup** serviceGroup) override;
    void XH_COMCALL PowerChangeNotify(POWER_STATE) override {}

    // Bit n of the mask stands for cable n: 0x5 reports cables 0 and 2. A render-only port may
    // carry an inCable one past the last cable, so the range is checked before the shift.
    void notify(ULONG cableMask) {
        if (port && group && hasCapture && inCable < kMidiCables && (cableMask & (1u << inCable))) port->Notify(group);
    }
};

// One open pin. A capture stream owns its receive ring and is registered with the transport on the
// IN cable; a render stream has no ring and stays unregistered.
struct MidiStream final : IMiniportMidiStream {
    LONG refs = 1;
    MidiMiniport* miniport;
    ULONG pin;
    bool capture;
    ULONG cable;
    // Set once the miniport's counter includes this stream, so that destroying a half-built stream
    // does not lower it.
    bool open = false;
    ReceiveRing* ring = nullptr;
    ULONG ringSlot = 0;
    bool registered = false;

    MidiStream(MidiMiniport* m, ULONG p, bool c) : miniport(m), pin(p), capture(c) {
        // The miniport has to outlive the stream, whose destructor still changes its counters.
        miniport->AddRef();
        cable = capture ? m->inCable : m->outCable;
    }
    ~MidiStream() {
        MidiTransport* t = transport();
        // Unregistering takes clientLock, under which deliver fills the rings, so once it returns
        // the transport no longer writes to this ring and it can be freed. The miniport is
        // released last because the steps before use it.
        if (registered && t) UnregisterReceiveRing(t, cable, ringSlot, ring);
        if (ring) ExFreePoolWithTag(ring, kPoolTag);
        if (open) InterlockedDecrement(capture ? &miniport->openCapture : &miniport->openRender);
        miniport->Release();
    }
    MidiTransport* transport() const { return miniport->ext->midi; }

    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniportMidiStream) {
            AddRef();
            *out = static_cast<IMiniportMidiStream*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefPooled(refs); }
    ULONG XH_COMCALL Release() override { return ReleasePooled(this, refs, kStreamTag); }

    NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT*) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL SetState(KSSTATE state) override {
        // Packets that arrive while the pin is not running are not stored for it.
        if (capture && ring) InterlockedExchange(reinterpret_cast<volatile LONG*>(&ring->enabled), state == KSSTATE_RUN);
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL Read(PVOID buffer, ULONG length, ULONG* bytesRead) override {
        *bytesRead = 0;
        MidiTransport* t = transport();
        if (!t || MidiTransportStopped(t)) return STATUS_IO_DEVICE_ERROR;
        // A stream that got no receive slot reads as empty instead of failing.
        if (!registered || !length) return STATUS_SUCCESS;
        KIRQL old;
        // The transport pushes into the same ring at DISPATCH_LEVEL, and ReadPortData changes the
        // indexes without interlocking, so both sides take this lock.
        KeAcquireSpinLock(&t->clientLock, &old);
        *bytesRead = ReadPortData(*ring, length, static_cast<uint8_t*>(buffer));
        KeReleaseSpinLock(&t->clientLock, old);
        return STATUS_SUCCESS;
    }
    // WritePortData takes the block whole or not at all, so bytesWritten is either length or 0. A
    // 0 with STATUS_SUCCESS means the block was not taken, while a stopped transport gives an
    // error.
    NTSTATUS XH_COMCALL Write(const void* buffer, ULONG length, ULONG* bytesWritten) override {
        *bytesWritten = 0;
        MidiTransport* t = transport();
        if (!t || MidiTransportStopped(t)) return STATUS_IO_DEVICE_ERROR;
        *bytesWritten = WritePortData(t, 0, 1u << cable, length, static_cast<const uint8_t*>(buffer));
        return STATUS_SUCCESS;
    }
};

NTSTATUS MidiMiniport::NewStream(IMiniportMidiStream** stream, IUnknown*, POOL_TYPE pool, ULONG pin, bool capture,
                                 const KSDATAFORMAT*, IServiceGroup** serviceGroup) {
    *stream = nullptr;
    if (serviceGroup) *serviceGroup = nullptr;
    if ((capture ? openCapture : openRender) >= static_cast<LONG>(kMidiStreamsPerDirection))
        return STATUS_INVALID_DEVICE_REQUEST;
    auto* s = PoolNew<MidiStream>(pool, kStreamTag, this, pin, capture);
    if (!s) return STATUS_INSUFFICIENT_RESOURCES;
    if (capture) {
        // Nonpaged because deliver writes to it under a spin lock. Zeroed, it starts with enabled
        // off, so packets are stored once SetState has seen KSSTATE_RUN.
        s->ring = static_cast<ReceiveRing*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(ReceiveRing), kPoolTag));
        if (!s->ring) {
            s->Release();
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        // With all four slots of the cable taken the stream stays without a ring.
        if (MidiTransport* t = ext->midi) s->registered = RegisterReceiveRing(t, s->cable, s->ring, &s->ringSlot);
    }
    InterlockedIncrement(capture ? &openCapture : &openRender);
    s->open = true;
    *stream = s;
    // A render stream gets no group, because notify signals arrivals on capture ports.
    if (capture && serviceGroup && group) {
        group->AddRef();
        *serviceGroup = group;
    }
    return STATUS_SUCCESS;
}

IMiniportMidi* MidiMiniportInterface(MidiMiniport* miniport) { return miniport; }

void MidiMiniportPacketsArrived(MidiMiniport* miniport, ULONG cableMask) { miniport->notify(cableMask); }

void MidiMiniportRelease(MidiMiniport* miniport) {
    // The port keeps the miniport and the miniport the port: the transport's release breaks
    // that ring, so the port class's own release at removal frees both.
    miniport->detach();
    miniport->Release();
}

bool MidiMiniportDescribe(const MidiMiniport* m, MidiMiniportInfo* info) {
    if (!m) return false;
    *info = MidiMiniportInfo{m->portNumber, m->outCable, m->inCable, m->hasRender, m->hasCapture};
    return true;
}

NTSTATUS CreateMidiPorts(DEVEXT* ext, IRP* irp, IResourceList* resources) {
    MidiTransport* t = ext->midi;
    if (globals().unloading || !resources || !t) return STATUS_INVALID_PARAMETER;
    NTSTATUS st = StartTransport(ext);
    if (!NT_SUCCESS(st)) return st;
    const MidiEndpointSet& s = t->sets[0];
    MidiPortPair pairs[kMaxMidiPorts];
    // A device without set 0 gets no ports here but still starts the transport, for its bulk
    // ports.
    const ULONG count = s.present ? PairMidiPorts(s.out, s.in, pairs) : 0;
    for (ULONG number = 0; number < count; ++number) {
        const ULONG outCursor = pairs[number].outCable;
        const ULONG inCursor = pairs[number].inCable;
        const bool render = pairs[number].render;
        const bool capture = pairs[number].capture;
        IPort* port = nullptr;
        st = PcNewPort(&port, CLSID_PortMidi);
        MidiMiniport* m = NT_SUCCESS(st)
                              ? MidiMiniport::create(ext, number, outCursor, inCursor, render, capture)
                              : nullptr;
        if (NT_SUCCESS(st) && !m) st = STATUS_INSUFFICIENT_RESOURCES;
        if (NT_SUCCESS(st)) {
            // The table is indexed by IN cable; a render-only port past the last IN cable takes
            // the first free entry instead of running off the table.
            ULONG index = inCursor;
            if (index >= kMidiCables) {
                index = 0;
                while (index < kMidiCables && t->miniports[index]) ++index;
            }
            if (index < kMidiCables) {
                // Render-only ports share the index one past the last IN cable, so a later one
                // displaces the earlier: with 3 OUT and 1 IN cables, all MIDI, ports 1 and 2 both
                // land on index 1. The displaced miniport loses its port reference, which it would
                // use for capture notifications alone.
                if (t->miniports[index]) MidiMiniportRelease(t->miniports[index]);
                m->AddRef();
                t->miniports[index] = m;
            }
            st = port->Init(ext->functionalDevice, irp, static_cast<IMiniportMidi*>(m), nullptr, resources);
        }
        if (NT_SUCCESS(st)) {
            char text[8];
            std::snprintf(text, sizeof text, "MIDI%x", static_cast<unsigned>(number));
            char16_t name[8] = {};
            for (size_t i = 0; text[i] && i + 1 < std::size(name); ++i) name[i] = static_cast<char16_t>(text[i]);
            st = PcRegisterSubdevice(ext->functionalDevice, name, port);
        }
        // Both are released on success too: the port class and the table hold their own references
        // by now.
        if (m) m->Release();
        if (port) port->Release();
        if (!NT_SUCCESS(st)) {
            for (MidiMiniport*& entry : t->miniports) {
                if (entry) MidiMiniportRelease(entry);
                entry = nullptr;
            }
            return st;
        }
    }
    // KickMidiDpc does nothing while started is 0, so no transfer runs before the ports are
    // registered.
    InterlockedExchange(&t->started, 1);
    KickMidiDpc(ext);
    return STATUS_SUCCESS;
}

}  // namespace xh::driver
