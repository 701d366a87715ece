// The driver's private control channel: control codes and every record that crosses it.
// Compiled unchanged by the kernel driver and by its three user-mode clients (low-latency
// DLL, bulk-transfer library, control panel), so it uses no kernel types; 16-bit text is
// char16_t. All records are little-endian with the sizes and offsets asserted below on every
// target. 64-bit handle and address fields carry a 32-bit caller's value in their low half.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xh/buffer_presets.h"
#include "xh/device_table.h"
#include "xh/ids.h"

namespace xh::zkusb {

// --- the device interface ------------------------------------------------------------------
inline constexpr const ids::GuidValue& kControlInterfaceClass = ids::kDeviceInterfaceControl;
// The reference string of the interface; a handle opened on it carries the file name "\PlyxControl".
inline constexpr char16_t kReferenceString[] = u"PlyxControl";
inline constexpr char16_t kControlFileName[] = u"\\PlyxControl";
inline constexpr uint32_t kInterfaceVersion = 0x02000000;

// --- control codes ---------------------------------------------------------------------------
// Device type 0x22, any access, functions 0x800 to 0x817; buffered except the buffer mapping.
constexpr uint32_t controlCode(uint32_t function, uint32_t method) {
    return (0x22u << 16) | (function << 2) | method;
}
inline constexpr uint32_t kMethodBuffered = 0;
inline constexpr uint32_t kMethodNeither = 3;

inline constexpr uint32_t IOCTL_ZKUSB_GET_DEVICE_INFO = controlCode(0x800, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_SET_STREAM_PARAMS = controlCode(0x801, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_SET_SAMPLE_RATE = controlCode(0x804, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_START_STREAMING = controlCode(0x805, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_STOP_STREAMING = controlCode(0x806, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_MAP_BUFFERS = controlCode(0x807, kMethodNeither);
inline constexpr uint32_t IOCTL_ZKUSB_UNMAP_BUFFERS = controlCode(0x808, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_GET_INTERFACE_VERSION = controlCode(0x809, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_RESET = controlCode(0x80A, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE = controlCode(0x80B, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_GET_LATENCY_TABLE = controlCode(0x80C, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_CLAIM_PLYX = controlCode(0x80D, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_GET_CHANNEL_LIST = controlCode(0x80E, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_GET_CLOCK_SOURCES = controlCode(0x80F, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_SELECT_CLOCK_SOURCE = controlCode(0x810, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_OPEN_PORT = controlCode(0x811, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_CLOSE_PORT = controlCode(0x812, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_READ_PORT = controlCode(0x813, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_WRITE_PORT = controlCode(0x814, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_SET_FORMAT_MODE = controlCode(0x815, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_GET_STATUS = controlCode(0x816, kMethodBuffered);
inline constexpr uint32_t IOCTL_ZKUSB_READ_DEVICE_VALUE = controlCode(0x817, kMethodBuffered);

static_assert(IOCTL_ZKUSB_GET_DEVICE_INFO == 0x222000);
static_assert(IOCTL_ZKUSB_SET_STREAM_PARAMS == 0x222004);
static_assert(IOCTL_ZKUSB_SET_SAMPLE_RATE == 0x222010);
static_assert(IOCTL_ZKUSB_MAP_BUFFERS == 0x22201F);
static_assert(IOCTL_ZKUSB_GET_INTERFACE_VERSION == 0x222024);
static_assert(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE == 0x222040);
static_assert(IOCTL_ZKUSB_WRITE_PORT == 0x222050);
static_assert(IOCTL_ZKUSB_READ_DEVICE_VALUE == 0x22205C);

// --- rates and format modes ------------------------------------------------------------------
// Bit i of every rate mask is entry i.
inline constexpr const std::array<uint32_t, 11>& RateTable = devices::kRateTable;

enum ZkusbFormatMode : uint32_t {
    ZkusbFormatPcm = 0,
    ZkusbFormatDsdOverPcmSingle = 1,
    ZkusbFormatDsdOverPcmDouble = 2,
    ZkusbFormatNativeDsd = 3,
    ZkusbFormatDsdInterface = 256,
};

// Sample types of the low-latency standard.
inline constexpr uint32_t kSampleTypeInt16 = 16;
inline constexpr uint32_t kSampleTypeInt24 = 17;
inline constexpr uint32_t kSampleTypeInt32 = 18;
inline constexpr uint32_t kSampleTypeDsd = 33;
inline constexpr uint32_t kSampleTypeNone = 41;

// --- device information ----------------------------------------------------------------------
// Versioned by length: the first 356, 636 or all 724 bytes.
inline constexpr uint32_t kDeviceInfoSizeV1 = 356;
inline constexpr uint32_t kDeviceInfoSizeV2 = 636;
inline constexpr uint32_t kDeviceInfoSizeV3 = 724;

struct ZKUSB_DEVICE_INFO {
    uint16_t VendorId;
    uint16_t ProductId;
    uint16_t DeviceRelease;
    uint16_t Reserved6;
    uint32_t PacketsPerSecond;
    char16_t DeviceName[128];
    uint32_t SampleRate;
    uint32_t FramesPerPacket;
    uint32_t RateMask;
    uint32_t SubslotSize;
    uint32_t BitResolution;
    uint32_t SampleType;
    uint32_t ClientInterfaceVersion;
    uint32_t PlyxBufferPeriod;
    uint8_t InInterface;
    uint8_t InAltSetting;
    uint8_t InEndpoint;
    uint8_t InTerminalLink;
    uint8_t OutInterface;
    uint8_t OutAltSetting;
    uint8_t OutEndpoint;
    uint8_t OutTerminalLink;
    uint32_t InChannels;
    uint32_t InFrameBytes;
    uint32_t InMaxFramesPerPacket;
    uint32_t InLatency;
    uint32_t OutChannels;
    uint32_t OutFrameBytes;
    uint32_t OutMaxFramesPerPacket;
    uint32_t OutLatency;
    uint8_t ControlInterface;
    uint8_t InFeatureUnit;
    uint8_t InMuteChannel;
    uint8_t InVolumeChannel;
    uint8_t OutFeatureUnit;
    uint8_t OutMuteChannel;
    uint8_t OutVolumeChannel;
    uint8_t Reserved347[9];
    // Version 2 on.
    uint32_t MidiInPorts;
    uint32_t MidiOutPorts;
    uint32_t BulkInPorts;
    uint32_t BulkOutPorts;
    char16_t SerialNumber[128];
    uint32_t ClockSourceCount;
    uint32_t CurrentClockSource;
    // Version 3 on.
    uint32_t InTableLatency;
    uint32_t InTransferLatency;
    uint32_t OutTableLatency;
    uint32_t OutTransferLatency;
    uint32_t FormatCapability;
    uint32_t FormatMode;
    uint8_t Reserved660[64];
};
static_assert(sizeof(ZKUSB_DEVICE_INFO) == kDeviceInfoSizeV3);
static_assert(offsetof(ZKUSB_DEVICE_INFO, PacketsPerSecond) == 8);
static_assert(offsetof(ZKUSB_DEVICE_INFO, DeviceName) == 12);
static_assert(offsetof(ZKUSB_DEVICE_INFO, SampleRate) == 268);
static_assert(offsetof(ZKUSB_DEVICE_INFO, SampleType) == 288);
static_assert(offsetof(ZKUSB_DEVICE_INFO, PlyxBufferPeriod) == 296);
static_assert(offsetof(ZKUSB_DEVICE_INFO, InInterface) == 300);
static_assert(offsetof(ZKUSB_DEVICE_INFO, OutTerminalLink) == 307);
static_assert(offsetof(ZKUSB_DEVICE_INFO, InChannels) == 308);
static_assert(offsetof(ZKUSB_DEVICE_INFO, OutLatency) == 336);
static_assert(offsetof(ZKUSB_DEVICE_INFO, ControlInterface) == 340);
static_assert(offsetof(ZKUSB_DEVICE_INFO, OutVolumeChannel) == 346);
static_assert(offsetof(ZKUSB_DEVICE_INFO, MidiInPorts) == kDeviceInfoSizeV1);
static_assert(offsetof(ZKUSB_DEVICE_INFO, BulkOutPorts) == 368);
static_assert(offsetof(ZKUSB_DEVICE_INFO, SerialNumber) == 372);
static_assert(offsetof(ZKUSB_DEVICE_INFO, ClockSourceCount) == 628);
static_assert(offsetof(ZKUSB_DEVICE_INFO, CurrentClockSource) == 632);
static_assert(offsetof(ZKUSB_DEVICE_INFO, InTableLatency) == kDeviceInfoSizeV2);
static_assert(offsetof(ZKUSB_DEVICE_INFO, FormatCapability) == 652);
static_assert(offsetof(ZKUSB_DEVICE_INFO, FormatMode) == 656);
static_assert(offsetof(ZKUSB_DEVICE_INFO, Reserved660) == 660);

// --- stream parameters -------------------------------------------------------------------------
using xh::ZKUSB_STREAM_PARAMS;
using xh::kStreamParamsSizeV1;
using xh::kStreamParamsSizeV2;
using xh::kStreamParamsSizeV3;
using xh::kStreamParamsSizeV4;

// A stream-parameter record of any version followed by the rate and the restart flag; the
// version 4 form. Shorter versions put the two fields right after their own record.
struct ZKUSB_STREAM_PARAMS_RATE {
    ZKUSB_STREAM_PARAMS Params;
    uint32_t SampleRate;
    uint32_t Restart;  // 1: restart the engine even while a low-latency client is mapped
};
static_assert(sizeof(ZKUSB_STREAM_PARAMS_RATE) == 92);
static_assert(offsetof(ZKUSB_STREAM_PARAMS_RATE, SampleRate) == 84);
inline constexpr uint32_t kStreamParamsRateSizeV1 = kStreamParamsSizeV1 + 8;
inline constexpr uint32_t kStreamParamsRateSizeV2 = kStreamParamsSizeV2 + 8;
inline constexpr uint32_t kStreamParamsRateSizeV3 = kStreamParamsSizeV3 + 8;
inline constexpr uint32_t kStreamParamsRateSizeV4 = kStreamParamsSizeV4 + 8;
static_assert(kStreamParamsRateSizeV1 == 32 && kStreamParamsRateSizeV2 == 52 && kStreamParamsRateSizeV3 == 68);

// --- lists -----------------------------------------------------------------------------------
struct ZKUSB_LATENCY_ENTRY {
    uint32_t Rate;
    uint32_t InputLatency;
    uint32_t OutputLatency;
};
static_assert(sizeof(ZKUSB_LATENCY_ENTRY) == 12);

struct ZKUSB_CHANNEL_ENTRY {
    uint32_t Index;    // within its direction
    uint32_t IsInput;  // 1 input, 0 output
    uint64_t Reserved;
    char16_t Name[32];
};
static_assert(sizeof(ZKUSB_CHANNEL_ENTRY) == 80);
static_assert(offsetof(ZKUSB_CHANNEL_ENTRY, Name) == 16);

// The 64-bit field sits at offset 4: packed to 4 bytes on every target.
#pragma pack(push, 4)
struct ZKUSB_CLOCK_SOURCE_ENTRY {
    uint32_t Index;
    uint64_t Reserved4;
    uint32_t Selected;
    uint32_t Reserved16;
    char16_t Name[32];
};
#pragma pack(pop)
static_assert(sizeof(ZKUSB_CLOCK_SOURCE_ENTRY) == 84);
static_assert(offsetof(ZKUSB_CLOCK_SOURCE_ENTRY, Reserved4) == 4);
static_assert(offsetof(ZKUSB_CLOCK_SOURCE_ENTRY, Selected) == 12);
static_assert(offsetof(ZKUSB_CLOCK_SOURCE_ENTRY, Name) == 20);

// Lists are a u32 count followed by the entries.
inline constexpr uint32_t channelListSize(uint32_t n) { return 4 + n * sizeof(ZKUSB_CHANNEL_ENTRY); }
inline constexpr uint32_t clockListSize(uint32_t n) { return 4 + n * sizeof(ZKUSB_CLOCK_SOURCE_ENTRY); }

// --- ports ---------------------------------------------------------------------------------------
struct ZKUSB_PORT_OPEN {
    uint32_t Size;  // must be 40
    uint32_t PortIndex;
    uint32_t ClientBufferSize;
    uint32_t Reserved;
    uint64_t ClientBuffer;
    uint64_t ReceiveEvent;  // 0: none
    uint64_t SendEvent;     // 0: none
};
static_assert(sizeof(ZKUSB_PORT_OPEN) == 40);
static_assert(offsetof(ZKUSB_PORT_OPEN, ClientBuffer) == 16);
static_assert(offsetof(ZKUSB_PORT_OPEN, SendEvent) == 32);

// Port-client id: bits 0-1 client slot, 8-11 port, 16-19 output cable, 20-23 input cable.
constexpr uint32_t portClientId(uint32_t slot, uint32_t port, uint32_t outCable, uint32_t inCable) {
    return (slot & 3) | ((port & 0xF) << 8) | ((outCable & 0xF) << 16) | ((inCable & 0xF) << 20);
}
constexpr uint32_t portClientSlot(uint32_t id) { return id & 3; }
constexpr uint32_t portClientPort(uint32_t id) { return (id >> 8) & 0xF; }
constexpr uint32_t portClientOutCable(uint32_t id) { return (id >> 16) & 0xF; }
constexpr uint32_t portClientInCable(uint32_t id) { return (id >> 20) & 0xF; }

struct ZKUSB_PORT_READ {
    uint32_t OutputBufferSize;
    uint32_t PortClientId;
};
static_assert(sizeof(ZKUSB_PORT_READ) == 8);

struct ZKUSB_PORT_READ_HEADER {
    uint32_t HeaderSize;  // 16
    uint32_t ByteCount;
    uint64_t Reserved;
};
static_assert(sizeof(ZKUSB_PORT_READ_HEADER) == 16);

struct ZKUSB_PORT_WRITE {
    uint32_t PortClientId;
    uint32_t Offset;  // into the client buffer
    uint32_t Length;
};
static_assert(sizeof(ZKUSB_PORT_WRITE) == 12);

// --- status ----------------------------------------------------------------------------------
// The driver fills the record with 0xFF first; fields it does not write keep that fill.
struct ZKUSB_STATUS {
    int64_t EngineMicroseconds;
    int64_t Unused8;
    int64_t SwitchPosition;
    uint8_t Unused24[16];
    int64_t InputFrames;
    int64_t OutputFrames;
    int64_t FeedbackFrames;
    uint32_t ErrorFlags;
    int32_t DeviceValueState;  // -1 none, -2 given up, else running sum of value 0
    uint32_t TotalErrors;
    uint32_t PacketErrors;
    uint32_t DeviceValueSums[16];
    uint32_t Counters[32];
    uint8_t Unused272[64];
};
static_assert(sizeof(ZKUSB_STATUS) == 336);
static_assert(offsetof(ZKUSB_STATUS, InputFrames) == 40);
static_assert(offsetof(ZKUSB_STATUS, ErrorFlags) == 64);
static_assert(offsetof(ZKUSB_STATUS, DeviceValueState) == 68);
static_assert(offsetof(ZKUSB_STATUS, PacketErrors) == 76);
static_assert(offsetof(ZKUSB_STATUS, DeviceValueSums) == 80);
static_assert(offsetof(ZKUSB_STATUS, Counters) == 144);
static_assert(offsetof(ZKUSB_STATUS, Unused272) == 272);

// Counter slots with a fixed meaning outside the engine.
inline constexpr uint32_t kCounterAllErrors = 0;
inline constexpr uint32_t kCounterControlRequestErrors = 2;

// --- shared buffer blocks ----------------------------------------------------------------------
// Playback block: this header, then the output ring.
struct ZKUSB_BUFFER_BLOCK {
    uint32_t HeaderSize;  // 72
    uint32_t InterfaceVersion;
    uint32_t BufferFrames;
    uint32_t InputChannels;
    uint32_t OutputChannels;
    uint32_t NoResetOnMap;
    uint64_t PeriodEvent;
    uint64_t OutputReadyEvent;
    uint64_t SpareEvent;
    uint64_t InputChannelMask;
    uint64_t OutputChannelMask;
    uint32_t SwitchEnable;
    uint32_t Reserved68;
};
static_assert(sizeof(ZKUSB_BUFFER_BLOCK) == 72);
static_assert(offsetof(ZKUSB_BUFFER_BLOCK, PeriodEvent) == 24);
static_assert(offsetof(ZKUSB_BUFFER_BLOCK, OutputChannelMask) == 56);
static_assert(offsetof(ZKUSB_BUFFER_BLOCK, SwitchEnable) == 64);

// Capture block: this header (the status block), then the input ring.
struct ZKUSB_STATUS_BLOCK {
    uint32_t HeaderSize;  // 88
    uint32_t Flags;
    uint32_t SampleRate;
    uint32_t ClockValue;
    uint64_t OutputPosition;
    uint64_t OutputReadPosition;
    uint64_t InputWritePosition;
    uint64_t SwitchPosition;
    uint64_t AckedSwitchPosition;
    uint64_t SwitchTime;
    uint32_t Handshake;
    uint32_t SwitchCount;
    uint32_t ClientCounter0;
    uint32_t CallbacksEntered;
    uint32_t CallbacksLeft;
    uint32_t Reserved84;
};
static_assert(sizeof(ZKUSB_STATUS_BLOCK) == 88);
static_assert(offsetof(ZKUSB_STATUS_BLOCK, OutputPosition) == 16);
static_assert(offsetof(ZKUSB_STATUS_BLOCK, SwitchTime) == 56);
static_assert(offsetof(ZKUSB_STATUS_BLOCK, Handshake) == 64);
static_assert(offsetof(ZKUSB_STATUS_BLOCK, CallbacksLeft) == 80);

// Status-block flags.
inline constexpr uint32_t kFlagResetRequest = 1;
inline constexpr uint32_t kFlagRateChanged = 2;
inline constexpr uint32_t kFlagClockChanged = 4;
inline constexpr uint32_t kFlagOverload = 8;

}  // namespace xh::zkusb
