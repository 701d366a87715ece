// Client view of the device memory service: IXHQuorvel, IModelService and the three observer
// interfaces that clients implement. The service's module and every client share this header.
//
// Texts are zero-terminated UTF-16 (wchar_t's layout on Windows); booleans are bytes; 16-bit
// arguments travel in 32-bit slots. Texts returned by the service come from the COM task
// allocator and are freed by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xh/ids.h"
#include "xhplat/com.h"

namespace xh::client {

// Write flags of SetValue, SetValues and SetValueAndSend (bit set).
inline constexpr uint32_t kQuorvelWriteClamp = 1;
inline constexpr uint32_t kQuorvelWriteRelative = 2;
inline constexpr uint32_t kQuorvelWriteForce = 4;

// Input of SetValues.
struct ValueRecord {
    uint16_t element;
    uint16_t channel;
    int32_t value;
    uint16_t unused;
    uint16_t flags;
};
static_assert(sizeof(ValueRecord) == 12);
static_assert(offsetof(ValueRecord, value) == 4 && offsetof(ValueRecord, flags) == 10);

// Input of SetMorphingTable; element 0xFFFF ends the array and its value is the
// no-re-apply flag.
struct MemoryRecord {
    uint16_t element;
    uint16_t index;
    int32_t value;
    uint16_t channel;
    uint16_t spare;
};
static_assert(sizeof(MemoryRecord) == 12);
static_assert(offsetof(MemoryRecord, value) == 4 && offsetof(MemoryRecord, channel) == 8);
inline constexpr uint16_t kMemoryRecordEnd = 0xFFFF;

// Send modes of IXHQuorvel::SetCurrentScene: load the image only; load it and send the scene to
// the device, which stores it; load it and send the scene without the store.
inline constexpr uint32_t kSceneLoadOnly = 0;
inline constexpr uint32_t kSceneSendAndStore = 1;
inline constexpr uint32_t kSceneSendAll = 2;

// Status codes of IStatusObserver::Notify.
inline constexpr uint32_t kStatusStoreAnswer = 0;      // a device value arrived (store reply)
inline constexpr uint32_t kStatusVersions = 1;         // data: three UTF-16 text pointers
inline constexpr uint32_t kStatusPresence = 2;         // value 1 attached, 0 detached
inline constexpr uint32_t kStatusSampleRate = 3;       // value in Hz

// A value of the device memory changed; called on the thread that changed it. The text is
// valid during the call only.
struct IMemObserver : IUnknown {
    virtual HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value,
                                      const char16_t* text) = 0;
};

// One meter frame (21-bit values) on the service's meter thread; valid during the call.
struct IMeterObserver : IUnknown {
    virtual HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) = 0;
};

// Status events on the service's threads; the result is ignored.
struct IStatusObserver : IUnknown {
    virtual HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) = 0;
};

// The device memory interface, 33 operations in slot order after IUnknown's.
struct IXHQuorvel : IUnknown {
    virtual HRESULT XH_COMCALL Initialize() = 0;                                        // 3
    virtual HRESULT XH_COMCALL GetValue(uint16_t element, uint16_t channel, int32_t* value,
                                        uint32_t index) = 0;                            // 4
    virtual HRESULT XH_COMCALL SetValue(uint16_t element, uint16_t channel, int32_t value,
                                        uint32_t index, uint32_t flags, bool send) = 0;  // 5
    virtual HRESULT XH_COMCALL GetElementInfo(uint16_t element, int32_t* minimum,
                                              int32_t* maximum, int32_t* isSigned) = 0;  // 6
    virtual HRESULT XH_COMCALL GetInitialValue(uint16_t element, uint16_t channel,
                                               int32_t* value, int32_t* isSigned) = 0;   // 7
    virtual HRESULT XH_COMCALL GetValueText(uint16_t element, uint16_t channel, int32_t value,
                                            char16_t** text) = 0;                       // 8
    virtual HRESULT XH_COMCALL ParseValueText(uint16_t element, uint16_t channel,
                                              const char16_t* text, int32_t* value) = 0;  // 9
    virtual HRESULT XH_COMCALL GetCurrentScene(void** buffer, uint32_t* size,
                                               bool withoutMaster) = 0;                  // 10
    virtual HRESULT XH_COMCALL SetCurrentScene(const void* buffer, uint32_t size,
                                               uint32_t sendMode) = 0;                   // 11
    virtual HRESULT XH_COMCALL GetMorphingTable(void** buffer, uint32_t* size) = 0;      // 12
    virtual HRESULT XH_COMCALL SetMorphingTable(const MemoryRecord* records) = 0;       // 13
    virtual HRESULT XH_COMCALL Reserved(uint32_t a, uint32_t b, uint32_t c) = 0;         // 14
    virtual HRESULT XH_COMCALL AdviseValueObserver(uint16_t element, uint16_t channel,
                                                   IMemObserver* observer) = 0;          // 15
    virtual HRESULT XH_COMCALL UnadviseValueObserver(uint16_t element, uint16_t channel,
                                                     IMemObserver* observer) = 0;        // 16
    virtual HRESULT XH_COMCALL IsModified() = 0;                                         // 17
    virtual HRESULT XH_COMCALL IsChannelModified(uint16_t channel) = 0;                  // 18
    virtual HRESULT XH_COMCALL Connect() = 0;                                            // 19
    virtual HRESULT XH_COMCALL Disconnect() = 0;                                         // 20
    virtual HRESULT XH_COMCALL IsConnected() = 0;                                        // 21
    virtual HRESULT XH_COMCALL ClearModified() = 0;                                      // 22
    virtual HRESULT XH_COMCALL LoadAll(const void* buffer, uint32_t size) = 0;           // 23
    virtual HRESULT XH_COMCALL WriteValueAllChannels(uint16_t element, int32_t value,
                                                     bool send) = 0;                     // 24
    virtual HRESULT XH_COMCALL WriteValue(uint16_t element, uint16_t channel, int32_t value,
                                          bool send) = 0;                                // 25
    virtual HRESULT XH_COMCALL GetCurrentSceneEx(void** buffer, uint32_t* size,
                                                 uint32_t reserved) = 0;                 // 26
    virtual HRESULT XH_COMCALL GetDefaultValue(uint16_t element, uint16_t channel,
                                               int32_t* value, uint32_t index) = 0;      // 27
    virtual HRESULT XH_COMCALL SetValues(const ValueRecord* records, uint16_t count) = 0;  // 28
    virtual HRESULT XH_COMCALL SetValueAndSend(uint16_t element, uint16_t channel,
                                               int32_t value, uint32_t index,
                                               uint32_t flags) = 0;                      // 29
    virtual HRESULT XH_COMCALL InsertEffect(uint32_t type, uint32_t channel,
                                            uint8_t position) = 0;                       // 30
    virtual HRESULT XH_COMCALL RemoveEffect(uint32_t type, uint32_t channel) = 0;        // 31
    virtual HRESULT XH_COMCALL CheckEffectResources(uint32_t type, uint32_t channel) = 0;  // 32
};

// The object's link to the device, reached by QueryInterface on an initialised IXHQuorvel.
struct IModelService : IUnknown {
    virtual HRESULT XH_COMCALL AddMeterObserver(IMeterObserver* observer) = 0;        // 3
    virtual HRESULT XH_COMCALL RemoveMeterObserver(IMeterObserver* observer) = 0;     // 4
    virtual HRESULT XH_COMCALL SendControlSwitchOff() = 0;                            // 5
    virtual HRESULT XH_COMCALL SendControlSwitchOn() = 0;                             // 6
    virtual HRESULT XH_COMCALL SendRequest(uint32_t command, const void* data,
                                           uint32_t length) = 0;                      // 7
    virtual HRESULT XH_COMCALL AddStatusObserver(IStatusObserver* observer) = 0;      // 8
    virtual HRESULT XH_COMCALL RemoveStatusObserver(IStatusObserver* observer) = 0;   // 9
    virtual HRESULT XH_COMCALL Connect() = 0;                                         // 10
    virtual HRESULT XH_COMCALL Disconnect() = 0;                                      // 11
    virtual HRESULT XH_COMCALL GetSampleRate(uint32_t* rate) = 0;                     // 12
    virtual HRESULT XH_COMCALL IsDevicePresent() = 0;                                 // 13
    // Slot 14 is the service's own destructor; clients never call it.
    virtual void XH_COMCALL ReservedDestructorSlot() = 0;                             // 14
    virtual HRESULT XH_COMCALL SendCommand(uint32_t command, const void* data, uint32_t length,
                                           uint32_t hold) = 0;                        // 15
};

constexpr IID kIID_IXHQuorvel = xhplat::ToGuid(ids::kIidXHQuorvel);
constexpr IID kIID_IModelService = xhplat::ToGuid(ids::kIidModelService);
constexpr IID kIID_IMemObserver = xhplat::ToGuid(ids::kIidMemObserver);
constexpr IID kIID_IMeterObserver = xhplat::ToGuid(ids::kIidMeterObserver);
constexpr IID kIID_IStatusObserver = xhplat::ToGuid(ids::kIidStatusObserver);

}  // namespace xh::client
