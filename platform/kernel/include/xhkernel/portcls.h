// Port class and Kernel Streaming: adapter start-up, PcDispatchIrp routing, wave-cyclic and
// MIDI ports, service groups, subdevices, the DMA channel interface, adapter power management,
// the filter descriptors and property requests, and COM-style interfaces of the kernel.
#pragma once

#include "xhkernel/io.h"

namespace xh::km {

// --- kernel COM ------------------------------------------------------------------------------
struct IUnknown {
    virtual NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) = 0;
    virtual ULONG XH_COMCALL AddRef() = 0;
    virtual ULONG XH_COMCALL Release() = 0;
};
using PUNKNOWN = IUnknown*;

// Interface and class ids. IUnknown has its standard value; the rest are this layer's own.
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
#define XH_KM_ID(name, n) \
    inline constexpr GUID name = {0x9C4D2E00u + (n), 0x61A7, 0x4B3C, {0x8F, 0x15, 0x3E, 0x90, 0x27, 0xD4, 0x6B, 0x10}}
XH_KM_ID(IID_IPort, 1);
XH_KM_ID(IID_IPortWaveCyclic, 2);
XH_KM_ID(IID_IPortMidi, 3);
XH_KM_ID(IID_IMiniport, 4);
XH_KM_ID(IID_IMiniportWaveCyclic, 5);
XH_KM_ID(IID_IMiniportWaveCyclicStream, 6);
XH_KM_ID(IID_IMiniportMidi, 7);
XH_KM_ID(IID_IMiniportMidiStream, 8);
XH_KM_ID(IID_IDmaChannel, 9);
XH_KM_ID(IID_IServiceSink, 10);
XH_KM_ID(IID_IServiceGroup, 11);
XH_KM_ID(IID_IAdapterPowerManagement, 12);
XH_KM_ID(IID_IPowerNotify, 13);
XH_KM_ID(IID_IUnregisterSubdevice, 14);
XH_KM_ID(IID_IResourceList, 15);
XH_KM_ID(CLSID_PortWaveCyclic, 16);
XH_KM_ID(CLSID_PortMidi, 17);

// Kernel Streaming ids: the PCM subformat (the wave format GUID that WAVEFORMATEXTENSIBLE
// records carry) and the filter categories have the system's values, so that clients looking
// a filter up by category find ours; the rest are this layer's own.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
XH_KM_ID(KSDATAFORMAT_TYPE_AUDIO, 32);
XH_KM_ID(KSDATAFORMAT_TYPE_MUSIC, 33);
XH_KM_ID(KSDATAFORMAT_SUBTYPE_ANALOG, 34);
XH_KM_ID(KSDATAFORMAT_SUBTYPE_MIDI, 35);
XH_KM_ID(KSDATAFORMAT_SUBTYPE_MIDI_BUS, 36);
XH_KM_ID(KSDATAFORMAT_SPECIFIER_NONE, 37);
XH_KM_ID(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 38);
XH_KM_ID(KSDATAFORMAT_SPECIFIER_DSOUND, 39);
inline constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_CAPTURE = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_RENDER = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_TOPOLOGY = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
// The pin property set, and the wildcard that matches any format, subformat or specifier.
inline constexpr GUID KSPROPSETID_Pin = {0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
inline constexpr GUID KSDATAFORMAT_WILDCARD = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
XH_KM_ID(KSNODETYPE_ADC, 44);
XH_KM_ID(KSNODETYPE_DAC, 45);
XH_KM_ID(KSNODETYPE_SPEAKER, 46);
XH_KM_ID(KSNODETYPE_LINE_CONNECTOR, 47);
XH_KM_ID(KSAUDFNAME_MIDI, 48);
XH_KM_ID(KSMUSIC_TECHNOLOGY_PORT, 49);
#undef XH_KM_ID

// --- KS records ------------------------------------------------------------------------------
enum KSSTATE { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 };
enum KSPIN_DATAFLOW { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 };
enum KSPIN_COMMUNICATION { KSPIN_COMMUNICATION_NONE = 0, KSPIN_COMMUNICATION_SINK = 1,
                           KSPIN_COMMUNICATION_SOURCE = 2, KSPIN_COMMUNICATION_BOTH = 3,
                           KSPIN_COMMUNICATION_BRIDGE = 4 };

struct KSIDENTIFIER {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
using KSPROPERTY = KSIDENTIFIER;
inline constexpr ULONG KSPROPERTY_TYPE_GET = 0x1;
inline constexpr ULONG KSPROPERTY_TYPE_SET = 0x2;
inline constexpr ULONG KSPROPERTY_TYPE_BASICSUPPORT = 0x200;
inline constexpr ULONG KSPROPERTY_PIN_DATAINTERSECTION = 4;
inline constexpr ULONG IOCTL_KS_PROPERTY = CTL_CODE(FILE_DEVICE_KS, 0x000, METHOD_NEITHER, FILE_ANY_ACCESS);

// A property addressed to one pin of a filter.
struct KSP_PIN {
    KSPROPERTY Property;
    ULONG PinId;
    ULONG Reserved;
};
static_assert(sizeof(KSP_PIN) == 32);
// Header of a list of variable-sized items; Size counts the header and every item, each item
// starting on an 8-byte boundary.
struct KSMULTIPLE_ITEM {
    ULONG Size;
    ULONG Count;
};

// Eight-byte aligned, as the system's record is (a union with a 64-bit alignment member), so
// the records that extend it have the system's sizes.
struct alignas(8) KSDATARANGE {
    ULONG FormatSize;
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
};
using KSDATAFORMAT = KSDATARANGE;
static_assert(sizeof(KSDATARANGE) == 64);

struct KSDATARANGE_AUDIO {
    KSDATARANGE DataRange;
    ULONG MaximumChannels;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
};
struct KSDATARANGE_MUSIC {
    KSDATARANGE DataRange;
    GUID Technology;
    ULONG Channels;
    ULONG Notes;
    ULONG ChannelMask;
};
static_assert(sizeof(KSDATARANGE_AUDIO) == 88);
static_assert(sizeof(KSDATARANGE_MUSIC) == 96);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    USHORT wFormatTag;
    USHORT nChannels;
    ULONG nSamplesPerSec;
    ULONG nAvgBytesPerSec;
    USHORT nBlockAlign;
    USHORT wBitsPerSample;
    USHORT cbSize;
};
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    USHORT wValidBitsPerSample;
    ULONG dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
inline constexpr USHORT WAVE_FORMAT_PCM = 1;
inline constexpr USHORT WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

struct KSDATAFORMAT_WAVEFORMATEX {
    KSDATAFORMAT DataFormat;
    WAVEFORMATEX WaveFormatEx;
};
struct KSDATAFORMAT_WAVEFORMATEXTENSIBLE {
    KSDATAFORMAT DataFormat;
    WAVEFORMATEXTENSIBLE WaveFormatExt;
};
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEX) == 88);  // 64 + 18, padded to a multiple of 8
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) == 104);

struct KSPIN_DESCRIPTOR {
    ULONG InterfacesCount;
    const void* Interfaces;
    ULONG MediumsCount;
    const void* Mediums;
    ULONG DataRangesCount;
    const KSDATARANGE* const* DataRanges;
    KSPIN_DATAFLOW DataFlow;
    KSPIN_COMMUNICATION Communication;
    const GUID* Category;
    const GUID* Name;
    ULONG ConstrainedDataRangesCount;
    const KSDATARANGE* const* ConstrainedDataRanges;
};

struct PCPROPERTY_REQUEST;
using PCPFNPROPERTY_HANDLER = NTSTATUS (*)(PCPROPERTY_REQUEST* request);
struct PCPROPERTY_ITEM {
    const GUID* Set;
    ULONG Id;
    ULONG Flags;  // KSPROPERTY_TYPE_* verbs the handler serves
    PCPFNPROPERTY_HANDLER Handler;
};
struct PCAUTOMATION_TABLE {
    ULONG PropertyItemSize;
    ULONG PropertyCount;
    const PCPROPERTY_ITEM* Properties;
    ULONG EventItemSize;
    ULONG EventCount;
    const void* Events;
    ULONG MethodItemSize;
    ULONG MethodCount;
    const void* Methods;
};
struct PCPIN_DESCRIPTOR {
    ULONG MaxGlobalInstanceCount;
    ULONG MaxFilterInstanceCount;
    ULONG MinFilterInstanceCount;
    const PCAUTOMATION_TABLE* AutomationTable;
    KSPIN_DESCRIPTOR KsPinDescriptor;
};
struct PCNODE_DESCRIPTOR {
    ULONG Flags;
    const PCAUTOMATION_TABLE* AutomationTable;
    const GUID* Type;
    const GUID* Name;
};
inline constexpr ULONG PCFILTER_NODE = 0xFFFFFFFFu;
struct PCCONNECTION_DESCRIPTOR {
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};
struct PCFILTER_DESCRIPTOR {
    ULONG Version;
    const PCAUTOMATION_TABLE* AutomationTable;
    ULONG PinSize;
    ULONG PinCount;
    const PCPIN_DESCRIPTOR* Pins;
    ULONG NodeSize;
    ULONG NodeCount;
    const PCNODE_DESCRIPTOR* Nodes;
    ULONG ConnectionCount;
    const PCCONNECTION_DESCRIPTOR* Connections;
    ULONG CategoryCount;
    const GUID* Categories;
};
struct PCPROPERTY_REQUEST {
    IUnknown* MajorTarget;
    IUnknown* MinorTarget;
    ULONG Node;
    const PCPROPERTY_ITEM* PropertyItem;
    ULONG Verb;
    ULONG InstanceSize;
    PVOID Instance;
    ULONG ValueSize;
    PVOID Value;
    IRP* Irp;
};

// --- interfaces --------------------------------------------------------------------------------
struct IResourceList : IUnknown {
    virtual ULONG XH_COMCALL NumberOfEntries() = 0;
};

struct IServiceSink : IUnknown {
    virtual void XH_COMCALL RequestService() = 0;
};
struct IServiceGroup : IServiceSink {
    virtual NTSTATUS XH_COMCALL AddMember(IServiceSink* sink) = 0;
    virtual void XH_COMCALL RemoveMember(IServiceSink* sink) = 0;
    virtual void XH_COMCALL SupportDelayedService() = 0;
    virtual void XH_COMCALL RequestDelayedService(ULONGLONG delay) = 0;
    virtual void XH_COMCALL CancelDelayedService() = 0;
};

struct IPort : IUnknown {
    virtual NTSTATUS XH_COMCALL Init(DEVICE_OBJECT* device, IRP* irp, IUnknown* miniport, IUnknown* adapter,
                                     IResourceList* resources) = 0;
    virtual NTSTATUS XH_COMCALL GetDeviceProperty(ULONG property, ULONG length, PVOID buffer, ULONG* resultLength) = 0;
    virtual NTSTATUS XH_COMCALL NewRegistryKey(ULONG keyType, HANDLE* key) = 0;
};
struct IPortWaveCyclic : IPort {
    virtual void XH_COMCALL Notify(IServiceGroup* serviceGroup) = 0;
};
struct IPortMidi : IPort {
    virtual void XH_COMCALL Notify(IServiceGroup* serviceGroup) = 0;
    virtual void XH_COMCALL RegisterServiceGroup(IServiceGroup* serviceGroup) = 0;
};

// Pin data intersection (the pin property set's data-intersection request on a filter): the
// port walks the client's ranges in order and, for each, the pin's own ranges whose format,
// subformat and specifier match (zero GUIDs match any); it asks the miniport for each such pair
// and intersects by itself when the miniport answers STATUS_NOT_IMPLEMENTED. STATUS_NO_MATCH
// tries the next pair; any other answer ends the request with it (with an output length of 0,
// STATUS_BUFFER_OVERFLOW and the size the format needs).
struct IMiniport : IUnknown {
    virtual NTSTATUS XH_COMCALL GetDescription(const PCFILTER_DESCRIPTOR** description) = 0;
    virtual NTSTATUS XH_COMCALL DataRangeIntersection(ULONG pinId, const KSDATARANGE* clientRange,
                                                      const KSDATARANGE* ownRange, ULONG outputLength,
                                                      PVOID resultantFormat, ULONG* resultantFormatLength) = 0;
};

struct IDmaChannel : IUnknown {
    virtual NTSTATUS XH_COMCALL AllocateBuffer(ULONG size, PHYSICAL_ADDRESS* constraint) = 0;
    virtual void XH_COMCALL FreeBuffer() = 0;
    virtual ULONG XH_COMCALL TransferCount() = 0;
    virtual ULONG XH_COMCALL MaximumBufferSize() = 0;
    virtual ULONG XH_COMCALL AllocatedBufferSize() = 0;
    virtual ULONG XH_COMCALL BufferSize() = 0;
    virtual void XH_COMCALL SetBufferSize(ULONG size) = 0;
    virtual PVOID XH_COMCALL SystemAddress() = 0;
    virtual PHYSICAL_ADDRESS XH_COMCALL PhysicalAddress() = 0;
    virtual PVOID XH_COMCALL GetAdapterObject() = 0;
    virtual void XH_COMCALL CopyTo(PVOID destination, PVOID source, ULONG count) = 0;
    virtual void XH_COMCALL CopyFrom(PVOID destination, PVOID source, ULONG count) = 0;
};

struct IMiniportWaveCyclicStream : IUnknown {
    virtual NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT* format) = 0;
    virtual ULONG XH_COMCALL SetNotificationFreq(ULONG interval, ULONG* framingSize) = 0;
    virtual NTSTATUS XH_COMCALL SetState(KSSTATE state) = 0;
    virtual NTSTATUS XH_COMCALL GetPosition(ULONG* position) = 0;
    virtual NTSTATUS XH_COMCALL NormalizePhysicalPosition(LONGLONG* position) = 0;
    virtual void XH_COMCALL Silence(PVOID buffer, ULONG byteCount) = 0;
};
struct IMiniportWaveCyclic : IMiniport {
    virtual NTSTATUS XH_COMCALL Init(IUnknown* adapter, IResourceList* resources, IPortWaveCyclic* port) = 0;
    virtual NTSTATUS XH_COMCALL NewStream(IMiniportWaveCyclicStream** stream, IUnknown* outer, POOL_TYPE pool,
                                          ULONG pin, bool capture, const KSDATAFORMAT* format,
                                          IDmaChannel** dmaChannel, IServiceGroup** serviceGroup) = 0;
};

struct IMiniportMidiStream : IUnknown {
    virtual NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT* format) = 0;
    virtual NTSTATUS XH_COMCALL SetState(KSSTATE state) = 0;
    virtual NTSTATUS XH_COMCALL Read(PVOID buffer, ULONG length, ULONG* bytesRead) = 0;
    virtual NTSTATUS XH_COMCALL Write(const void* buffer, ULONG length, ULONG* bytesWritten) = 0;
};
struct IMiniportMidi : IMiniport {
    virtual NTSTATUS XH_COMCALL Init(IUnknown* adapter, IResourceList* resources, IPortMidi* port,
                                     IServiceGroup** serviceGroup) = 0;
    virtual void XH_COMCALL Service() = 0;
    virtual NTSTATUS XH_COMCALL NewStream(IMiniportMidiStream** stream, IUnknown* outer, POOL_TYPE pool, ULONG pin,
                                          bool capture, const KSDATAFORMAT* format,
                                          IServiceGroup** serviceGroup) = 0;
};

struct DEVICE_CAPABILITIES;
struct IAdapterPowerManagement : IUnknown {
    virtual void XH_COMCALL PowerChangeState(POWER_STATE newState) = 0;
    virtual NTSTATUS XH_COMCALL QueryPowerChangeState(POWER_STATE newState) = 0;
    virtual NTSTATUS XH_COMCALL QueryDeviceCapabilities(DEVICE_CAPABILITIES* capabilities) = 0;
};
struct IPowerNotify : IUnknown {
    virtual void XH_COMCALL PowerChangeNotify(POWER_STATE state) = 0;
};
struct IUnregisterSubdevice : IUnknown {
    virtual NTSTATUS XH_COMCALL UnregisterSubdevice(DEVICE_OBJECT* device, IUnknown* subdevice) = 0;
};

// --- port class functions ----------------------------------------------------------------------
// The area at the start of a PortCls device extension; the driver's own part follows it.
inline constexpr ULONG PORT_CLASS_DEVICE_EXTENSION_SIZE = 64 * sizeof(ULONG_PTR);
using PCPFNSTARTDEVICE = NTSTATUS (*)(DEVICE_OBJECT* device, IRP* irp, IResourceList* resources);

NTSTATUS PcInitializeAdapterDriver(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath, DRIVER_ADD_DEVICE addDevice);
NTSTATUS PcAddAdapterDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* physicalDevice, PCPFNSTARTDEVICE start,
                            ULONG maxObjects, ULONG deviceExtensionSize);
NTSTATUS PcDispatchIrp(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS PcNewPort(IPort** port, REFCLSID classId);
NTSTATUS PcNewServiceGroup(IServiceGroup** group, IUnknown* outer);
NTSTATUS PcRegisterSubdevice(DEVICE_OBJECT* device, const WCHAR* name, IUnknown* unknown);
NTSTATUS PcRegisterAdapterPowerManagement(IUnknown* unknown, PVOID device);

// The create payload of a pin: a create request whose related file is a filter.
struct KsPinCreate {
    ULONG PinId;
    const KSDATAFORMAT* Format;
};

}  // namespace xh::km
