// The USB MIDI transport's device table and context. The ports themselves are placeholders.
#include "driver/midi/transport.h"

namespace xh::driver {

namespace {
// The transport's own device table: which of the 16 slots are taken.
MidiTransport* gSlots[kMaxDevices] = {};
KSPIN_LOCK gSlotLock = 0;
}  // namespace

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
        transport->state = kMidiIdle;
        st = STATUS_SUCCESS;
        break;
    }
    KeReleaseSpinLock(&gSlotLock, old);
    return st;
}

void MidiReleaseSlot(MidiTransport* transport) {
    KIRQL old;
    KeAcquireSpinLock(&gSlotLock, &old);
    if (transport->slot < kMaxDevices && gSlots[transport->slot] == transport) gSlots[transport->slot] = nullptr;
    KeReleaseSpinLock(&gSlotLock, old);
}

NTSTATUS CreateMidiPorts(DEVEXT* ext, const USBD_INTERFACE_INFORMATION*) {
    ext->midi->state = kMidiRunning;
    return STATUS_SUCCESS;
}

void MidiMarkStopped(DEVEXT* ext) {
    if (!ext->midi) return;
    KeWaitForSingleObject(&ext->midi->portRecoveryMutex, Executive, KernelMode, false, nullptr);
    ext->midi->state = kMidiStopped;
    KeReleaseMutex(&ext->midi->portRecoveryMutex, false);
}

void MidiStopAndWait(DEVEXT* ext) {
    if (ext->midi && ext->midi->state == kMidiRunning) ext->midi->state = kMidiStopped;
}

void MidiRestart(DEVEXT* ext) {
    if (ext->midi && ext->midi->state == kMidiStopped) ext->midi->state = kMidiRunning;
}

void MidiTeardown(DEVEXT* ext) {
    if (ext->midi) ext->midi->state = kMidiIdle;
}

void MidiWaitIdle(DEVEXT*) {}
void ReleasePortClients(DEVEXT*, FILE_OBJECT*) {}

}  // namespace xh::driver
