// The USB MIDI transport: device table, start, OUT ring fill, the transfer DPC, submission and
// completion of the bulk transfers, delivery to the receive rings, and stop and free.
#include "driver/midi/transport.h"

#include <algorithm>
#include <cstring>

#include "driver/midi/miniport.h"
#include "driver/usb/usb_device.h"
#include "xh/ids.h"

namespace xh::driver {

namespace {

// The transport's own device table: which of the 16 slots are taken.
MidiTransport* gSlots[kMaxDevices] = {};
KSPIN_LOCK gSlotLock = 0;

constexpr int kOut = 0;
constexpr int kIn = 1;

MidiTransport* transportOf(DEVEXT* ext) { return ext ? ext->midi : nullptr; }

// Bytes one OUT group (or IN transfer) holds: the maximum packet size, but never more than its slots.
ULONG groupCapacity(ULONG maxPacket, ULONG slots) { return std::min(maxPacket, slots * kMidiSlotBytes); }

// Slots per transfer: the maximum packet size over 64, at least 1. Kept to a power of two so
// that a group never runs past the end of the ring (bulk packets are 8 to 64 or 512 bytes).
ULONG slotsFor(ULONG maxPacket) {
    // With a packet size of 512 this gives 8 slots, with 192 it gives 3, rounded down to 2, and
    // with 8 it gives 0, raised to 1.
    ULONG slots = std::max<ULONG>(1, maxPacket / kMidiSlotBytes);
    ULONG p = 1;
    while (p * 2 <= slots && p * 2 <= 32) p *= 2;
    return p;
}

UCHAR* outSlot(MidiEndpointSet& s, ULONG slot) { return s.buffer + slot * kMidiSlotBytes; }
// The IN half starts behind 2048 OUT slots of 64 bytes, at offset 131072.
UCHAR* inSlot(MidiEndpointSet& s, ULONG slot) { return s.buffer + (kMidiSlotCount + slot) * kMidiSlotBytes; }

void initOnce(MidiTransport* t);

// The transport's own hold counts as one, so the count reaches 0 and sets the event after
// cancelInFlight has given that hold up, not in a quiet moment between transfers.
void dropOutstanding(MidiTransport* t) {
    if (InterlockedDecrement(&t->outstanding) == 0) KeSetEvent(&t->transportIdle, 0, false);
}

// Claims a record by compare-and-exchange, so submissions and completions can run at the same time
// without a lock. Returns null when all are taken; records without a URB or IRP are passed over.
MidiRequest* takeRequest(MidiTransport* t) {
    for (ULONG i = 0; i < kMidiRequestRecords; ++i) {
        if (!t->requests[i].urb || !t->requests[i].irp) continue;
        if (InterlockedCompareExchange(&t->requestTaken[i], 1, 0) == 0) return &t->requests[i];
    }
    return nullptr;
}

void releaseRequest(MidiTransport* t, MidiRequest* r) {
    InterlockedExchange(&t->requestTaken[r - t->requests], 0);
}

bool deviceLeaving(const DEVEXT* ext) {
    return ext->pnpState == kPnpSurpriseRemoved || ext->pnpState == kPnpRemoved || ext->pnpState == kPnpStopped;
}

NTSTATUS outDone(DEVICE_OBJECT*, IRP* irp, PVOID context);
NTSTATUS inDone(DEVICE_OBJECT*, IRP* irp, PVOID context);

// Sends one bulk transfer. The caller counts it in flight first; a request that fails on its
// way down has been through its completion routine by the time this returns.
NTSTATUS submitTransfer(MidiTransport* t, ULONG set, bool in, ULONG slot, ULONG length, ULONG slots) {
    MidiEndpointSet& s = t->sets[set];
    // Until the counters go up below, a refusal has to give the record back itself. From there on
    // the completion routine does it, for failed requests as well.
    MidiRequest* r = takeRequest(t);
    if (!r) return STATUS_INSUFFICIENT_RESOURCES;
    if (!t->lower) {
        releaseRequest(t, r);
        return STATUS_NO_SUCH_DEVICE;
    }
    if (t->recoveryState != kRecoveryNone) {
        releaseRequest(t, r);
        return STATUS_DEVICE_BUSY;
    }
    r->set = set;
    r->in = in;
    r->slot = slot;
    r->slots = slots;
    // The counters go up and ring.request is set before IoCallDriver, because the completion can
    // run inside that call and takes them down again. Set afterwards, ring.request would point at
    // a record that has already been released.
    InterlockedIncrement(&t->outstanding);
    MidiRing& ring = in ? s.inRing : s.outRing;
    InterlockedIncrement(&ring.transfersInFlight);
    if (!in) InterlockedExchangeAdd(&ring.slotsInFlight, static_cast<LONG>(slots));
    UsbBuildInterruptOrBulkTransferRequest(r->urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), in ? s.inPipe : s.outPipe,
                                           in ? inSlot(s, slot) : outSlot(s, slot), nullptr, length,
                                           in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0, nullptr);
    IRP* irp = r->irp;
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    SetUrbSubmission(t->device, irp, r->urb, in ? inDone : outDone, r);
    ring.request[slot] = r;
    const NTSTATUS status = IoCallDriver(t->lower, irp);
    if (status == STATUS_DEVICE_REMOVED || status == STATUS_INVALID_DEVICE_STATE || deviceLeaving(t->device))
        InterlockedExchange(&t->stopped, 1);
    return status;
}

// A nonzero counter makes the next outSubmit or inSubmit schedule a recovery instead of a
// transfer; a good completion sets it back to 0.
void countError(MidiTransport* t, LONG* counter, USBD_STATUS status) {
    InterlockedIncrement(counter);
    if (status == USBD_STATUS_CANCELED || status == USBD_STATUS_INVALID_PARAMETER) InterlockedExchange(&t->deviceGone, 1);
    if (status == USBD_STATUS_DEVICE_GONE) InterlockedExchange(&t->resetPortNeeded, 1);
}

// The slot pointer goes first, so cancelInFlight cannot find a record here that has been handed
// out again. transfersInFlight goes last, because at 0 the next DPC run may submit on this ring.
void finishRequest(MidiTransport* t, MidiRing& ring, MidiRequest* r) {
    ring.request[r->slot] = nullptr;
    releaseRequest(t, r);
    InterlockedDecrement(&ring.transfersInFlight);
}

NTSTATUS outDone(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* r = static_cast<MidiRequest*>(context);
    MidiTransport* t = r->transport;
    MidiEndpointSet& s = t->sets[r->set];
    const USBD_STATUS status = r->urb->UrbHeader.Status;
    // The stop and the power-down cancel what is in flight themselves: no device gone.
    const bool ownCancel = t->stopped && (status == USBD_STATUS_CANCELED || irp->IoStatus.Status == STATUS_CANCELLED);
    if (ownCancel) {
    } else if (!USBD_SUCCESS(status) || !NT_SUCCESS(irp->IoStatus.Status)) {
        countError(t, &s.outErrors, USBD_SUCCESS(status) ? USBD_STATUS_XACT_ERROR : status);
    } else {
        InterlockedExchange(&s.outErrors, 0);
    }
    // The slots count as used until here, which keeps AppendOutPacket from writing over data that
    // is still being sent.
    InterlockedExchangeAdd(&s.outRing.slotsInFlight, -static_cast<LONG>(r->slots));
    // Read before finishRequest, after which another submission may overwrite the record.
    const ULONG set = r->set;
    finishRequest(t, s.outRing, r);
    // A finished transfer has freed room, so bulk clients with a send event are woken, whatever
    // cable they use.
    if (set == BulkSet(t)) {
        KIRQL old;
        KeAcquireSpinLock(&t->clientLock, &old);
        for (auto& port : t->clients)
            for (PortClient& c : port)
                if (c.owner && c.sendEvent) KeSetEvent(c.sendEvent, 0, false);
        KeReleaseSpinLock(&t->clientLock, old);
    }
    if (!t->stopped) KickMidiDpc(t->device);
    // Has to be the last use of the transport: at 0 the stopping thread goes on and may free it.
    // The status returned keeps the I/O manager away from the IRP, which belongs to the record.
    dropOutstanding(t);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Hands the packets of one completed IN transfer to the receive rings of their cables.
void deliver(MidiTransport* t, ULONG set, const UCHAR* data, ULONG length) {
    ULONG mask = 0;
    KIRQL old;
    // UnregisterReceiveRing takes the same lock, so a capture stream's ring found here stays
    // allocated while it is written.
    KeAcquireSpinLock(&t->clientLock, &old);
    // A tail of fewer than 4 bytes is ignored: 10 bytes hold two packets.
    for (ULONG off = 0; off + 4 <= length; off += 4) {
        const uint32_t stored = StoredPacket(data + off);
        if (stored == 0) continue;
        const uint8_t cable = CableOfWirePacket(data + off);
        mask |= 1u << cable;
        for (ReceiveRing* ring : t->receiveRings[set][cable])
            if (ring && ring->enabled) PushReceivedPacket(*ring, stored);  // a full ring drops it for its client only
    }
    KeReleaseSpinLock(&t->clientLock, old);
    if (!mask) return;
    // Runs after the lock is released, since the notified side reads through MidiStream::Read,
    // which takes clientLock itself.
    if (set == 0)
        for (MidiMiniport* m : t->miniports)
            if (m) MidiMiniportPacketsArrived(m, mask);
    if (set == BulkSet(t)) {
        KeAcquireSpinLock(&t->clientLock, &old);
        for (auto& port : t->clients)
            for (PortClient& c : port)
                if (c.owner && c.receiveEvent && c.inCable < kMidiCables && (mask & (1u << c.inCable)))
                    KeSetEvent(c.receiveEvent, 0, false);
        KeReleaseSpinLock(&t->clientLock, old);
    }
}

NTSTATUS inDone(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* r = static_cast<MidiRequest*>(context);
    MidiTransport* t = r->transport;
    MidiEndpointSet& s = t->sets[r->set];
    const USBD_STATUS status = r->urb->UrbHeader.Status;
    const bool ok = USBD_SUCCESS(status) && NT_SUCCESS(irp->IoStatus.Status);
    if (ok || status == USBD_STATUS_CANCELED) {
        InterlockedExchange(&s.inErrors, 0);
    } else {
        countError(t, &s.inErrors, USBD_SUCCESS(status) ? USBD_STATUS_XACT_ERROR : status);
    }
    const ULONG spt = s.inSlotsPerTransfer;
    if (t->stopped) {
        finishRequest(t, s.inRing, r);
        s.inRing.fillIndex = (s.inRing.fillIndex + spt) % kMidiSlotCount;
        dropOutstanding(t);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    KIRQL old;
    KeAcquireSpinLock(&t->receiveLock, &old);
    if (ok) {
        // The reported length is capped at what was asked for, so a wrong value cannot make
        // deliver read past the transfer's slots. With 8 slots and a packet size of 512 the cap is
        // 512 bytes.
        const ULONG got = std::min<ULONG>(r->urb->UrbBulkOrInterruptTransfer.TransferBufferLength,
                                          groupCapacity(s.inMaxPacket, spt));
        deliver(t, r->set, inSlot(s, r->slot), got);
    }
    s.inRing.fillIndex = (s.inRing.fillIndex + spt) % kMidiSlotCount;
    KeReleaseSpinLock(&t->receiveLock, old);
    finishRequest(t, s.inRing, r);
    KickMidiDpc(t->device);
    dropOutstanding(t);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends the oldest group as one transfer, provided none is in flight, so packets leave in the
// order they were written. Runs inside guarded, whose busy flag keeps AppendOutPacket off the ring
// meanwhile.
void outSubmit(MidiTransport* t, ULONG set) {
    MidiEndpointSet& s = t->sets[set];
    MidiRing& r = s.outRing;
    if (r.filled == 0 || r.transfersInFlight > 0 || t->recoveryState != kRecoveryNone) return;
    if (s.outErrors) {
        ScheduleRecovery(t->device, true);
        return;
    }
    const ULONG start = r.submitIndex;
    const ULONG n = std::min<ULONG>({s.outSlotsPerTransfer, static_cast<ULONG>(r.filled), kMidiSlotCount - start});
    // Whole maximum-size packets: the zeroed rest of the group pads the last one.
    const ULONG mps = std::max<ULONG>(s.outMaxPacket, 1);
    ULONG length = (r.fillLength[start] + mps - 1) / mps * mps;
    length = std::min(length, n * kMidiSlotBytes);
    bool sent = false;
    for (ULONG attempt = 0; attempt < kMidiSubmitAttempts && !sent && !t->stopped; ++attempt)
        sent = NT_SUCCESS(submitTransfer(t, set, false, start, length, n));
    if (!sent && !t->stopped) {
        // Kept for the recovery, which the error count asks for at the next run.
        InterlockedIncrement(&s.outErrors);
        return;
    }
    // Taken off after the transfer was accepted, so a failed group stays at submitIndex and is
    // sent again after the recovery.
    InterlockedExchangeAdd(&r.filled, -static_cast<LONG>(n));
    r.submitIndex = (start + n) % kMidiSlotCount;
    // The group just sent was also the one being filled. Moving fillIndex to the next group keeps
    // new packets out of the memory the transfer is still reading: after slots 0 to 7, filling
    // goes on at slot 8.
    if (r.filled == 0) {
        r.fillIndex = r.submitIndex;
        r.fillLength[r.fillIndex] = 0;
    }
    // Groups are left and nothing is in flight whose completion would send them.
    if (r.filled > 0 && r.transfersInFlight == 0) InterlockedExchange(&t->runAgain, 1);
}

// Keeps one IN transfer posted. Its slot index moves on once the transfer was accepted; with 8
// slots per transfer the ring has 256 positions.
void inSubmit(MidiTransport* t, ULONG set) {
    MidiEndpointSet& s = t->sets[set];
    MidiRing& r = s.inRing;
    if (t->recoveryState != kRecoveryNone) return;
    if (s.inErrors) {
        ScheduleRecovery(t->device, true);
        return;
    }
    if (r.transfersInFlight == 0) {
        const ULONG slot = r.submitIndex;
        const ULONG spt = s.inSlotsPerTransfer;
        if (NT_SUCCESS(submitTransfer(t, set, true, slot, groupCapacity(s.inMaxPacket, spt), spt)))
            r.submitIndex = (slot + spt) % kMidiSlotCount;
    }
    if (r.transfersInFlight == 0 && !t->stopped) InterlockedExchange(&t->runAgain, 1);
}

// entryGuard turns away a second DPC run on another processor. busy is shared with AppendOutPacket
// for the OUT ring; the DPC skips the step when it is held rather than spin, and WritePortData
// kicks the DPC again after filling an idle ring.
void guarded(MidiTransport* t, ULONG set, int dir, void (*step)(MidiTransport*, ULONG)) {
    if (InterlockedExchange(&t->entryGuard[set][dir], 1) != 0) return;
    if (InterlockedExchange(&t->busy[set][dir], 1) == 0) {
        step(t, set);
        InterlockedExchange(&t->busy[set][dir], 0);
    }
    InterlockedExchange(&t->entryGuard[set][dir], 0);
}

void transferDpc(KDPC*, PVOID context, PVOID, PVOID) {
    auto* t = static_cast<MidiTransport*>(context);
    if (globals().unloading || t->stopped) {
        // Cleared on this way out too, or KickMidiDpc would take the DPC for queued and not queue
        // it after a restart.
        InterlockedExchange(&t->dpcQueued, 0);
        return;
    }
    for (ULONG set = 0; set < 2; ++set) {
        MidiEndpointSet& s = t->sets[set];
        if (!s.present) continue;
        if (s.in.count) guarded(t, set, kIn, inSubmit);
        if (s.out.count) guarded(t, set, kOut, outSubmit);
    }
    // The order matters: a kick before this line finds dpcQueued set and leaves runAgain for the
    // next line; one after it queues the DPC itself. Reading runAgain first would miss a kick
    // between the two.
    InterlockedExchange(&t->dpcQueued, 0);
    if (InterlockedExchange(&t->runAgain, 0)) KickMidiDpc(t->device);
}

void syncTimeout(KDPC*, PVOID context, PVOID, PVOID) {
    auto* t = static_cast<MidiTransport*>(context);
    if (globals().unloading) return;
    auto* irp = static_cast<IRP*>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&t->syncIrp), nullptr));
    if (irp) IoCancelIrp(irp);
}

void initOnce(MidiTransport* t) {
    // A restart comes through here again, and the locks, the timer and the DPCs may not be
    // initialised anew while in use.
    if (t->locksReady) return;
    KeInitializeSpinLock(&t->receiveLock);
    KeInitializeSpinLock(&t->clientLock);
    KeInitializeSpinLock(&t->writeLock);
    KeInitializeDpc(&t->dpc, transferDpc, t);
    KeInitializeEvent(&t->recoveryIdle, NotificationEvent, true);
    KeInitializeEvent(&t->transportIdle, NotificationEvent, false);
    KeInitializeTimer(&t->syncTimer);
    KeInitializeDpc(&t->syncTimerDpc, syncTimeout, t);
    t->locksReady = true;
}

void clearErrors(MidiTransport* t) {
    for (MidiEndpointSet& s : t->sets) {
        InterlockedExchange(&s.outErrors, 0);
        InterlockedExchange(&s.inErrors, 0);
    }
}

// Takes the bulk pipes of each present set; bit 7 of the endpoint address marks IN. Set 1 lands in
// pipes[2] and pipes[3]. Slots per transfer follow from the packet size, so they are worked out
// again whenever the handles are read.
void takePipes(MidiTransport* t, DEVEXT* ext) {
    for (ULONG i = 0; i < 2; ++i) {
        MidiEndpointSet& s = t->sets[i];
        const UCHAR number = s.interfaceNumber;
        const USBD_INTERFACE_INFORMATION* info =
            s.present && number < ext->interfaceCount && ext->interfaces ? ext->interfaces[number] : nullptr;
        if (!info) continue;
        for (ULONG p = 0; p < info->NumberOfPipes; ++p) {
            const USBD_PIPE_INFORMATION& pipe = info->Pipes[p];
            if (pipe.PipeType != UsbdPipeTypeBulk) continue;
            if (pipe.EndpointAddress & 0x80) {
                s.inPipe = pipe.PipeHandle;
                s.inMaxPacket = pipe.MaximumPacketSize;
            } else {
                s.outPipe = pipe.PipeHandle;
                s.outMaxPacket = pipe.MaximumPacketSize;
            }
        }
        s.outSlotsPerTransfer = slotsFor(s.outMaxPacket);
        s.inSlotsPerTransfer = slotsFor(s.inMaxPacket);
        t->pipes[2 * i] = s.outPipe;
        t->pipes[2 * i + 1] = s.inPipe;
    }
}

// Cancels every request still in flight, pausing after each cancel, then waits for the
// transport's own hold to be the last.
void cancelInFlight(MidiTransport* t) {
    for (MidiEndpointSet& s : t->sets) {
        if (!s.buffer) continue;
        for (MidiRing* ring : {&s.outRing, &s.inRing}) {
            const ULONG from = ring == &s.inRing ? ring->fillIndex : 0;
            for (ULONG k = 0; k < kMidiSlotCount; ++k) {
                const ULONG i = (from + k) % kMidiSlotCount;
                // At DISPATCH_LEVEL no completion can free the request between look and cancel.
                const KIRQL old = KeRaiseIrqlToDpcLevel();
                MidiRequest* r = ring->request[i];
                if (r) IoCancelIrp(r->irp);
                KeLowerIrql(old);
                if (r) {
                    LARGE_INTEGER pause = relativeMs(kMidiCancelPauseMs);
                    KeDelayExecutionThread(KernelMode, false, &pause);
                }
            }
        }
    }
    // The exchange lets a stop after a power-down pass without giving the hold up twice. If the
    // decrement leaves 0, nothing is in flight and no completion will set the event, so waiting
    // would hang.
    if (InterlockedExchange(&t->holdTaken, 0)) {
        if (InterlockedDecrement(&t->outstanding) != 0) {
            KeWaitForSingleObject(&t->transportIdle, Executive, KernelMode, false, nullptr);
        }
    }
}

void abortPipe(DEVEXT* ext, USBD_PIPE_HANDLE pipe) {
    URB* urb = nullptr;
    if (!NT_SUCCESS(USBD_UrbAllocate(ext->usbdHandle, &urb))) return;
    UsbBuildPipeRequest(urb, URB_FUNCTION_ABORT_PIPE, pipe);
    SubmitMidiUrbSync(ext, urb, kMidiPipeAbortTimeoutMs);
    USBD_UrbFree(ext->usbdHandle, urb);
}

// What ScheduleRecovery hands to the work item; recoveryWorker frees both the item and this
// record.
struct RecoveryWork {
    MidiTransport* transport;
    IO_WORKITEM* item;
    bool resetPort;
};

// Tries up to five times to abort the pipes, reset the port where needed, reset the pipes and let
// transfers run again. The mutex is taken per round, so a stop or the engine's own port reset can
// come in between two rounds.
void recoveryRounds(MidiTransport* t, bool resetPort) {
    DEVEXT* ext = t->device;
    for (ULONG round = 0; round < kMidiRecoveryRounds; ++round) {
        KeWaitForSingleObject(&t->portRecoveryMutex, Executive, KernelMode, false, nullptr);
        // Checked under the mutex because StopTransport sets the flag under it: once StopTransport
        // has had its turn, no further round touches the device.
        if (t->stopped) {
            KeReleaseMutex(&t->portRecoveryMutex, false);
            return;
        }
        // From here submitTransfer and both submit steps refuse, so nothing new goes onto pipes
        // that are being reset.
        InterlockedExchange(&t->recoveryState, kRecoveryRunning);
        ULONG port = 0;
        if (!NT_SUCCESS(GetPortStatus(ext, &port)) || !(port & USBD_PORT_CONNECTED)) {
            // Without the device the transfers stay refused until a start or a port reset.
            KeReleaseMutex(&t->portRecoveryMutex, false);
            return;
        }
        AbortMidiPipes(ext);
        // An enabled port is left alone unless a completion reported the device gone: resetPort
        // with the port still enabled and resetPortNeeded clear goes straight to the pipe reset.
        if ((resetPort && !(port & USBD_PORT_ENABLED)) || t->resetPortNeeded) {
            if (!NT_SUCCESS(ResetPort(ext))) {
                CyclePort(ext);
                KeReleaseMutex(&t->portRecoveryMutex, false);
                continue;
            }
            InterlockedExchange(&t->resetPortNeeded, 0);
        }
        if (!NT_SUCCESS(ResetMidiPipes(ext))) {
            InterlockedExchange(&t->recoveryState, kRecoveryFailed);
            KeReleaseMutex(&t->portRecoveryMutex, false);
            LARGE_INTEGER pause = relativeMs(kMidiRecoveryRetryMs);
            KeDelayExecutionThread(KernelMode, false, &pause);
            continue;
        }
        // Errors go before the state: a DPC run that saw the state cleared but the old counts
        // would schedule another recovery. The kick comes last, since DPC runs during the recovery
        // sent nothing.
        clearErrors(t);
        InterlockedExchange(&t->recoveryState, kRecoveryNone);
        KeReleaseMutex(&t->portRecoveryMutex, false);
        KickMidiDpc(ext);
        return;
    }
}

void recoveryWorker(DEVICE_OBJECT*, PVOID context) {
    auto* work = static_cast<RecoveryWork*>(context);
    MidiTransport* t = work->transport;
    if (t->device->pnpState == kPnpStarted) recoveryRounds(t, work->resetPort);
    IoFreeWorkItem(work->item);
    ExFreePoolWithTag(work, kPoolTag);
    // The last use of the transport, because MidiTeardown waits for this event before it frees. At
    // 0 ScheduleRecovery may queue the next item.
    if (InterlockedDecrement(&t->recoveryWork) == 0) KeSetEvent(&t->recoveryIdle, 0, false);
}

void freeSets(MidiTransport* t) {
    for (MidiEndpointSet& s : t->sets) {
        if (s.buffer) ExFreePoolWithTag(s.buffer, kPoolTag);
        if (s.parsers) ExFreePoolWithTag(s.parsers, kPoolTag);
        if (s.interfaceCopy) ExFreePoolWithTag(s.interfaceCopy, kPoolTag);
        s.buffer = nullptr;
        s.parsers = nullptr;
        s.interfaceCopy = nullptr;
    }
}

}  // namespace

// --- device table ----------------------------------------------------------------------------

void MidiInitializeDeviceTable() {
    KeInitializeSpinLock(&gSlotLock);
    for (MidiTransport*& slot : gSlots) slot = nullptr;
}

NTSTATUS MidiTakeSlot(MidiTransport* transport) {
    KIRQL old;
    KeAcquireSpinLock(&gSlotLock, &old);
    NTSTATUS st = STATUS_INSUFFICIENT_RESOURCES;
    for (ULONG i = 0; i < kMaxDevices; ++i) {
        if (gSlots[i]) continue;
        gSlots[i] = transport;
        transport->slot = i;
        transport->deviceNumber = kNoDeviceNumber;
        st = STATUS_SUCCESS;
        break;
    }
    KeReleaseSpinLock(&gSlotLock, old);
    return st;
}

void MidiReleaseSlot(MidiTransport* transport) {
    KIRQL old;
    KeAcquireSpinLock(&gSlotLock, &old);
    // Compares the entry, so a transport that got no slot cannot empty one that belongs to
    // another.
    if (transport->slot < kMaxDevices && gSlots[transport->slot] == transport) gSlots[transport->slot] = nullptr;
    KeReleaseSpinLock(&gSlotLock, old);
}

// --- start ---------------------------------------------------------------------------------------

NTSTATUS StartTransport(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t || !ext->configDescriptor || !ext->deviceDescriptor) return STATUS_INVALID_PARAMETER;
    initOnce(t);
    if (!t->lower) {
        t->lower = ext->physicalDevice;
        ObReferenceObject(t->lower);
        t->lowerReferenced = true;
    }
    MidiPortLayout layout{};
    const auto* config = reinterpret_cast<const uint8_t*>(ext->configDescriptor);
    if (!ParseMidiPorts(config, ext->configDescriptor->wTotalLength, ext->deviceDescriptor->idVendor, ids::kVendorId,
                        t->mergeBulkLibToMidi, &layout))
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    t->merged = layout.merged;
    for (ULONG i = 0; i < 2; ++i) {
        MidiEndpointSet& s = t->sets[i];
        const MidiSetLayout& l = layout.sets[i];
        s.present = l.found && (l.out.count || l.in.count);
        s.interfaceNumber = l.interfaceNumber;
        s.out = l.out;
        s.in = l.in;
        s.outPipe = s.inPipe = nullptr;
    }
    takePipes(t, ext);
    for (ULONG i = 0; i < 2; ++i) {
        MidiEndpointSet& s = t->sets[i];
        if (!s.present) continue;
        // A set is used just when it has both pipes, even if its ports are all on one side.
        if (!s.outPipe || !s.inPipe) {
            s.present = false;
            continue;
        }
        const USBD_INTERFACE_INFORMATION* info = ext->interfaces[s.interfaceNumber];
        if (!s.interfaceCopy) {
            s.interfaceCopy = static_cast<USBD_INTERFACE_INFORMATION*>(
                ExAllocatePoolZero(NonPagedPoolNx, info->Length, kPoolTag));
            if (!s.interfaceCopy) return STATUS_INSUFFICIENT_RESOURCES;
            std::memcpy(s.interfaceCopy, info, info->Length);
        }
        if (!s.buffer) {
            s.buffer = static_cast<UCHAR*>(ExAllocatePoolZero(NonPagedPoolNx, kMidiSetBufferBytes, kPoolTag));
            if (!s.buffer) return STATUS_INSUFFICIENT_RESOURCES;
        }
        // The rings begin empty on each start while the buffer is kept. The parsers are rebuilt,
        // as the number of OUT ports may differ and a half-parsed message must not continue.
        std::memset(&s.outRing, 0, sizeof s.outRing);
        std::memset(&s.inRing, 0, sizeof s.inRing);
        if (s.parsers) ExFreePoolWithTag(s.parsers, kPoolTag);
        s.parsers = nullptr;
        if (s.out.count) {
            s.parsers = static_cast<MidiParserState*>(
                ExAllocatePoolZero(NonPagedPoolNx, sizeof(MidiParserState) * s.out.count, kPoolTag));
            if (!s.parsers) return STATUS_INSUFFICIENT_RESOURCES;
        }
        s.outErrors = s.inErrors = 0;
    }
    t->midiInPorts = t->sets[0].present ? t->sets[0].in.midiCount : 0;
    t->midiOutPorts = t->sets[0].present ? t->sets[0].out.midiCount : 0;
    const MidiEndpointSet& bulk = t->sets[BulkSet(t)];
    t->bulkInPorts = bulk.present ? bulk.in.bulkCount : 0;
    t->bulkOutPorts = bulk.present ? bulk.out.bulkCount : 0;

    for (ULONG i = 0; i < kMidiRequestRecords; ++i) {
        MidiRequest& r = t->requests[i];
        r.transport = t;
        // Each allocation is skipped when it exists, so a start that failed part way can be
        // repeated; FreeTransport frees whatever was made.
        if (!r.urb && !NT_SUCCESS(USBD_UrbAllocate(ext->usbdHandle, &r.urb))) return STATUS_INSUFFICIENT_RESOURCES;
        if (!r.irp) r.irp = IoAllocateIrp(static_cast<CHAR>(t->lower->StackSize + 1), false);
        if (!r.irp) return STATUS_INSUFFICIENT_RESOURCES;
        t->requestTaken[i] = 0;
    }
    InterlockedExchange(&t->stopped, 0);
    InterlockedExchange(&t->recoveryState, kRecoveryNone);
    InterlockedExchange(&t->dpcQueued, 0);
    InterlockedExchange(&t->runAgain, 0);
    std::memset(t->entryGuard, 0, sizeof t->entryGuard);
    std::memset(t->busy, 0, sizeof t->busy);
    // The hold keeps outstanding above 0 until the stop; a hold left from an earlier start is not
    // counted twice.
    if (!InterlockedExchange(&t->holdTaken, 1)) InterlockedIncrement(&t->outstanding);
    KeClearEvent(&t->transportIdle);
    return STATUS_SUCCESS;
}

// --- OUT fill side ----------------------------------------------------------------------------------

void AppendOutPacket(MidiTransport* t, ULONG set, const uint8_t packet[4]) {
    MidiEndpointSet& s = t->sets[set];
    if (!s.present || !s.buffer) return;
    while (InterlockedExchange(&t->busy[set][kOut], 1) != 0) {
    }
    MidiRing& r = s.outRing;
    const ULONG spt = s.outSlotsPerTransfer;
    const ULONG capacity = groupCapacity(s.outMaxPacket, spt);
    ULONG g = r.fillIndex;
    bool take = true;
    // A group of 512 bytes takes 128 packets; the next one would end at 516 and opens the group 8
    // slots on. Index 2040 plus 8 wraps to 0.
    if (r.fillLength[g] + 4 > capacity) {
        if (static_cast<ULONG>(r.filled + r.slotsInFlight) + spt > kMidiSlotCount) {
            take = false;  // no room: the codec checks first, so only a bare append gets here
        } else {
            g = (g + spt) % kMidiSlotCount;
            r.fillIndex = g;
            r.fillLength[g] = 0;
        }
    }
    if (take) {
        // The first packet of a group zeroes it, because the padding sent behind the packets would
        // otherwise be old data, and counts the whole group as filled.
        if (r.fillLength[g] == 0) {
            std::memset(outSlot(s, g), 0, spt * kMidiSlotBytes);
            InterlockedExchangeAdd(&r.filled, static_cast<LONG>(spt));
        }
        std::memcpy(outSlot(s, g) + r.fillLength[g], packet, 4);
        r.fillLength[g] += 4;
    }
    InterlockedExchange(&t->busy[set][kOut], 0);
}

ULONG WritePortData(MidiTransport* t, ULONG set, ULONG cableMask, ULONG length, const uint8_t* bytes,
                    bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    if (!t || set > 1 || !length) return 0;
    MidiEndpointSet& s = t->sets[set];
    if (!s.present || !s.parsers) return 0;
    KIRQL old;
    // Held from the room check to the last append, so another WritePortData cannot use up the room
    // in between or mix its packets into a message.
    KeAcquireSpinLock(&t->writeLock, &old);
    // The room check counts the packets the block really makes, so a block is never cut.
    size_t packets = 0;
    bool valid = (cableMask & 0xFFFF) != 0;
    for (ULONG c = 0; c < kMidiCables && valid; ++c) {
        if (!(cableMask & (1u << c))) continue;
        if (c >= s.out.count) {
            valid = false;
            break;
        }
        // Works on a copy of the parser state, so a refused block leaves no trace and can be
        // offered again.
        packets += CountPackets(s.parsers[c], static_cast<uint8_t>(c), bytes, length);
    }
    const MidiRing& r = s.outRing;
    const ULONG spt = s.outSlotsPerTransfer;
    const LONG used = r.filled + r.slotsInFlight;
    // Counts whole free groups and leaves the rest of the group being filled out of account. With
    // 8 slots and 512 bytes per group, an empty ring has 256 groups of 128 packets, room for
    // 32768; at 2040 used slots one group is left, room for 128.
    const ULONG freeGroups = used >= static_cast<LONG>(kMidiSlotCount) ? 0 : (kMidiSlotCount - used) / spt;
    const size_t perGroup = groupCapacity(s.outMaxPacket, spt) / 4;
    const size_t room = size_t(freeGroups) * perGroup;
    if (!valid || packets > room) {
        // Compared with the empty ring: a block over 32768 packets in that example cannot fit at
        // any time, while a smaller one can once transfers finish.
        if (tooLarge) *tooLarge = valid && packets > size_t(kMidiSlotCount / spt) * perGroup;
        KeReleaseSpinLock(&t->writeLock, old);
        return 0;
    }
    for (ULONG c = 0; c < kMidiCables; ++c) {
        if (!(cableMask & (1u << c))) continue;
        for (ULONG i = 0; i < length; ++i)
            PacketiseByte(s.parsers[c], static_cast<uint8_t>(c), bytes[i],
                          [&](const uint8_t* p) { AppendOutPacket(t, set, p); });
    }
    // With a transfer in flight its completion kicks the DPC, so no kick is needed here.
    const bool idle = r.transfersInFlight == 0;
    KeReleaseSpinLock(&t->writeLock, old);
    if (idle) KickMidiDpc(t->device);
    return length;
}

// --- receive rings of the capture streams ---------------------------------------------------------

bool RegisterReceiveRing(MidiTransport* t, ULONG cable, ReceiveRing* ring, ULONG* slot) {
    if (cable >= kMidiCables) return false;
    KIRQL old;
    KeAcquireSpinLock(&t->clientLock, &old);
    bool done = false;
    for (ULONG k = 0; k < kClientsPerCable && !done; ++k) {
        if (t->receiveRings[0][cable][k]) continue;
        t->receiveRings[0][cable][k] = ring;
        *slot = k;
        done = true;
    }
    KeReleaseSpinLock(&t->clientLock, old);
    return done;
}

void UnregisterReceiveRing(MidiTransport* t, ULONG cable, ULONG slot, ReceiveRing* ring) {
    if (cable >= kMidiCables || slot >= kClientsPerCable) return;
    KIRQL old;
    KeAcquireSpinLock(&t->clientLock, &old);
    // The entry is cleared if it still holds this ring. Once the lock is released, deliver cannot
    // find the ring, so its owner may free it.
    if (t->receiveRings[0][cable][slot] == ring) t->receiveRings[0][cable][slot] = nullptr;
    KeReleaseSpinLock(&t->clientLock, old);
}

// --- DPC, recovery, synchronous requests --------------------------------------------------------

void KickMidiDpc(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t || !t->locksReady || !t->started || t->stopped) return;
    // One queued DPC serves many kicks. The flag stays set while the DPC runs, so a kick in that
    // time is kept as runAgain.
    if (InterlockedExchange(&t->dpcQueued, 1) != 0) {
        InterlockedExchange(&t->runAgain, 1);
        return;
    }
    KIRQL old = PASSIVE_LEVEL;
    const bool raise = KeGetCurrentIrql() < DISPATCH_LEVEL;
    if (raise) KeRaiseIrql(DISPATCH_LEVEL, &old);
    KeInsertQueueDpc(&t->dpc, nullptr, nullptr);
    if (raise) KeLowerIrql(old);
}

NTSTATUS ScheduleRecovery(DEVEXT* ext, bool resetPort) {
    MidiTransport* t = transportOf(ext);
    if (!t || t->stopped || t->deviceGone) return STATUS_DEVICE_NOT_CONNECTED;
    // One recovery at a time: a request that finds one queued or running counts as done.
    if (InterlockedCompareExchange(&t->recoveryWork, 1, 0) != 0) return STATUS_SUCCESS;
    // Cleared before the item is queued, or the worker could finish and signal first and
    // MidiWaitIdle would wait for good. The failure path signals it again.
    KeClearEvent(&t->recoveryIdle);
    auto* work = static_cast<RecoveryWork*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(RecoveryWork), kPoolTag));
    IO_WORKITEM* item = work ? IoAllocateWorkItem(ext->functionalDevice) : nullptr;
    if (!item) {
        if (work) ExFreePoolWithTag(work, kPoolTag);
        InterlockedExchange(&t->recoveryWork, 0);
        KeSetEvent(&t->recoveryIdle, 0, false);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *work = RecoveryWork{t, item, resetPort};
    InterlockedIncrement(&t->recoveriesQueued);
    IoQueueWorkItem(item, recoveryWorker, DelayedWorkQueue, work);
    return STATUS_SUCCESS;
}

NTSTATUS SubmitMidiUrbSync(DEVEXT* ext, URB* urb, LONG timeoutMs) {
    MidiTransport* t = transportOf(ext);
    if (!t) return STATUS_NO_SUCH_DEVICE;
    if (t->recoveryState != kRecoveryNone) return STATUS_DEVICE_BUSY;
    if (!t->lower) return STATUS_NO_SUCH_DEVICE;
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(t->lower->StackSize + 1), false);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, false);
    SetUrbSubmission(ext, irp, urb, IoSignalEventCompletion, &done);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    if (IoCallDriver(t->lower, irp) == STATUS_PENDING) {
        const LONG ms = timeoutMs < 0 ? static_cast<LONG>(kMidiSyncDefaultTimeoutMs) : timeoutMs;
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&t->syncIrp), irp);
        KeSetTimer(&t->syncTimer, relativeMs(ms), &t->syncTimerDpc);
        // The wait has no timeout, because the event is on this stack and the URB is the caller's:
        // when time runs out the timer cancels the IRP, and the wait ends with its completion.
        KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
        KeCancelTimer(&t->syncTimer);
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&t->syncIrp), nullptr);
    }
    const NTSTATUS st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

// --- stop, free, power ------------------------------------------------------------------------------

void StopTransport(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t || !t->locksReady) return;
    // Taking the mutex waits for a running recovery round to end; later rounds see the flag and
    // return.
    KeWaitForSingleObject(&t->portRecoveryMutex, Executive, KernelMode, false, nullptr);
    InterlockedExchange(&t->stopped, 1);
    KeReleaseMutex(&t->portRecoveryMutex, false);
    // A DPC taken off the queue will not run to clear its flag, so that is done here.
    if (KeRemoveQueueDpc(&t->dpc)) InterlockedExchange(&t->dpcQueued, 0);
    cancelInFlight(t);
    for (MidiEndpointSet& s : t->sets) {
        if (!s.present || !s.inPipe || !s.outPipe) continue;
        abortPipe(ext, s.inPipe);
        abortPipe(ext, s.outPipe);
    }
}

// Frees the requests and buffers, so it has to run after the stop, when nothing is in flight.
// Pointers are nulled so that a second call finds nothing left and a new start allocates again.
void FreeTransport(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t) return;
    for (MidiMiniport*& m : t->miniports) {
        if (m) MidiMiniportRelease(m);
        m = nullptr;
    }
    if (t->locksReady) KeCancelTimer(&t->syncTimer);
    for (ULONG i = 0; i < kMidiRequestRecords; ++i) {
        MidiRequest& r = t->requests[i];
        if (r.urb) USBD_UrbFree(ext->usbdHandle, r.urb);
        if (r.irp) IoFreeIrp(r.irp);
        r.urb = nullptr;
        r.irp = nullptr;
    }
    freeSets(t);
    if (t->lowerReferenced) ObDereferenceObject(t->lower);
    t->lowerReferenced = false;
    t->lower = nullptr;
    t->started = 0;
}

// Like StopTransport but without the mutex and the pipe aborts. The stopped flag comes first, so
// that completions of the cancelled requests do not kick the DPC; rings and buffers stay for
// MidiPowerUp.
void MidiPowerDown(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t || !t->locksReady || !t->started) return;
    InterlockedExchange(&t->stopped, 1);
    if (KeRemoveQueueDpc(&t->dpc)) InterlockedExchange(&t->dpcQueued, 0);
    cancelInFlight(t);
}

void MidiPowerUp(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t || !t->locksReady || !t->started) return;
    // A new configuration brings new pipe handles.
    takePipes(t, ext);
    KeClearEvent(&t->transportIdle);
    if (!InterlockedExchange(&t->holdTaken, 1)) InterlockedIncrement(&t->outstanding);
    InterlockedExchange(&t->sets[1].outErrors, 0);
    InterlockedExchange(&t->sets[1].inErrors, 0);
    InterlockedExchange(&t->stopped, 0);
    KickMidiDpc(ext);
}

// --- the streaming engine's port reset ------------------------------------------------------------

void MidiBeginEnginePortReset(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t) return;
    // The mutex stays held until MidiEndEnginePortReset, which has to run on the same thread,
    // since a kernel mutex is owned by its thread. Recovery rounds wait meanwhile.
    KeWaitForSingleObject(&t->portRecoveryMutex, Executive, KernelMode, false, nullptr);
    InterlockedExchange(&t->recoveryState, kRecoveryEnginePortReset);
}

void MidiEndEnginePortReset(DEVEXT* ext, bool portResetSucceeded) {
    MidiTransport* t = transportOf(ext);
    if (!t) return;
    bool pipesFailed = false;
    // After a failed reset the state is left as it is, so transfers stay refused.
    if (portResetSucceeded) {
        InterlockedExchange(&t->resetPortNeeded, 0);
        pipesFailed = !NT_SUCCESS(ResetMidiPipes(ext));
        if (!pipesFailed) clearErrors(t);
        InterlockedExchange(&t->recoveryState, kRecoveryNone);
    }
    KeReleaseMutex(&t->portRecoveryMutex, false);
    if (!portResetSucceeded) return;
    // A failed pipe reset is handed to the recovery, whose rounds take the mutex released above.
    if (pipesFailed) {
        ScheduleRecovery(ext, false);
    } else {
        KickMidiDpc(ext);
    }
}

bool MidiResetPortNeeded(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    return t && t->resetPortNeeded;
}

// --- the driver frame ---------------------------------------------------------------------------------

void MidiMarkStopped(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t) return;
    KeWaitForSingleObject(&t->portRecoveryMutex, Executive, KernelMode, false, nullptr);
    // The flag is enough to refuse kicks and new recoveries; cancelling and waiting are left to
    // MidiTeardown.
    InterlockedExchange(&t->stopped, 1);
    KeReleaseMutex(&t->portRecoveryMutex, false);
}

void MidiStopAndWait(DEVEXT* ext) { MidiPowerDown(ext); }
void MidiRestart(DEVEXT* ext) { MidiPowerUp(ext); }

void MidiTeardown(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (!t) return;
    if (t->locksReady) {
        // The order counts: the stop lets a recovery end early, the wait makes sure its worker is
        // done with the transport, and then the memory goes.
        StopTransport(ext);
        MidiWaitIdle(ext);
        LARGE_INTEGER pause = relativeMs(kMidiFreeDelayMs);
        KeDelayExecutionThread(KernelMode, false, &pause);
    }
    FreeTransport(ext);
}

void MidiWaitIdle(DEVEXT* ext) {
    MidiTransport* t = transportOf(ext);
    if (t && t->locksReady) KeWaitForSingleObject(&t->recoveryIdle, Executive, KernelMode, false, nullptr);
}

}  // namespace xh::driver
