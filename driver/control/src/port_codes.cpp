// Open, close, read and write of port clients, and their release when a handle closes.
// A port-client id is caller input: every code finds the entry by port and slot, checks its
// owner and that the id's cables are the entry's own, and then works with the entry's cables.
#include "driver/control/port_codes.h"

#include <cstring>

#include "driver/midi/transport.h"

namespace xh::driver {

namespace {

using namespace zkusb;

// The larger direction wins, so a port that exists in one direction only is still counted: 1 in
// and 2 out give 2.
ULONG bulkPortCount(const MidiTransport* t) { return t->bulkInPorts > t->bulkOutPorts ? t->bulkInPorts : t->bulkOutPorts; }

// The entry the id names, when it belongs to the caller and carries the id's cables.
PortClient* ownedEntry(MidiTransport* t, uint32_t id, FILE_OBJECT* caller) {
    // The port indexes the client table, so it is bounded first, both by what the transport
    // reports and by the fixed limit.
    const uint32_t port = portClientPort(id);
    if (port >= bulkPortCount(t) || port >= kBulkPortLimit) return nullptr;
    PortClient& c = t->clients[port][portClientSlot(id)];
    // An entry has no owner while its slot is free or its open is still in progress, so neither
    // state can be reached through an id. The owner is the file object, so an id passed to another
    // handle is refused.
    if (!c.owner || c.owner != caller) return nullptr;
    if (c.inCable != portClientInCable(id) || c.outCable != portClientOutCable(id)) return nullptr;
    return &c;
}

// Takes the entry out of the tables and frees what it holds. PortMutex held.
void releaseEntry(MidiTransport* t, ULONG slot, PortClient& c) {
    // The events and the ring are detached under clientLock before anything is freed. Code that
    // looks them up under that lock then finds either a live pointer or null, never freed memory.
    KIRQL old;
    KeAcquireSpinLock(&t->clientLock, &old);
    KEVENT* receive = c.receiveEvent;
    KEVENT* send = c.sendEvent;
    ReceiveRing* ring = c.ring;
    c.receiveEvent = c.sendEvent = nullptr;
    c.ring = nullptr;
    // The table slot is cleared only while it still holds this entry's ring, which also undoes the
    // reservation of an open that failed. The cable is tested first because it is used as an
    // index.
    if (c.inCable < kMidiCables && t->receiveRings[BulkSet(t)][c.inCable][slot] == ring)
        t->receiveRings[BulkSet(t)][c.inCable][slot] = nullptr;
    KeReleaseSpinLock(&t->clientLock, old);
    if (c.mdl) {
        // Pages must be unlocked before the MDL is freed. Unlocking also drops the system mapping
        // made by openPort, so mapped needs no release of its own.
        if (c.locked) MmUnlockPages(c.mdl);
        IoFreeMdl(c.mdl);
    }
    if (receive) ObDereferenceObject(receive);
    if (send) ObDereferenceObject(send);
    if (ring) ExFreePoolWithTag(ring, kPoolTag);
    // Clearing the owner makes the slot free again for openPort, so it comes after everything the
    // entry held has been let go.
    c = PortClient{};
}

// Turns a caller's handle into a referenced event, whose reference releaseEntry later drops. Zero
// means no event was wanted and counts as success with a null pointer.
NTSTATUS referenceEvent(uint64_t field, bool caller32, KPROCESSOR_MODE mode, KEVENT** event) {
    *event = nullptr;
    // Only the low half counts for a 32-bit caller: 0xFFFFFFFF00000124 becomes handle 0x124.
    const uint64_t value = caller32 ? (field & 0xFFFFFFFFu) : field;
    if (!value) return STATUS_SUCCESS;
    PVOID object = nullptr;
    const NTSTATUS st = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)),
                                                  EVENT_MODIFY_STATE, ExEventObjectType, mode, &object, nullptr);
    if (NT_SUCCESS(st)) *event = static_cast<KEVENT*>(object);
    return st;
}

// Reserves a slot under the spin lock, builds the entry in a local variable, then publishes it
// under the lock again. Until the reservation each early return must free the ring itself;
// afterwards releaseEntry does it.
NTSTATUS openPort(DEVEXT* ext, MidiTransport* t, IRP* irp, ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    const void* buffer = irp->AssociatedIrp.SystemBuffer;
    if (inLength < sizeof(ZKUSB_PORT_OPEN) || !buffer) return STATUS_INVALID_PARAMETER;
    ZKUSB_PORT_OPEN in;
    std::memcpy(&in, buffer, sizeof in);
    if (in.Size != sizeof(ZKUSB_PORT_OPEN)) return STATUS_INVALID_PARAMETER;
    if (outLength < 4) return STATUS_BUFFER_TOO_SMALL;

    // Non-paged, because the ring is used while a spin lock is held and a page fault is not
    // allowed there.
    auto* ring = static_cast<ReceiveRing*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(ReceiveRing), kPoolTag));
    if (!ring) return STATUS_INSUFFICIENT_RESOURCES;
    const ULONG port = in.PortIndex;
    if (port >= bulkPortCount(t) || port >= kBulkPortLimit) {
        ExFreePoolWithTag(ring, kPoolTag);
        return STATUS_INVALID_PARAMETER;
    }
    const ULONG set = BulkSet(t);
    ULONG inCable = port;
    ULONG outCable = port;
    // This value means no slot was found; it also ends the search loop as soon as it changes.
    ULONG slot = kClientsPerCable;
    KIRQL old;
    // On a merged device the port number is not the cable number, so both cables are looked up by
    // kind in set 0. Otherwise port 1 is simply cable 1 in both directions.
    if (t->merged) {
        inCable = CableOfKind(t->sets[0].in, kPortBulk, port);
        outCable = CableOfKind(t->sets[0].out, kPortBulk, port);
    }
    if (inCable >= kMidiCables || outCable >= kMidiCables) {
        ExFreePoolWithTag(ring, kPoolTag);
        return STATUS_INVALID_PARAMETER;
    }
    // Search and reservation share one hold of the lock, so no one else can take the slot in
    // between. The same slot number must be free in both tables: if client slot 0 is free but ring
    // slot 0 of the cable is taken, slot 1 is tried.
    KeAcquireSpinLock(&t->clientLock, &old);
    for (ULONG k = 0; k < kClientsPerCable && slot == kClientsPerCable; ++k) {
        // The ring slots of a merged device's cable are shared with the MIDI capture streams.
        if (!t->clients[port][k].owner && !t->receiveRings[set][inCable][k]) slot = k;
    }
    if (slot < kClientsPerCable) t->receiveRings[set][inCable][slot] = ring;  // reserved, not yet enabled
    KeReleaseSpinLock(&t->clientLock, old);
    if (slot == kClientsPerCable) {
        ExFreePoolWithTag(ring, kPoolTag);
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    // Referencing handles and locking user pages cannot be done at the raised IRQL of a spin lock,
    // so this work happens with the lock released.
    PortClient entry{};
    entry.inCable = static_cast<UCHAR>(inCable);
    entry.outCable = static_cast<UCHAR>(outCable);
    entry.ring = ring;
    const bool caller32 = IoIs32bitProcess(irp);
    const KPROCESSOR_MODE mode = irp->RequestorMode;
    NTSTATUS st = referenceEvent(in.ReceiveEvent, caller32, mode, &entry.receiveEvent);
    if (NT_SUCCESS(st)) st = referenceEvent(in.SendEvent, caller32, mode, &entry.sendEvent);
    const uint64_t address = caller32 ? (in.ClientBuffer & 0xFFFFFFFFu) : in.ClientBuffer;
    // The client buffer is optional. Without an address or a size the port still opens and can be
    // read, but writePort answers STATUS_DEVICE_NOT_READY.
    if (NT_SUCCESS(st) && address && in.ClientBufferSize) {
        entry.mdl = IoAllocateMdl(reinterpret_cast<PVOID>(static_cast<uintptr_t>(address)), in.ClientBufferSize, false,
                                  false, nullptr);
        if (!entry.mdl) st = STATUS_INSUFFICIENT_RESOURCES;
        if (NT_SUCCESS(st)) {
            try {
                // A bad address raises an exception here instead of returning a status. The locked
                // flag is set only afterwards, so releaseEntry never unlocks pages that were not
                // locked.
                MmProbeAndLockPages(entry.mdl, mode, IoReadAccess);
                entry.locked = true;
            } catch (const KernelException&) {
                st = STATUS_INSUFFICIENT_RESOURCES;
            }
        }
        if (NT_SUCCESS(st)) {
            entry.mapped = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(entry.mdl, NormalPagePriority));
            if (!entry.mapped) st = STATUS_INSUFFICIENT_RESOURCES;
        }
        entry.bufferSize = in.ClientBufferSize;
    }
    // The partly built entry goes through the normal release, which undoes just what was obtained.
    // If the send event fails, for instance, the receive event is dereferenced and the ring is
    // unlinked and freed.
    if (!NT_SUCCESS(st)) {
        entry.owner = nullptr;
        PortClient& target = t->clients[port][slot];
        target = entry;
        releaseEntry(t, slot, target);
        return st;
    }
    entry.owner = IoGetCurrentIrpStackLocation(irp)->FileObject;
    // The entry and the enabled flag change in one hold of the lock, so a ring seen as enabled
    // under it already has its events in place.
    KeAcquireSpinLock(&t->clientLock, &old);
    t->clients[port][slot] = entry;
    ring->enabled = 1;
    KeReleaseSpinLock(&t->clientLock, old);
    // The id carries slot, port and both cables; ownedEntry compares these with the entry on each
    // later call.
    const uint32_t id = portClientId(slot, port, outCable, inCable);
    std::memcpy(irp->AssociatedIrp.SystemBuffer, &id, 4);
    *information = 4;
    (void)ext;
    return STATUS_SUCCESS;
}

NTSTATUS closePort(MidiTransport* t, IRP* irp, ULONG inLength) {
    const void* buffer = irp->AssociatedIrp.SystemBuffer;
    if (inLength < 4 || !buffer) return STATUS_INVALID_PARAMETER;
    uint32_t id;
    std::memcpy(&id, buffer, 4);
    PortClient* c = ownedEntry(t, id, IoGetCurrentIrpStackLocation(irp)->FileObject);
    if (!c) return STATUS_INVALID_PARAMETER;
    releaseEntry(t, portClientSlot(id), *c);
    return STATUS_SUCCESS;
}

NTSTATUS readPort(MidiTransport* t, IRP* irp, ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    auto* buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
    if (inLength < sizeof(ZKUSB_PORT_READ) || !buffer) return STATUS_INVALID_PARAMETER;
    ZKUSB_PORT_READ in;
    // Copied out first, because the header and the ring data are written over the same system
    // buffer.
    std::memcpy(&in, buffer, sizeof in);
    // The size the caller states inside the request must also fit the real output buffer, since
    // the read capacity is computed from the stated size.
    if (outLength < sizeof(ZKUSB_PORT_READ_HEADER) || outLength < in.OutputBufferSize) return STATUS_BUFFER_TOO_SMALL;
    const MidiEndpointSet& s = t->sets[BulkSet(t)];
    if (portClientInCable(in.PortClientId) >= s.in.count) return STATUS_INVALID_PARAMETER;
    PortClient* c = ownedEntry(t, in.PortClientId, IoGetCurrentIrpStackLocation(irp)->FileObject);
    if (!c || !c->ring) return STATUS_INVALID_PARAMETER;
    // A given size below the header's reads nothing rather than running past the output.
    const uint32_t capacity =
        in.OutputBufferSize > sizeof(ZKUSB_PORT_READ_HEADER) ? in.OutputBufferSize - sizeof(ZKUSB_PORT_READ_HEADER) : 0;
    KIRQL old;
    KeAcquireSpinLock(&t->clientLock, &old);
    const uint32_t copied = ReadPortData(*c->ring, capacity, buffer + sizeof(ZKUSB_PORT_READ_HEADER));
    KeReleaseSpinLock(&t->clientLock, old);
    const ZKUSB_PORT_READ_HEADER header{sizeof(ZKUSB_PORT_READ_HEADER), copied, 0};
    std::memcpy(buffer, &header, sizeof header);
    // What was filled: the rest of the buffer holds whatever it held before.
    *information = sizeof header + copied;
    return STATUS_SUCCESS;
}

NTSTATUS writePort(MidiTransport* t, IRP* irp, ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    void* buffer = irp->AssociatedIrp.SystemBuffer;
    if (inLength < sizeof(ZKUSB_PORT_WRITE) || !buffer) return STATUS_INVALID_PARAMETER;
    if (outLength < 4) return STATUS_BUFFER_TOO_SMALL;
    ZKUSB_PORT_WRITE in;
    std::memcpy(&in, buffer, sizeof in);
    const MidiEndpointSet& s = t->sets[BulkSet(t)];
    if (portClientOutCable(in.PortClientId) >= s.out.count) return STATUS_INVALID_PARAMETER;
    PortClient* c = ownedEntry(t, in.PortClientId, IoGetCurrentIrpStackLocation(irp)->FileObject);
    if (!c) return STATUS_INVALID_PARAMETER;
    if (!c->locked || !c->mapped) return STATUS_DEVICE_NOT_READY;
    // Added in 64 bits so the sum cannot wrap: offset 0xFFFFFFF0 with length 0x20 would come to
    // 0x10 in 32 bits and pass.
    if (uint64_t(in.Offset) + in.Length > c->bufferSize) return STATUS_INVALID_PARAMETER;
    bool tooLarge = false;
    // The cable is passed as a bit mask, so outCable 3 becomes 0x8. The count taken goes back to
    // the caller, who needs it to know how far the block got.
    const uint32_t taken =
        WritePortData(t, BulkSet(t), 1u << c->outCable, in.Length, c->mapped + in.Offset, &tooLarge);
    // A block the empty output queue cannot hold is refused: 0 taken would have the caller
    // try again for ever, holding up every block behind it.
    if (tooLarge) return STATUS_INVALID_PARAMETER;
    std::memcpy(buffer, &taken, 4);
    *information = 4;
    return STATUS_SUCCESS;
}

}  // namespace

// HandleStreamingControl asks this before trying its other handlers. A code added here also needs
// a case in HandlePortCode, or it ends as an invalid request.
bool IsPortCode(ULONG code) {
    return code == IOCTL_ZKUSB_OPEN_PORT || code == IOCTL_ZKUSB_CLOSE_PORT || code == IOCTL_ZKUSB_READ_PORT ||
           code == IOCTL_ZKUSB_WRITE_PORT;
}

NTSTATUS HandlePortCode(DEVEXT* ext, IRP* irp, ULONG_PTR* information) {
    *information = 0;
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = s->Parameters.DeviceIoControl.IoControlCode;
    const ULONG inLength = s->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outLength = s->Parameters.DeviceIoControl.OutputBufferLength;
    MidiTransport* t = ext->midi;
    // Held across the whole request, so an entry found by ownedEntry is not released by a
    // concurrent close. Writes take the device lock inside this one; keep that order elsewhere, or
    // two threads can deadlock.
    LockPorts(ext);
    NTSTATUS st = STATUS_INVALID_PARAMETER;
    if (t && t->locksReady) {
        switch (code) {
        case IOCTL_ZKUSB_OPEN_PORT: st = openPort(ext, t, irp, inLength, outLength, information); break;
        case IOCTL_ZKUSB_CLOSE_PORT: st = closePort(t, irp, inLength); break;
        case IOCTL_ZKUSB_READ_PORT: st = readPort(t, irp, inLength, outLength, information); break;
        case IOCTL_ZKUSB_WRITE_PORT:
            LockDevice(ext);
            st = writePort(t, irp, inLength, outLength, information);
            UnlockDevice(ext);
            break;
        default: st = STATUS_INVALID_DEVICE_REQUEST; break;
        }
    }
    UnlockPorts(ext);
    return st;
}

// A null owner releases the entries of all handles; otherwise only those opened through the given
// file object go. Entries without an owner are skipped, as they hold nothing to release.
void ReleasePortClients(DEVEXT* ext, FILE_OBJECT* owner) {
    MidiTransport* t = ext->midi;
    if (!t || !t->locksReady) return;
    for (auto& port : t->clients) {
        for (ULONG slot = 0; slot < kClientsPerCable; ++slot) {
            PortClient& c = port[slot];
            if (c.owner && (!owner || c.owner == owner)) releaseEntry(t, slot, c);
        }
    }
}

}  // namespace xh::driver
