// The bulk-transfer library's interface: IUsbBulk, IUsbBulkDev, IUsbBulkPort, the three
// observer interfaces that clients implement, and the records they exchange. The one
// definition: the library implements it and every client compiles it (xhclient/usbbulk.h
// names the same types). Records have the x64 layout; an x86 build has the same fields with
// 4-byte pointers.
//
// Every object is free-threaded: calls may come from any thread. Observers are called on the
// library's threads (and a direct asynchronous send's completion on the sender's thread) with
// a library lock held: they return quickly and never wait for a thread that calls the library.
// Each interface ends with a virtual destructor (its last slot), which clients never call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xh/ids.h"
#include "xhplat/com.h"

namespace xh::bulk {


// One device as the library lists it: 1564 bytes, texts UTF-16 with their length before them.
struct UsbBulkDeviceRecord {
    uint32_t IsPlyxDevice;
    uint32_t SampleRate;
    uint32_t InChannels;
    uint32_t OutChannels;
    uint16_t VendorId;
    uint16_t ProductId;
    uint16_t DeviceRelease;
    uint16_t DeviceNameLength;
    char16_t DeviceName[256];
    uint16_t SerialNumberLength;
    char16_t SerialNumber[256];
    uint16_t InterfacePathLength;
    char16_t InterfacePath[256];
};
static_assert(sizeof(UsbBulkDeviceRecord) == 1564);
static_assert(offsetof(UsbBulkDeviceRecord, SampleRate) == 4);
static_assert(offsetof(UsbBulkDeviceRecord, OutChannels) == 12);
static_assert(offsetof(UsbBulkDeviceRecord, VendorId) == 16);
static_assert(offsetof(UsbBulkDeviceRecord, ProductId) == 18);
static_assert(offsetof(UsbBulkDeviceRecord, DeviceRelease) == 20);
static_assert(offsetof(UsbBulkDeviceRecord, DeviceNameLength) == 22);
static_assert(offsetof(UsbBulkDeviceRecord, DeviceName) == 24);
static_assert(offsetof(UsbBulkDeviceRecord, SerialNumberLength) == 536);
static_assert(offsetof(UsbBulkDeviceRecord, SerialNumber) == 538);
static_assert(offsetof(UsbBulkDeviceRecord, InterfacePathLength) == 1050);
static_assert(offsetof(UsbBulkDeviceRecord, InterfacePath) == 1052);

// Out-parameter of GetDeviceList; Records come from the COM task allocator, the caller frees.
struct UsbBulkDeviceList {
    uint32_t Count;
    UsbBulkDeviceRecord* Records;
};
// x64: Records at 8, 16 bytes; x86: at 4, 8 bytes.
static_assert(offsetof(UsbBulkDeviceList, Records) == sizeof(void*));
static_assert(sizeof(UsbBulkDeviceList) == 2 * sizeof(void*));

// Data of a receive notification (code 1); the bytes are valid during the call only.
struct UsbBulkPortData {
    uint32_t Length;
    const uint8_t* Bytes;
};
static_assert(offsetof(UsbBulkPortData, Bytes) == sizeof(void*));
static_assert(sizeof(UsbBulkPortData) == 2 * sizeof(void*));

enum UsbBulkSendMode : uint32_t {
    kUsbBulkSendSynchronous = 1,
    kUsbBulkSendDirect = 2,
    kUsbBulkSendAsynchronous = 3,
};

static_assert(sizeof(UsbBulkSendMode) == 4);

inline constexpr uint32_t kUsbBulkMaxSend = 65536;
// Port observer masks and codes.
inline constexpr uint32_t kPortEventReceived = 1;
inline constexpr uint32_t kPortEventSendDone = 4;

struct IUsbBulkPort;

// Device list changed (code 1); called on the library's observation thread.
struct IUsbBulkObserver : IUnknown {
    virtual HRESULT XH_COMCALL Notify(uint32_t code) = 0;
    virtual ~IUsbBulkObserver() = default;
};
// Device parameters changed (code 1).
struct IUsbBulkDevObserver : IUnknown {
    virtual HRESULT XH_COMCALL Notify(uint32_t code) = 0;
    virtual ~IUsbBulkDevObserver() = default;
};
// Code 1: data is a UsbBulkPortData*, context null. Code 4: data is 1 (success) or 0 as a
// value, context the one given to Send.
struct IUsbBulkPortObserver : IUnknown {
    virtual HRESULT XH_COMCALL Notify(IUsbBulkPort* port, uint32_t code, void* data,
                                      void* context) = 0;
    virtual ~IUsbBulkPortObserver() = default;
};

struct IUsbBulkPort : IUnknown {
    virtual HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkPortObserver* observer) = 0;  // 3
    virtual HRESULT XH_COMCALL Send(uint32_t mode, uint32_t length, const void* data,
                                    void* context) = 0;                                     // 4
    virtual HRESULT XH_COMCALL Reserved(uint32_t value) = 0;                                // 5
    virtual ~IUsbBulkPort() = default;
};

struct IUsbBulkDev : IUnknown {
    virtual HRESULT XH_COMCALL GetPortCount(uint32_t* count) = 0;                          // 3
    virtual HRESULT XH_COMCALL OpenPort(uint32_t index, IUsbBulkPort** port) = 0;          // 4
    virtual HRESULT XH_COMCALL ResetDevice(uint32_t flags) = 0;                            // 5
    virtual HRESULT XH_COMCALL GetDeviceInfo(UsbBulkDeviceRecord* record) = 0;             // 6
    virtual HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkDevObserver* observer) = 0;  // 7
    virtual ~IUsbBulkDev() = default;
};

struct IUsbBulk : IUnknown {
    virtual HRESULT XH_COMCALL GetDeviceList(UsbBulkDeviceList* list) = 0;                 // 3
    virtual HRESULT XH_COMCALL OpenDevice(uint32_t number, IUsbBulkDev** device) = 0;      // 4
    virtual HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkObserver* observer) = 0;  // 5
    virtual ~IUsbBulk() = default;
};

constexpr IID kIID_IUsbBulk = xhplat::ToGuid(ids::kIidUsbBulk);
constexpr IID kIID_IUsbBulkDev = xhplat::ToGuid(ids::kIidUsbBulkDev);
constexpr IID kIID_IUsbBulkPort = xhplat::ToGuid(ids::kIidUsbBulkPort);
constexpr IID kIID_IUsbBulkObserver = xhplat::ToGuid(ids::kIidUsbBulkObserver);
constexpr IID kIID_IUsbBulkDevObserver = xhplat::ToGuid(ids::kIidUsbBulkDevObserver);
constexpr IID kIID_IUsbBulkPortObserver = xhplat::ToGuid(ids::kIidUsbBulkPortObserver);

}  // namespace xh::bulk
