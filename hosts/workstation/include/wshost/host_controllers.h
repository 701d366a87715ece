// Controller-side interfaces of the workstation host: the plug controller family that set-up
// pages and channel panes answer, matrix definitions, value texts, view builders, host
// devices, the host's parameter objects with their attribute and text-list faces, and the
// media clients. Slot numbers count FUnknown's three first.
#pragma once

#include <cstddef>

#include "interfaces/ibstream.h"
#include "wshost/host_services.h"

namespace xh::host {

// Declares the binary contracts between the workstation host and the controllers, parameters,
// matrix tables and media clients around it: abstract classes whose declaration order fixes the
// slot numbers, and plain structs with a fixed layout. FUnknown takes slots 0 to 2, so the first
// function declared here in an interface is slot 3. One object can answer several of these
// interfaces, and a caller moves between them by asking for another iid. A view asks a controller
// for parameters by name, and a change comes back to the controller with the parameter's id.
// Inserting, removing or reordering a virtual function shifts the slots after it.
#define XH_HOST_IID(name) static constexpr FUID iid{xh::ids::host::name}

class IPlugController : public FUnknown {
public:
    // The view looks parameters up by the names in its description, so a name must match on both
    // sides exactly as the controller compares it.
    virtual tresult XH_COMCALL getParameter(const char8* name, FUnknown** parameter) = 0;  // 3
    // The id pairs with the one given to IHostParameter::attach, whose owner is an
    // IPlugController, so one callback can serve many parameters.
    virtual tresult XH_COMCALL parameterChanged(FUnknown* parameter, int32 id) = 0;        // 4
    // A static member takes no room in the object and no slot in the function table, so its place
    // in the class does not affect the numbering.
    XH_HOST_IID(kIidPlugController);
};

// Derives from FUnknown and not from IPlugController, so its own numbering starts again at slot 3.
// A controller that offers both has two separate function tables, and a pointer to one must not be
// cast to the other; ask the object for the iid instead.
class IPlugController2 : public FUnknown {
public:
    virtual tresult XH_COMCALL queryFeature(const char8* name) = 0;  // 3
    XH_HOST_IID(kIidPlugController2);
};

class IPlugController3 : public FUnknown {
public:
    // The result is an untyped pointer, so only the name tells what it points to. Both sides must
    // agree on the type for each name, since the compiler cannot catch a mismatch.
    virtual tresult XH_COMCALL getNamedObject(const char8* name, void** object) = 0;  // 3
    XH_HOST_IID(kIidPlugController3);
};

// The host calls slots 3-6.
class IMatrixDef : public FUnknown {
public:
    // Hands out a pointer and copies nothing into a caller's buffer, so the text must stay valid
    // after the call returns.
    virtual tresult XH_COMCALL findItem(int32 row, const char8* column, const char16** text) = 0;  // 3
    virtual tresult XH_COMCALL setItemValue(int32 row, const char8* column, const char16* text) = 0;  // 4
    // The state is written through a bool pointer, while setItemState takes an int32. An
    // implementation must not write a whole int32 here, or it overwrites the bytes next to the
    // caller's bool.
    virtual tresult XH_COMCALL getItemState(int32 row, const char8* column, bool* state) = 0;  // 5
    virtual tresult XH_COMCALL setItemState(int32 row, const char8* column, int32 value) = 0;  // 6
    XH_HOST_IID(kIidMatrixDef);
};

// A matrix parameter of the host: shows a matrix definition's rows. It also answers
// IHostParameter, so a controller's container keeps it under an id. What the two settings
// mean is the host's.
class IMatrixParameter : public FUnknown {
public:
    // Since no reference is taken, the definition's owner must keep it alive for as long as the
    // parameter may still call it.
    virtual tresult XH_COMCALL setMatrixDef(IMatrixDef* definition) = 0;  // 3: not counted
    virtual tresult XH_COMCALL setFirstSetting(int32 value) = 0;           // 4
    virtual tresult XH_COMCALL setSecondSetting(int32 value) = 0;          // 5
    // Returns the number itself and not a result code, so 0 means no items here, not success.
    virtual int32 XH_COMCALL countItems() = 0;                             // 6
    // The host asks the definition again for the item's cells.
    virtual tresult XH_COMCALL refreshItem(int32 item) = 0;  // 7
    XH_HOST_IID(kIidMatrixParameter);
};

// Host service: a new matrix parameter for each request (add-referenced).
class IMatrixParameterFactory : public FUnknown {
public:
    virtual tresult XH_COMCALL createMatrixParameter(IMatrixParameter** parameter) = 0;  // 3
    XH_HOST_IID(kIidMatrixParameterFactory);
};

// The host calls slots 3 and 4.
class IValueStringRepresentation : public FUnknown {
public:
    // The buffer belongs to the caller, so the implementation must keep the text and its
    // terminator within size.
    virtual tresult XH_COMCALL toString(FUnknown* parameter, char16* text, int32 size) = 0;  // 3
    virtual tresult XH_COMCALL fromString(FUnknown* parameter, const char16* text) = 0;      // 4
    XH_HOST_IID(kIidValueStringRepresentation);
};

class IViewBuilder : public FUnknown {
public:
    // The view comes back as a plain FUnknown; a caller that needs more than reference counting
    // has to ask it for the wanted interface.
    virtual tresult XH_COMCALL createView(const char8* name, int32 reserved, FUnknown** view) = 0;  // 3
    XH_HOST_IID(kIidViewBuilder);
};

// Six fillers stand between getName and requestSetupWindow: slot 3, then 4 to 9, which puts
// requestSetupWindow at 10. They are pure virtual like the rest, so a device must define them even
// if they do nothing.
class IPlugDevice : public FUnknown {
public:
    virtual const char8* XH_COMCALL getName() = 0;          // 3
    virtual void XH_COMCALL reserved4() = 0;
    virtual void XH_COMCALL reserved5() = 0;
    virtual void XH_COMCALL reserved6() = 0;
    virtual tresult XH_COMCALL reserved7() = 0;
    virtual tresult XH_COMCALL reserved8() = 0;
    virtual tresult XH_COMCALL reserved9() = 0;
    virtual tresult XH_COMCALL requestSetupWindow() = 0;     // 10
    // The two fillers after the last named function extend the table to slot 12, so a call to slot
    // 11 or 12 still lands on a function of the device and not past the table's end.
    virtual TBool XH_COMCALL reserved11() = 0;
    virtual TBool XH_COMCALL reserved12() = 0;
    XH_HOST_IID(kIidPlugDevice);
};

// A host parameter: plain (on/off), range (0..maximum) or list (steps through texts).
class IHostParameter : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;
    virtual void XH_COMCALL reserved4() = 0;
    virtual int32 XH_COMCALL getValue() = 0;                                          // 5
    virtual void XH_COMCALL reserved6() = 0;
    virtual void XH_COMCALL reserved7() = 0;
    virtual void XH_COMCALL reserved8() = 0;
    // The owner is passed as an IPlugController pointer, so a controller with several interfaces
    // must hand over that face and not its FUnknown from another base.
    virtual tresult XH_COMCALL attach(IPlugController* owner, int32 id) = 0;          // 9
    virtual void XH_COMCALL reserved10() = 0;
    virtual int32 XH_COMCALL getId() = 0;                                             // 11
    virtual void XH_COMCALL reserved12() = 0;
    virtual void XH_COMCALL reserved13() = 0;
    virtual void XH_COMCALL reserved14() = 0;
    virtual void XH_COMCALL reserved15() = 0;
    virtual void XH_COMCALL reserved16() = 0;
    // The size goes by pointer here, unlike IValueStringRepresentation::toString, which takes it
    // by value; the two cannot share a call site.
    virtual tresult XH_COMCALL toString(char16* text, int32* size) = 0;               // 17
    virtual tresult XH_COMCALL selectText(const char16* text, int32 reserved) = 0;    // 18
    virtual tresult XH_COMCALL setValue(int32 value, TBool notify) = 0;               // 19
    virtual tresult XH_COMCALL setMinimum(int32 value) = 0;                           // 20
    virtual tresult XH_COMCALL setMaximum(int32 value) = 0;                           // 21
    virtual int32 XH_COMCALL getMinimum() = 0;                                        // 22
    virtual int32 XH_COMCALL getMaximum() = 0;                                        // 23
    XH_HOST_IID(kIidHostParameter);
};

// Another face of a host parameter. The 29 fillers cover slots 3 to 31, so setDefault falls on 3 +
// 29 = 32; dropping one would move the four named functions down by one.
class IParameterAttributes : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;
    virtual void XH_COMCALL reserved4() = 0;
    virtual void XH_COMCALL reserved5() = 0;
    virtual void XH_COMCALL reserved6() = 0;
    virtual void XH_COMCALL reserved7() = 0;
    virtual void XH_COMCALL reserved8() = 0;
    virtual void XH_COMCALL reserved9() = 0;
    virtual void XH_COMCALL reserved10() = 0;
    virtual void XH_COMCALL reserved11() = 0;
    virtual void XH_COMCALL reserved12() = 0;
    virtual void XH_COMCALL reserved13() = 0;
    virtual void XH_COMCALL reserved14() = 0;
    virtual void XH_COMCALL reserved15() = 0;
    virtual void XH_COMCALL reserved16() = 0;
    virtual void XH_COMCALL reserved17() = 0;
    virtual void XH_COMCALL reserved18() = 0;
    virtual void XH_COMCALL reserved19() = 0;
    virtual void XH_COMCALL reserved20() = 0;
    virtual void XH_COMCALL reserved21() = 0;
    virtual void XH_COMCALL reserved22() = 0;
    virtual void XH_COMCALL reserved23() = 0;
    virtual void XH_COMCALL reserved24() = 0;
    virtual void XH_COMCALL reserved25() = 0;
    virtual void XH_COMCALL reserved26() = 0;
    virtual void XH_COMCALL reserved27() = 0;
    virtual void XH_COMCALL reserved28() = 0;
    virtual void XH_COMCALL reserved29() = 0;
    virtual void XH_COMCALL reserved30() = 0;
    virtual void XH_COMCALL reserved31() = 0;
    // The default is a float while IHostParameter values are int32. A float holds whole numbers
    // exactly only up to 16777216, so 16777217 would arrive as 16777216.
    virtual tresult XH_COMCALL setDefault(float value) = 0;              // 32
    virtual float XH_COMCALL getDefault() = 0;                           // 33
    virtual uint32 XH_COMCALL getFlags() = 0;                            // 34
    virtual tresult XH_COMCALL setFlag(uint32 flag, int32 reserved) = 0;  // 35
    XH_HOST_IID(kIidParameterAttributes);
};

// The text array carries no count, so its end is found by the null pointer: two texts need an
// array of three pointers. Without the last one a reader runs on into whatever memory follows.
class IParameterTextList : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;
    // A null-terminated array of texts that stays the caller's and must outlive the parameter.
    virtual tresult XH_COMCALL setTexts(const char16* const* texts) = 0;  // 4
    virtual int32 XH_COMCALL countTexts() = 0;                            // 5
    XH_HOST_IID(kIidParameterTextList);
};

// Ten fillers cover slots 4 to 13 between getPath and copyItem, which keeps copyItem at 3 + 1 + 10
// = 14.
class IMediaItem : public FUnknown {
public:
    virtual const char16* XH_COMCALL getPath() = 0;  // 3
    virtual void XH_COMCALL reserved4() = 0;
    virtual void XH_COMCALL reserved5() = 0;
    virtual void XH_COMCALL reserved6() = 0;
    virtual void XH_COMCALL reserved7() = 0;
    virtual void XH_COMCALL reserved8() = 0;
    virtual void XH_COMCALL reserved9() = 0;
    virtual void XH_COMCALL reserved10() = 0;
    virtual void XH_COMCALL reserved11() = 0;
    virtual void XH_COMCALL reserved12() = 0;
    virtual void XH_COMCALL reserved13() = 0;
    // A new item for the same file (add-referenced) into `copy`.
    virtual tresult XH_COMCALL copyItem(IMediaItem** copy) = 0;  // 14
    XH_HOST_IID(kIidMediaItem);
};

// The browse and select calls answer a TBool, where nonzero means yes. This is the reverse of the
// tresult convention, where 0 is success, so returning a success code from selectItem would tell
// the host that the item was refused.
class IMediaSelectClient : public FUnknown {
public:
    virtual IMediaItem* XH_COMCALL currentItem() = 0;           // 3
    virtual TBool XH_COMCALL beginBrowse() = 0;                 // 4
    virtual TBool XH_COMCALL selectItem(IMediaItem* item) = 0;  // 5
    virtual TBool XH_COMCALL cancelBrowse() = 0;                // 6
    XH_HOST_IID(kIidMediaSelectClient);
};

// What a create client tells about a new item: slot 5 sets a named 8-bit text (a variant of
// the text kind, the text may be null) in mode 2.
class IMediaItemAttributes : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;
    virtual void XH_COMCALL reserved4() = 0;
    virtual tresult XH_COMCALL setAttribute(const char8* key, const Kestrafin::FVariant& value, int32 mode) = 0;  // 5
    XH_HOST_IID(kIidMediaItemAttributes);
};

class IMediaCreateClient : public FUnknown {
public:
    // Also a TBool: nonzero accepts the new item and 0 refuses it. The client describes the item
    // through attributes during this call.
    virtual TBool XH_COMCALL createItem(IMediaItem* item, IMediaItemAttributes* attributes) = 0;  // 3
    XH_HOST_IID(kIidMediaCreateClient);
};

// Media service: items are files under a preset folder.
class IMediaService : public FUnknown {
public:
    virtual tresult XH_COMCALL createView(const char8* name, int32 reserved, FUnknown** view) = 0;  // 3
    virtual tresult XH_COMCALL setCreateClient(IMediaCreateClient* client) = 0;  // 4
    virtual tresult XH_COMCALL setSelectClient(IMediaSelectClient* client) = 0;  // 5
    // The folder is 16-bit text while the settings key below is 8-bit, so the two strings need
    // different literals.
    virtual tresult XH_COMCALL setPresetFolder(const char16* path) = 0;          // 6
    virtual tresult XH_COMCALL setSettingsKey(const char8* key) = 0;             // 7
    XH_HOST_IID(kIidMediaService);
};

// Opens media items as streams: mode 2 for writing, 1 for reading. A written stream reaches
// its file when it is closed.
class IMediaStreamService : public FUnknown {
public:
    virtual tresult XH_COMCALL openWrite(IMediaItem* item, int32 mode, Kestrafin::IBStream** stream) = 0;  // 3
    virtual tresult XH_COMCALL openRead(IMediaItem* item, int32 mode, Kestrafin::IBStream** stream) = 0;   // 4
    // A successful openWrite does not yet mean that the file has its content. Close the stream
    // before anything reads the item again.
    virtual tresult XH_COMCALL closeStream(Kestrafin::IBStream* stream) = 0;                                // 5
    XH_HOST_IID(kIidMediaStreamService);
};

// The low-latency standard's direct monitoring, slots 3-13.
struct Plyx3DirectMonitoringInfo {
    uint32 code;
    uint32 reserved;
    uint32 flags;
};
// Three 4-byte fields without padding. The struct crosses a module boundary, so the build stops if
// a change alters its size.
static_assert(sizeof(Plyx3DirectMonitoringInfo) == 12);

struct Plyx3RoutingEntry {
    int32 first;
    int32 second;
    float value;
};
// The size is also the array stride: entry 3 starts at byte 36. A different size would make a
// receiver misread the entries after the first.
static_assert(sizeof(Plyx3RoutingEntry) == 12);

struct Plyx3Routing {
    uint32 stampHigh;
    uint32 stampLow;
    int32 count;
    // Four 4-byte fields come before the pointer, which puts it at byte 16 for both 4-byte and
    // 8-byte pointers. Without this field a 32-bit build would place it at 12.
    uint32 alignment;
    Plyx3RoutingEntry* entries;
};
static_assert(offsetof(Plyx3Routing, entries) == 16);

class IPLYX3DirectMonitoring : public FUnknown {
public:
    virtual tresult XH_COMCALL getInfo(Plyx3DirectMonitoringInfo* info) = 0;           // 3
    virtual tresult XH_COMCALL setEnabled(int32 enabled) = 0;                          // 4
    // Answers with a tresult and not a TBool, so compare it with the result codes; used as a plain
    // condition, a result of 0 would read as false.
    virtual tresult XH_COMCALL isEnabled() = 0;                                        // 5
    virtual tresult XH_COMCALL reserved6() = 0;
    virtual tresult XH_COMCALL reserved7() = 0;
    virtual tresult XH_COMCALL setParameters(uint8_t direction, int32 channel, int32 unused) = 0;  // 8
    virtual tresult XH_COMCALL reserved9() = 0;
    virtual tresult XH_COMCALL reserved10() = 0;
    virtual tresult XH_COMCALL reserved11() = 0;
    virtual tresult XH_COMCALL reserved12() = 0;
    // The struct holds only a pointer to the entries, so the array must stay valid for the whole
    // call, and count is the only bound the receiver has. Four fillers, slots 9 to 12, keep this
    // function at 13.
    virtual tresult XH_COMCALL sendRouting(Plyx3Routing* routing) = 0;                 // 13
    XH_HOST_IID(kIidPlyx3DirectMonitoring);
};

#undef XH_HOST_IID

}  // namespace xh::host
