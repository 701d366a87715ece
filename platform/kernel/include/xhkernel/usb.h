// USB stack, client side: descriptors, URBs, the USB client library calls, the internal
// requests and the bus interface; and the bus that turns them into calls on a device model.
// The simulated device implements UsbDeviceModel.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "xhkernel/io.h"

namespace xh::km {

// --- descriptors (wire layout) --------------------------------------------------------------
#pragma pack(push, 1)
struct USB_COMMON_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
};
struct USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
};
struct USB_CONFIGURATION_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
};
struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};
struct USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
};
struct USB_STRING_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    WCHAR bString[1];
};
#pragma pack(pop)
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);
static_assert(offsetof(USB_DEVICE_DESCRIPTOR, idVendor) == 8);

inline constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 1;
inline constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 2;
inline constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 3;
inline constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 4;
inline constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 5;
inline constexpr UCHAR USB_ENDPOINT_DIRECTION_MASK = 0x80;
inline constexpr UCHAR USB_ENDPOINT_TYPE_MASK = 0x03;
inline constexpr UCHAR USB_ENDPOINT_TYPE_CONTROL = 0;
inline constexpr UCHAR USB_ENDPOINT_TYPE_ISOCHRONOUS = 1;
inline constexpr UCHAR USB_ENDPOINT_TYPE_BULK = 2;
inline constexpr UCHAR USB_ENDPOINT_TYPE_INTERRUPT = 3;
inline constexpr USHORT USB_FEATURE_ENDPOINT_STALL = 0;

// --- URBs ----------------------------------------------------------------------------------
using USBD_PIPE_HANDLE = PVOID;
using USBD_CONFIGURATION_HANDLE = PVOID;
using USBD_INTERFACE_HANDLE = PVOID;

inline constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
inline constexpr USHORT URB_FUNCTION_SELECT_INTERFACE = 0x0001;
inline constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
inline constexpr USHORT URB_FUNCTION_GET_CURRENT_FRAME_NUMBER = 0x0007;
inline constexpr USHORT URB_FUNCTION_CONTROL_TRANSFER = 0x0008;
inline constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
inline constexpr USHORT URB_FUNCTION_ISOCH_TRANSFER = 0x000A;
inline constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE = 0x0010;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_INTERFACE = 0x0011;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT = 0x0012;
inline constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
inline constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
inline constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
inline constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
inline constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
inline constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
inline constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL = 0x001E;
inline constexpr USHORT URB_FUNCTION_CLASS_OTHER = 0x001F;
inline constexpr USHORT URB_FUNCTION_VENDOR_OTHER = 0x0020;
inline constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE = 0x0028;

inline constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 0x1;
inline constexpr ULONG USBD_SHORT_TRANSFER_OK = 0x2;
inline constexpr ULONG USBD_START_ISO_TRANSFER_ASAP = 0x4;
inline constexpr ULONG USBD_DEFAULT_PIPE_TRANSFER = 0x8;
inline constexpr ULONG USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE = 0xFFFFFFFF;

enum USBD_PIPE_TYPE { UsbdPipeTypeControl = 0, UsbdPipeTypeIsochronous = 1, UsbdPipeTypeBulk = 2,
                      UsbdPipeTypeInterrupt = 3 };

struct USBD_PIPE_INFORMATION {
    USHORT MaximumPacketSize;
    UCHAR EndpointAddress;
    UCHAR Interval;
    USBD_PIPE_TYPE PipeType;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG MaximumTransferSize;
    ULONG PipeFlags;
};

struct USBD_INTERFACE_INFORMATION {
    USHORT Length;
    UCHAR InterfaceNumber;
    UCHAR AlternateSetting;
    UCHAR Class;
    UCHAR SubClass;
    UCHAR Protocol;
    UCHAR Reserved;
    USBD_INTERFACE_HANDLE InterfaceHandle;
    ULONG NumberOfPipes;
    USBD_PIPE_INFORMATION Pipes[1];
};

struct USBD_INTERFACE_LIST_ENTRY {
    USB_INTERFACE_DESCRIPTOR* InterfaceDescriptor;
    USBD_INTERFACE_INFORMATION* Interface;
};

struct USBD_ISO_PACKET_DESCRIPTOR {
    ULONG Offset;
    ULONG Length;
    USBD_STATUS Status;
};

struct URB_HEADER {
    USHORT Length;
    USHORT Function;
    USBD_STATUS Status;
    PVOID UsbdDeviceHandle;
    ULONG UsbdFlags;
};
struct URB_HCD_AREA {
    PVOID Reserved8[8];
};
struct URB_SELECT_CONFIGURATION {
    URB_HEADER Hdr;
    USB_CONFIGURATION_DESCRIPTOR* ConfigurationDescriptor;
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;
    USBD_INTERFACE_INFORMATION Interface;
};
struct URB_SELECT_INTERFACE {
    URB_HEADER Hdr;
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;
    USBD_INTERFACE_INFORMATION Interface;
};
struct URB_PIPE_REQUEST {
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG Reserved;
};
struct URB_GET_CURRENT_FRAME_NUMBER {
    URB_HEADER Hdr;
    ULONG FrameNumber;
};
struct URB_CONTROL_TRANSFER {
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    MDL* TransferBufferMDL;
    union URB* UrbLink;
    URB_HCD_AREA hca;
    UCHAR SetupPacket[8];
};
struct URB_CONTROL_DESCRIPTOR_REQUEST {
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG Reserved0;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    MDL* TransferBufferMDL;
    union URB* UrbLink;
    URB_HCD_AREA hca;
    USHORT Reserved1;
    UCHAR Index;
    UCHAR DescriptorType;
    USHORT LanguageId;
    USHORT Reserved2;
};
struct URB_CONTROL_FEATURE_REQUEST {
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG Reserved2;
    ULONG Reserved3;
    PVOID Reserved4;
    MDL* Reserved5;
    union URB* UrbLink;
    URB_HCD_AREA hca;
    USHORT Reserved0;
    USHORT FeatureSelector;
    USHORT Index;
    USHORT Reserved1;
};
struct URB_CONTROL_VENDOR_OR_CLASS_REQUEST {
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG TransferFlags;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    MDL* TransferBufferMDL;
    union URB* UrbLink;
    URB_HCD_AREA hca;
    UCHAR RequestTypeReservedBits;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Reserved1;
};
struct URB_BULK_OR_INTERRUPT_TRANSFER {
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    MDL* TransferBufferMDL;
    union URB* UrbLink;
    URB_HCD_AREA hca;
};
struct URB_ISOCH_TRANSFER {
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    MDL* TransferBufferMDL;
    union URB* UrbLink;
    URB_HCD_AREA hca;
    ULONG StartFrame;
    ULONG NumberOfPackets;
    ULONG ErrorCount;
    USBD_ISO_PACKET_DESCRIPTOR IsoPacket[1];
};

union URB {
    URB_HEADER UrbHeader;
    URB_SELECT_INTERFACE UrbSelectInterface;
    URB_SELECT_CONFIGURATION UrbSelectConfiguration;
    URB_PIPE_REQUEST UrbPipeRequest;
    URB_GET_CURRENT_FRAME_NUMBER UrbGetCurrentFrameNumber;
    URB_CONTROL_TRANSFER UrbControlTransfer;
    URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
    URB_CONTROL_FEATURE_REQUEST UrbControlFeatureRequest;
    URB_CONTROL_VENDOR_OR_CLASS_REQUEST UrbControlVendorClassRequest;
    URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
    URB_ISOCH_TRANSFER UrbIsochronousTransfer;
};

constexpr size_t GET_ISO_URB_SIZE(ULONG packets) {
    return sizeof(URB_ISOCH_TRANSFER) + (packets ? packets - 1 : 0) * sizeof(USBD_ISO_PACKET_DESCRIPTOR);
}
constexpr size_t GET_USBD_INTERFACE_SIZE(ULONG endpoints) {
    return sizeof(USBD_INTERFACE_INFORMATION) + (endpoints ? endpoints - 1 : 0) * sizeof(USBD_PIPE_INFORMATION);
}

// --- internal requests ----------------------------------------------------------------------
inline constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_URB = CTL_CODE(FILE_DEVICE_USB, 0, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG IOCTL_INTERNAL_USB_RESET_PORT = CTL_CODE(FILE_DEVICE_USB, 1, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG IOCTL_INTERNAL_USB_GET_PORT_STATUS = CTL_CODE(FILE_DEVICE_USB, 4, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG IOCTL_INTERNAL_USB_GET_HUB_COUNT = CTL_CODE(FILE_DEVICE_USB, 6, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG IOCTL_INTERNAL_USB_CYCLE_PORT = CTL_CODE(FILE_DEVICE_USB, 7, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG USBD_PORT_ENABLED = 0x1;
inline constexpr ULONG USBD_PORT_CONNECTED = 0x2;

// The bus interface (IRP_MN_QUERY_INTERFACE, version 1).
inline constexpr GUID USB_BUS_INTERFACE_USBDI_GUID = {
    0x7A3F1D20, 0x5B4E, 0x4C11, {0x8E, 0x21, 0x64, 0x0B, 0x7D, 0x19, 0xA2, 0x01}};
inline constexpr USHORT USB_BUSIF_USBDI_VERSION_1 = 1;
struct USBD_VERSION_INFORMATION {
    ULONG USBDI_Version;
    ULONG Supported_USB_Version;
};
struct USB_BUS_INTERFACE_USBDI_V1 {
    USHORT Size;
    USHORT Version;
    PVOID BusContext;
    void (*InterfaceReference)(PVOID context);
    void (*InterfaceDereference)(PVOID context);
    void (*GetUSBDIVersion)(PVOID context, USBD_VERSION_INFORMATION* info, ULONG* hcdCapabilities);
    NTSTATUS (*QueryBusTime)(PVOID context, ULONG* currentUsbFrame);
    NTSTATUS (*SubmitIsoOutUrb)(PVOID context, URB* urb);
    NTSTATUS (*QueryBusInformation)(PVOID context, ULONG level, PVOID buffer, ULONG* length, ULONG* actual);
    BOOLEAN (*IsDeviceHighSpeed)(PVOID context);
};

// --- USB client library ---------------------------------------------------------------------
struct USBD_HANDLE_REC;
using USBD_HANDLE = USBD_HANDLE_REC*;
inline constexpr ULONG USBD_CLIENT_CONTRACT_VERSION_602 = 0x602;

NTSTATUS USBD_CreateHandle(DEVICE_OBJECT* device, DEVICE_OBJECT* target, ULONG contractVersion, ULONG poolTag,
                           USBD_HANDLE* handle);
void USBD_CloseHandle(USBD_HANDLE handle);
NTSTATUS USBD_UrbAllocate(USBD_HANDLE handle, URB** urb);
NTSTATUS USBD_IsochUrbAllocate(USBD_HANDLE handle, ULONG packets, URB** urb);
void USBD_UrbFree(USBD_HANDLE handle, URB* urb);
NTSTATUS USBD_AssignUrbToIoStackLocation(USBD_HANDLE handle, IO_STACK_LOCATION* stack, URB* urb);
// Fills interfaceList[i].Interface with pointers into the new URB.
NTSTATUS USBD_SelectConfigUrbAllocateAndBuild(USBD_HANDLE handle, USB_CONFIGURATION_DESCRIPTOR* config,
                                              USBD_INTERFACE_LIST_ENTRY* interfaceList, URB** urb);
NTSTATUS USBD_SelectInterfaceUrbAllocateAndBuild(USBD_HANDLE handle, USBD_CONFIGURATION_HANDLE configHandle,
                                                 USBD_INTERFACE_LIST_ENTRY* entry, URB** urb);
// -1 in a key field matches anything.
USB_INTERFACE_DESCRIPTOR* USBD_ParseConfigurationDescriptorEx(USB_CONFIGURATION_DESCRIPTOR* config, PVOID start,
                                                              LONG interfaceNumber, LONG alternateSetting,
                                                              LONG interfaceClass, LONG interfaceSubClass,
                                                              LONG interfaceProtocol);
USB_COMMON_DESCRIPTOR* USBD_ParseDescriptors(PVOID buffer, ULONG totalLength, PVOID start, LONG descriptorType);

void UsbBuildGetDescriptorRequest(URB* urb, USHORT length, UCHAR descriptorType, UCHAR index, USHORT languageId,
                                  PVOID buffer, MDL* mdl, ULONG bufferLength, URB* link);
void UsbBuildVendorRequest(URB* urb, USHORT function, USHORT length, ULONG transferFlags, UCHAR reservedBits,
                           UCHAR request, USHORT value, USHORT index, PVOID buffer, MDL* mdl, ULONG bufferLength,
                           URB* link);
void UsbBuildFeatureRequest(URB* urb, USHORT function, USHORT featureSelector, USHORT index, URB* link);
void UsbBuildInterruptOrBulkTransferRequest(URB* urb, USHORT length, USBD_PIPE_HANDLE pipe, PVOID buffer, MDL* mdl,
                                            ULONG bufferLength, ULONG transferFlags, URB* link);
void UsbBuildPipeRequest(URB* urb, USHORT function, USBD_PIPE_HANDLE pipe);

// --- the bus --------------------------------------------------------------------------------

struct UsbDeviceIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::u16string serial;
    bool highSpeed = true;
};

enum class UsbTransferType { Control, Isochronous, Bulk, Interrupt };

// One URB in flight, handed to the device model. The model completes it exactly once, from
// any simulated context (its bus thread, a timer DPC, or at once inside submit).
class UsbTransfer {
public:
    UsbTransferType type = UsbTransferType::Control;
    uint8_t endpoint = 0;       // address with the direction bit; 0 for the default pipe
    bool directionIn = false;
    uint8_t setup[8] = {};      // control transfers: the setup packet the URB stands for
    uint8_t* buffer = nullptr;  // data stage or payload
    uint32_t length = 0;        // bytes asked for (or sent)
    bool shortOk = false;
    // Isochronous: the packets' Offset fields are set by the driver; the model writes Length
    // (IN) and Status of each packet before completing.
    uint32_t startFrame = 0;
    bool asap = false;
    uint32_t packetCount = 0;
    USBD_ISO_PACKET_DESCRIPTOR* packets = nullptr;
    URB* urb = nullptr;
    IRP* irp = nullptr;

    // Sets the URB status and length (bytes moved; ignored for isochronous), and completes the
    // request at DISPATCH_LEVEL. The transfer object is gone afterwards.
    void complete(USBD_STATUS status, uint32_t actualLength);
    bool cancelRequested() const { return irp && irp->Cancel; }

    struct Port* port = nullptr;
};

class UsbDeviceModel {
public:
    virtual UsbDeviceIdentity identity() const = 0;
    // Configuration value 0 unconfigures. A failure status fails the select request.
    virtual USBD_STATUS selectConfiguration(uint8_t configurationValue) = 0;
    virtual USBD_STATUS selectInterface(uint8_t interfaceNumber, uint8_t alternateSetting) = 0;
    // Control (standard, class, vendor, descriptor and feature requests arrive as setup
    // packets), bulk, interrupt and isochronous transfers.
    virtual void submit(UsbTransfer* transfer) = 0;
    // The request was cancelled: complete the transfer with USBD_STATUS_CANCELED (at once or soon).
    virtual void cancel(UsbTransfer* transfer) = 0;
    // Completes every pending transfer of the endpoint as cancelled.
    virtual USBD_STATUS abortPipe(uint8_t endpoint) = 0;
    virtual USBD_STATUS resetPipe(uint8_t endpoint) = 0;
    virtual uint32_t currentFrame() const = 0;
    virtual NTSTATUS portStatus(ULONG* status) = 0;
    virtual NTSTATUS resetPort() = 0;
    virtual NTSTATUS cyclePort() = 0;
    virtual ULONG hubCount() const { return 1; }
    // The device leaves the bus: complete or forget every pending transfer now; the bus
    // completes whatever is left with USBD_STATUS_DEVICE_GONE.
    virtual void detached() = 0;

protected:
    ~UsbDeviceModel() = default;
};

struct Port;

class UsbBus {
public:
    explicit UsbBus(Machine& machine);
    ~UsbBus();

    // Creates the physical device object for the model (instance "USB\VID_v&PID_p\serial"),
    // runs the function driver's AddDevice and starts the device stack. While an earlier stack
    // of the same instance is still being removed, the port is made and STATUS_PENDING
    // returned: its stack follows when that removal finishes.
    NTSTATUS plug(UsbDeviceModel& model, DRIVER_OBJECT* functionDriver, Port** port = nullptr);
    // Device pulled (surprise removal, then removal) or orderly removal (query, removal).
    // IRP_MN_REMOVE_DEVICE waits for the last file open on the stack to close: until then
    // the stack stays (out of ports()), takes no new file and its open handles' requests
    // still reach it. The handles' holders are told (IoManager::notifyDevice): removal asked
    // for, device gone; a pulled device's interfaces are disabled at once.
    void unplug(Port* port, bool surprise = true);
    void unplugAll();
    // Sends a system set-power request to every device stack.
    NTSTATUS setSystemPower(SYSTEM_POWER_STATE state);
    DEVICE_OBJECT* physicalDevice(Port* port) const;
    std::vector<Port*> ports() const;

private:
    void detach(Port* port);
    void finishRemoval(Port* port);
    NTSTATUS startStack(Port* port, Port** out);
    Machine& machine_;
    DRIVER_OBJECT* hub_ = nullptr;
    std::vector<std::unique_ptr<Port>> ports_;
    uint32_t nextIndex_ = 0;
};

}  // namespace xh::km
