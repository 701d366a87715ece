// The USB MIDI transport: the device's MIDI ports and its bulk ports (the control messages of
// the user-mode programs) travel as USB-MIDI event packets over the bulk endpoints of two
// endpoint sets. Per set one OUT ring and one IN ring of 64-byte slots; a transfer DPC keeps
// one IN transfer in flight and sends the OUT ring as it fills; received packets fan out to
// every receive ring of their cable; errors schedule a recovery work item.
//
// Contexts: StartTransport, StopTransport, FreeTransport, the power steps and the recovery run
// at PASSIVE_LEVEL; AppendOutPacket, WritePortData, KickMidiDpc and the client-table helpers run
// at any level up to DISPATCH_LEVEL; completions and the DPC at DISPATCH_LEVEL.
#pragma once

#include "driver/adapter/devext.h"
#include "driver/midi/codec.h"
#include "driver/midi/port_layout.h"

namespace xh::driver {

inline constexpr ULONG kMidiSlotCount = 2048;
inline constexpr ULONG kMidiSlotBytes = 64;
inline constexpr ULONG kMidiSetBufferBytes = 2 * kMidiSlotCount * kMidiSlotBytes;  // 256 KB
inline constexpr ULONG kMidiRequestRecords = 128;
inline constexpr ULONG kClientsPerCable = 4;
inline constexpr ULONG kBulkPortLimit = 16;
inline constexpr ULONG kMidiSubmitAttempts = 3;
inline constexpr ULONG kMidiRecoveryRounds = 5;
inline constexpr ULONG kMidiRecoveryRetryMs = 100;
inline constexpr ULONG kMidiCancelPauseMs = 50;
inline constexpr ULONG kMidiPipeAbortTimeoutMs = 1000;
inline constexpr ULONG kMidiSyncDefaultTimeoutMs = 2000;
// The pause between stopping the transport and freeing it at removal.
inline constexpr ULONG kMidiFreeDelayMs = 500;

// Port-recovery states.
enum MidiRecoveryState : LONG {
    kRecoveryNone = 0,
    kRecoveryRunning = 1,       // running, or ended without the device: transfers stay refused
    kRecoveryEnginePortReset = 3,
    kRecoveryFailed = 4,
};

struct MidiTransport;
struct MidiMiniport;

// One USB request of the transport with its URB.
struct MidiRequest {
    MidiTransport* transport;
    URB* urb;
    IRP* irp;
    ULONG set;
    BOOLEAN in;
    ULONG slot;   // first slot of the transfer
    ULONG slots;  // slots it carries (OUT)
};

struct MidiRing {
    LONG filled;
    LONG transfersInFlight;
    LONG slotsInFlight;
    ULONG submitIndex;
    ULONG fillIndex;  // OUT: the group being filled; IN: the next completion
    ULONG fillLength[kMidiSlotCount];
    MidiRequest* request[kMidiSlotCount];
};

struct MidiEndpointSet {
    BOOLEAN present;
    UCHAR interfaceNumber;
    USBD_INTERFACE_INFORMATION* interfaceCopy;
    USBD_PIPE_HANDLE outPipe;
    USBD_PIPE_HANDLE inPipe;
    ULONG outMaxPacket;
    ULONG inMaxPacket;
    ULONG outSlotsPerTransfer;
    ULONG inSlotsPerTransfer;
    MidiPortSide out;
    MidiPortSide in;
    LONG outErrors;
    LONG inErrors;
    UCHAR* buffer;  // 2048 OUT slots, then 2048 IN slots
    MidiRing outRing;
    MidiRing inRing;
    MidiParserState* parsers;  // one per OUT-side port
};

// A user-mode program's registration on a bulk port; free while owner is empty.
struct PortClient {
    FILE_OBJECT* owner;
    ULONG bufferSize;
    UCHAR* mapped;
    MDL* mdl;
    BOOLEAN locked;
    KEVENT* receiveEvent;
    KEVENT* sendEvent;
    UCHAR inCable;
    UCHAR outCable;
    ReceiveRing* ring;
};

struct MidiTransport {
    DEVEXT* device;
    ULONG slot;          // 0 to 15 in the transport's device table
    ULONG deviceNumber;  // the device number given at start
    DEVICE_OBJECT* lower;
    BOOLEAN lowerReferenced;

    MidiEndpointSet sets[2];
    USBD_PIPE_HANDLE pipes[4];  // OUT and IN of set 0, then of set 1 (pipe abort and reset)
    BOOLEAN merged;
    ULONG mergeBulkLibToMidi;
    BOOLEAN mergeSet;
    ULONG midiInPorts;
    ULONG midiOutPorts;
    ULONG bulkInPorts;
    ULONG bulkOutPorts;

    KSPIN_LOCK receiveLock;
    KSPIN_LOCK clientLock;
    KSPIN_LOCK writeLock;
    BOOLEAN locksReady;

    KDPC dpc;
    LONG dpcQueued;
    LONG runAgain;
    LONG started;
    LONG stopped;
    LONG entryGuard[2][2];  // [set][0 OUT, 1 IN]
    LONG busy[2][2];

    LONG recoveryState;
    KMUTEX portRecoveryMutex;  // before DEVEXT::deviceMutex (lock order stated there)
    LONG recoveryWork;
    KEVENT recoveryIdle;
    LONG resetPortNeeded;
    LONG deviceGone;
    LONG outstanding;  // requests in flight, plus the transport's own hold while holdTaken
    LONG holdTaken;
    KEVENT transportIdle;
    LONG recoveriesQueued;  // work items queued since the start (diagnostics)

    MidiRequest requests[kMidiRequestRecords];
    LONG requestTaken[kMidiRequestRecords];

    KTIMER syncTimer;
    KDPC syncTimerDpc;
    IRP* syncIrp;  // the synchronous request the timer cancels

    ReceiveRing* receiveRings[2][kMidiCables][kClientsPerCable];
    PortClient clients[kBulkPortLimit][kClientsPerCable];
    MidiMiniport* miniports[kMidiCables];
};

// --- the transport's device table --------------------------------------------------------------
// Empties the table (driver entry).
void MidiInitializeDeviceTable();
// Takes the lowest free slot; STATUS_INSUFFICIENT_RESOURCES when all 16 are taken.
NTSTATUS MidiTakeSlot(MidiTransport* transport);
void MidiReleaseSlot(MidiTransport* transport);

// --- operations ----------------------------------------------------------------------------------
// Sets the endpoint sets up from the configuration; allocates buffers and parser states.
NTSTATUS StartTransport(DEVEXT* ext);
// Appends one wire packet to the set's OUT ring; dropped when the ring has no room.
void AppendOutPacket(MidiTransport* t, ULONG set, const uint8_t packet[4]);
// Packs `length` bytes for every cable of the mask into the set's OUT ring: all or nothing.
// Returns the bytes taken (length or 0). `tooLarge`, when given, tells a block of more packets
// than the empty ring holds, which no amount of waiting lets in.
ULONG WritePortData(MidiTransport* t, ULONG set, ULONG cableMask, ULONG length, const uint8_t* bytes,
                    bool* tooLarge = nullptr);
// Registers a ring of a MIDI capture stream in the first free slot of (set 0, cable);
// false when all four are taken.
bool RegisterReceiveRing(MidiTransport* t, ULONG cable, ReceiveRing* ring, ULONG* slot);
void UnregisterReceiveRing(MidiTransport* t, ULONG cable, ULONG slot, ReceiveRing* ring);
// Queues the transfer DPC once; nothing before the start or while stopped.
void KickMidiDpc(DEVEXT* ext);
NTSTATUS ScheduleRecovery(DEVEXT* ext, bool resetPort);
// A synchronous request on the lower device; timeoutMs -1 means 2000 ms.
NTSTATUS SubmitMidiUrbSync(DEVEXT* ext, URB* urb, LONG timeoutMs);
void StopTransport(DEVEXT* ext);
void FreeTransport(DEVEXT* ext);
void MidiPowerDown(DEVEXT* ext);
void MidiPowerUp(DEVEXT* ext);
// The bulk set: set 1, or set 0 when merged.
inline ULONG BulkSet(const MidiTransport* t) { return t->merged ? 0 : 1; }
inline bool MidiTransportStopped(const MidiTransport* t) { return t->stopped != 0 || !t->started; }

// --- the streaming engine's port reset -----------------------------------------------------------
// The engine's recovery calls Begin before it resets the port (takes the port-recovery mutex,
// refuses the transport's transfers) and End after it, with the result of the reset; End
// resets the MIDI pipes, clears the error counters and releases the mutex. MidiResetPortNeeded
// tells the engine to reset the port instead of its pipes.
void MidiBeginEnginePortReset(DEVEXT* ext);
void MidiEndEnginePortReset(DEVEXT* ext, bool portResetSucceeded);
bool MidiResetPortNeeded(DEVEXT* ext);

// --- the driver frame ------------------------------------------------------------------------------
// Starts the transport and creates the MIDI ports (start-device).
NTSTATUS CreateMidiPorts(DEVEXT* ext, IRP* irp, IResourceList* resources);
// Surprise removal: the transport stops at once.
void MidiMarkStopped(DEVEXT* ext);
// Power-down and power-up.
void MidiStopAndWait(DEVEXT* ext);
void MidiRestart(DEVEXT* ext);
// Removal: stop, then free (after the port clients went).
void MidiTeardown(DEVEXT* ext);
void MidiWaitIdle(DEVEXT* ext);
// Releases the port clients that the handle opened (null: every client). PortMutex held.
void ReleasePortClients(DEVEXT* ext, FILE_OBJECT* owner);

}  // namespace xh::driver
