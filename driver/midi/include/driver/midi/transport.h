// The USB MIDI transport as the driver frame sees it: the context of a device (its slot in the
// transport's own device table, the port-recovery mutex and the state), the creation of the
// MIDI ports at start, stop and restart around power changes, and the port clients of the
// private channel. The implementation here keeps the context only; the MIDI transport
// replaces the rest.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

enum MidiTransportState : ULONG { kMidiIdle = 0, kMidiRunning = 1, kMidiStopped = 2 };

struct MidiTransport {
    DEVEXT* device;
    ULONG slot;           // 0 to 15 in the transport's device table
    ULONG deviceNumber;   // the device number given at start
    KMUTEX portRecoveryMutex;
    ULONG state;
    ULONG mergeBulkLibToMidi;
    BOOLEAN mergeSet;
    USBD_PIPE_HANDLE pipes[4];  // output and input of the two interface sets
    ULONG midiInPorts;
    ULONG midiOutPorts;
    ULONG bulkInPorts;
    ULONG bulkOutPorts;
    // Port recovery shared with the stream: 3 while the stream resets the port; a reset the
    // transport asks the stream's recovery to do.
    volatile LONG portRecoveryState;
    volatile LONG portResetRequested;
};

// Empties the transport's device table (driver entry).
void MidiInitializeDeviceTable();
// Takes the lowest free slot of the transport's device table; STATUS_INSUFFICIENT_RESOURCES
// when all 16 are taken.
NTSTATUS MidiTakeSlot(MidiTransport* transport);
void MidiReleaseSlot(MidiTransport* transport);

NTSTATUS CreateMidiPorts(DEVEXT* ext, const USBD_INTERFACE_INFORMATION* midiInterface);
void MidiMarkStopped(DEVEXT* ext);
// Stops the transport and waits until its requests are done.
void MidiStopAndWait(DEVEXT* ext);
void MidiRestart(DEVEXT* ext);
void MidiTeardown(DEVEXT* ext);
void MidiWaitIdle(DEVEXT* ext);
// Releases the port clients that the handle opened (null: every client). PortMutex held.
void ReleasePortClients(DEVEXT* ext, FILE_OBJECT* owner);

}  // namespace xh::driver
