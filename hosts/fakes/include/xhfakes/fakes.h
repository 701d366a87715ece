// Test doubles of the device memory service and the bulk-transfer library, as in-process
// servers under the real class ids. Other modules create them by class id as they would the
// real ones; tests reach the objects those modules created through the hubs below and script
// them: inject device changes, meters and status, list devices, choose how sends complete,
// and read what was written, requested and sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xh/host_ids.h"
#include "xhclient/quorvel.h"
#include "xhclient/usbbulk.h"

namespace xh::fakes {

// Script of one fake device memory object; queried on its IXHQuorvel.
struct IFakeDeviceMemory : IUnknown {
    // A change that the device made: stored as a device write and told to the value
    // observers on the calling (injecting) thread.
    virtual HRESULT XH_COMCALL InjectChange(uint16_t element, uint16_t channel, int32_t value) = 0;
    // One meter frame to the meter observers, on the calling thread.
    virtual HRESULT XH_COMCALL InjectMeters(const uint32_t* values, uint32_t count) = 0;
    // A status event (codes 0-3) to the status observers, on the calling thread.
    virtual HRESULT XH_COMCALL InjectStatus(uint32_t code, void* data, uint32_t value) = 0;
    // Device presence (Connect fails without it) and the rate GetSampleRate answers.
    virtual void XH_COMCALL SetDevicePresent(bool present) = 0;
    virtual void XH_COMCALL SetSampleRate(uint32_t hz) = 0;
    // The log: one line per write, request, command and effect call, in call order.
    virtual uint32_t XH_COMCALL LogCount() = 0;
    // Copies line `index` (zero-terminated, cut to size - 1); E_INVALIDARG past the end.
    virtual HRESULT XH_COMCALL LogLine(uint32_t index, char* buffer, uint32_t size) = 0;
    virtual void XH_COMCALL ClearLog() = 0;
    // On: every GetValue is logged too ("GetValue element channel"); off at start.
    virtual void XH_COMCALL LogReads(bool on) = 0;
    // From now on GetValue of (element, channel) answers `value`, in range or not, as a
    // device that sent a value out of its range would; SetValue and InjectChange at that
    // address end it.
    virtual void XH_COMCALL AnswerRead(uint16_t element, uint16_t channel, int32_t value) = 0;
};

// Process-wide view of the fake device memory objects (class kClsidFakeDeviceMemoryHub).
struct IFakeDeviceMemoryHub : IUnknown {
    // Live objects in creation order; GetInstance adds a reference.
    virtual uint32_t XH_COMCALL InstanceCount() = 0;
    virtual HRESULT XH_COMCALL GetInstance(uint32_t index, client::IXHQuorvel** object) = 0;
    // Defaults that objects created from now on start with (present, 48000 Hz at first).
    virtual void XH_COMCALL SetDefaults(bool present, uint32_t sampleRate) = 0;
};

// How a port's asynchronous send completes.
enum FakeSendBehaviour : uint32_t {
    kFakeSendAtOnce = 0,   // completion (code 4, 1) before Send returns S_OK
    kFakeSendPending = 1,  // E_PENDING; completion (code 4, 1) later on the library's thread
    kFakeSendRefuse = 2,   // E_FAIL; nothing is sent, no completion
};

// How opening a listed device goes (by its position in the list).
enum FakeDeviceFault : uint32_t {
    kFakeDeviceOpens = 0,      // opens, with the port layout's ports
    kFakeDeviceOpenFails = 1,  // OpenDevice fails
    kFakeDevicePortsFail = 2,  // opens and counts its ports, but none of them opens
};

// Process-wide script of the fake bulk-transfer library (class kClsidFakeUsbBulkHub). Every
// library object shares the scripted device list; each has its own notification thread.
struct IFakeUsbBulkHub : IUnknown {
    // Replaces the present devices; every library object's observers get code 1 on its thread.
    virtual HRESULT XH_COMCALL SetDevices(const client::UsbBulkDeviceRecord* records,
                                          uint32_t count) = 0;
    // Code 1 to the observers of every open device object of device `number`.
    virtual HRESULT XH_COMCALL NotifyDeviceChanged(uint32_t number) = 0;
    virtual void XH_COMCALL SetSendBehaviour(uint32_t behaviour) = 0;
    // Ports that devices opened from now on have, and whether they have an output side.
    virtual void XH_COMCALL SetPortLayout(uint32_t count, bool output) = 0;
    // Bytes the device sends on port `index`: code 1 to every open port of that index.
    virtual HRESULT XH_COMCALL InjectReceive(uint32_t index, const uint8_t* bytes,
                                             uint32_t length) = 0;
    // Returns once every notification posted so far has been delivered.
    virtual void XH_COMCALL Flush() = 0;
    // Blocks that ports accepted, in order (refused ones are not kept).
    virtual uint32_t XH_COMCALL SentCount() = 0;
    // Copies block `index`; *length gets its full size. E_INVALIDARG past the end.
    virtual HRESULT XH_COMCALL GetSent(uint32_t index, uint8_t* buffer, uint32_t size,
                                       uint32_t* length, uint32_t* mode) = 0;
    virtual uint32_t XH_COMCALL LibraryCount() = 0;
    // Back to the start: no devices, sends complete at once, one port with an output side,
    // nothing sent, no simulated device, meter intervals at their real pace. Library objects
    // stay; their observers are not told.
    virtual void XH_COMCALL Reset() = 0;

    // The simulated XH-LN4 behind every port: on, a fresh device (start-up memory, meters off)
    // takes the bytes that ports accept, frame by frame, and its replies come back on the
    // port that sent the request, on the library's thread. Off by default.
    virtual void XH_COMCALL SetSimulatedDevice(bool on) = 0;
    // The device changes a value itself and sends the change on every open port.
    virtual HRESULT XH_COMCALL SimulateChange(uint16_t element, uint16_t channel, int32_t value) = 0;
    // The device sends one meter frame on every open port (only while its meters are on:
    // S_FALSE otherwise).
    virtual HRESULT XH_COMCALL SimulateMeters(const uint32_t* values, uint32_t count) = 0;
    // Texts of the device's version reply (7-bit, at most 8 characters; null: the default text).
    virtual void XH_COMCALL SetSimulatedVersions(const char* first, const char* second,
                                                 const char* third) = 0;
    // A value of the device's memory.
    virtual HRESULT XH_COMCALL SimulatedValue(uint16_t element, uint16_t channel, int32_t* value) = 0;
    // The device's log: one line per frame it took ("change 4 0 3", "client ...", ...).
    virtual uint32_t XH_COMCALL SimulatedLogCount() = 0;
    virtual HRESULT XH_COMCALL SimulatedLogLine(uint32_t index, char* buffer, uint32_t size) = 0;
    // Every byte that reached the device's control cable since it was switched on, as the
    // ports accepted it: copies up to `size` bytes; *length gets the full count.
    virtual HRESULT XH_COMCALL SimulatedReceived(uint8_t* buffer, uint32_t size, uint32_t* length) = 0;
    // How device `number` of the list opens from now on (a FakeDeviceFault); Reset clears it.
    virtual void XH_COMCALL SetDeviceFault(uint32_t number, uint32_t fault) = 0;
    // The signal on the simulated device's analog input `source` (0..3): a steady peak
    // amplitude, 1.0 full scale, 0 still. While its meters are on the device sends a meter
    // frame each meter interval, on every open port. Nothing plays to this device's
    // workstation return (no low-latency path reaches it): its return meters stay at the floor.
    virtual HRESULT XH_COMCALL SetSimulatedSignal(uint32_t source, double peak) = 0;
    // Meter intervals pass at this percent of their real length (100 at start); at 0 they
    // pass only through AdvanceSimulatedMeters. Reset goes back to 100.
    virtual void XH_COMCALL SetSimulatedMeterPace(uint32_t percent) = 0;
    // `intervals` meter intervals pass at once, each sending its frame while the meters are on.
    virtual HRESULT XH_COMCALL AdvanceSimulatedMeters(uint32_t intervals) = 0;
};

constexpr IID kIID_IFakeDeviceMemory = xhplat::ToGuid(ids::fakes::kIidFakeDeviceMemory);
constexpr IID kIID_IFakeDeviceMemoryHub = xhplat::ToGuid(ids::fakes::kIidFakeDeviceMemoryHub);
constexpr IID kIID_IFakeUsbBulkHub = xhplat::ToGuid(ids::fakes::kIidFakeUsbBulkHub);
constexpr CLSID kCLSID_FakeDeviceMemoryHub = xhplat::ToGuid(ids::fakes::kClsidFakeDeviceMemoryHub);
constexpr CLSID kCLSID_FakeUsbBulkHub = xhplat::ToGuid(ids::fakes::kClsidFakeUsbBulkHub);

// --- Helpers for tests and the host double (static library xhfakes_client) ------------------

// Registers both fake servers as in-process servers of their class ids, loading them from
// `folder` (empty: the folder of the running program). S_OK or the first failure.
HRESULT RegisterFakeServers(const std::u16string& folder = {});

// A device record of the XH-LN4 as the library would list it.
client::UsbBulkDeviceRecord MakeDeviceRecord(bool plyxDevice, uint32_t sampleRate = 48000,
                                             std::u16string_view name = u"XH-LN4");

// All log lines of a fake device memory object.
std::vector<std::string> ReadLog(IFakeDeviceMemory* memory);
// All log lines of the simulated device behind the fake bulk library.
std::vector<std::string> ReadSimulatedLog(IFakeUsbBulkHub* hub);
// All bytes that reached the simulated device's control cable.
std::vector<uint8_t> ReadSimulatedReceived(IFakeUsbBulkHub* hub);

}  // namespace xh::fakes
