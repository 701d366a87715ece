// Interfaces of the workstation host as the host extensions and the interface-model plug-ins
// call them: the host context's services and registries. Slots that the extensions use sit
// at their fixed numbers (counted from 0 with FUnknown's three first); fillers keep the
// numbers where the host has operations that no part of the system calls. Results follow
// the host's convention: 0 success, 1 false or not handled.
#pragma once

#include "interfaces/funknown.h"
#include "interfaces/iattributes.h"
#include "interfaces/idependent.h"
#include "xh/host_ids.h"

namespace xh::host {

using Kestrafin::char16;
using Kestrafin::char8;
using Kestrafin::FUID;
using Kestrafin::FUnknown;
using Kestrafin::int32;
using Kestrafin::int64;
using Kestrafin::TBool;
using Kestrafin::tresult;
using Kestrafin::TUID;
using Kestrafin::uint32;

#define XH_HOST_IID(name) static constexpr FUID iid{xh::ids::host::name}

// Answered by the host context: looks a service up by interface id (0 and an added reference).
class IHostServices : public FUnknown {
public:
    virtual tresult XH_COMCALL getService(const TUID iid, void** object) = 0;  // 3
    XH_HOST_IID(kIidHostServices);
};

// Answered by the host context: product name and version text ("Version 6.5.0").
class IHostApplicationInfo : public FUnknown {
public:
    virtual const char16* XH_COMCALL getName() = 0;     // 3
    virtual const char16* XH_COMCALL getVersion() = 0;  // 4
    XH_HOST_IID(kIidHostApplicationInfo);
};

class IIdleHandler : public FUnknown {
public:
    virtual void XH_COMCALL onIdle() = 0;  // 3
    XH_HOST_IID(kIidIdleHandler);
};

class IIdleManager : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;                                      // 3
    virtual tresult XH_COMCALL addIdleHandler(IIdleHandler* handler) = 0;         // 4
    virtual tresult XH_COMCALL removeIdleHandler(IIdleHandler* handler) = 0;      // 5
    XH_HOST_IID(kIidIdleManager);
};

// The registry's second face; slot 15 tells whether handlers may be removed now.
class IIdleManager2 : public IIdleManager {
public:
    virtual void XH_COMCALL reserved6() = 0;
    virtual void XH_COMCALL reserved7() = 0;
    virtual void XH_COMCALL reserved8() = 0;
    virtual void XH_COMCALL reserved9() = 0;
    virtual void XH_COMCALL reserved10() = 0;
    virtual void XH_COMCALL reserved11() = 0;
    virtual void XH_COMCALL reserved12() = 0;
    virtual void XH_COMCALL reserved13() = 0;
    virtual void XH_COMCALL reserved14() = 0;
    virtual TBool XH_COMCALL isRemovalAllowed() = 0;  // 15
    XH_HOST_IID(kIidIdleManager2);
};

class IActionHandler : public FUnknown {
public:
    // query true: only asks whether the handler takes the action.
    virtual tresult XH_COMCALL handleAction(const char8* category, const char8* name,
                                            TBool query) = 0;  // 3
    XH_HOST_IID(kIidActionHandler);
};

class IActionManager : public FUnknown {
public:
    virtual tresult XH_COMCALL addHandler(IActionHandler* handler) = 0;     // 3
    virtual tresult XH_COMCALL removeHandler(IActionHandler* handler) = 0;  // 4
    // Offers an action to every handler in registration order until one answers 0.
    virtual tresult XH_COMCALL performAction(const char8* category, const char8* name,
                                             TBool query) = 0;  // 5
    XH_HOST_IID(kIidActionManager);
};

// An audio or MIDI port of the host.
class IPort : public FUnknown {
public:
    virtual TBool XH_COMCALL isKind(const char8* kind) = 0;  // 3: "audio", "midi", "system"
    virtual TBool XH_COMCALL isActive() = 0;                 // 4
    virtual TBool XH_COMCALL isPresent() = 0;                // 5
    virtual const char16* XH_COMCALL getName() = 0;          // 6
    XH_HOST_IID(kIidPort);
};

// Plain interface (no reference counting).
class IPortRegistryNotification {
public:
    virtual void XH_COMCALL portRegistryChanged(IPort* port) = 0;  // 0
};

class IPortRegistry : public FUnknown {
public:
    virtual tresult XH_COMCALL addNotification(IPortRegistryNotification* n) = 0;     // 3
    virtual tresult XH_COMCALL removeNotification(IPortRegistryNotification* n) = 0;  // 4
    virtual int32 XH_COMCALL countPorts() = 0;                                         // 5
    virtual IPort* XH_COMCALL getPort(int32 index) = 0;                               // 6
    XH_HOST_IID(kIidPortRegistry);
};

class IProject : public FUnknown {
public:
    virtual const char16* XH_COMCALL getName() = 0;                   // 3
    // The project's attribute store (not add-referenced).
    virtual Kestrafin::IAttributes* XH_COMCALL getAttributes() = 0;  // 4
    // Marks the project's item as modified, so the host asks to save it.
    virtual tresult XH_COMCALL setModified() = 0;  // 5
    XH_HOST_IID(kIidProject);
};

class IProjectNotification : public FUnknown {
public:
    virtual void XH_COMCALL attachProject(IProject* project) = 0;      // 3
    virtual void XH_COMCALL detachProject(IProject* project) = 0;      // 4
    virtual void XH_COMCALL setPendingProject(IProject* project) = 0;  // 5
    virtual void XH_COMCALL releaseProject(IProject* project) = 0;     // 6
    XH_HOST_IID(kIidProjectNotification);
};

class IProjectNotification2 : public IProjectNotification {
public:
    virtual void XH_COMCALL refreshProjectItem(IProject* project) = 0;  // 7
    XH_HOST_IID(kIidProjectNotification2);
};

class IProjectStorageNotification : public FUnknown {
public:
    // The project is about to be stored.
    virtual void XH_COMCALL projectStorageNotify(IProject* project) = 0;  // 3
    XH_HOST_IID(kIidProjectStorageNotification);
};

class IProjectManager : public FUnknown {
public:
    virtual tresult XH_COMCALL addNotification(IProjectNotification* n) = 0;                 // 3
    virtual tresult XH_COMCALL removeNotification(IProjectNotification* n) = 0;              // 4
    virtual tresult XH_COMCALL addStorageNotification(IProjectStorageNotification* n) = 0;   // 5
    virtual tresult XH_COMCALL removeStorageNotification(IProjectStorageNotification* n) = 0;  // 6
    XH_HOST_IID(kIidProjectManager);
};

// Host devices ("Audio Hardware Setup     " and the like) and the named objects of the host
// ("QPN Mixer", "Channels").
class IDeviceRegistry : public FUnknown {
public:
    virtual tresult XH_COMCALL addDevice(const char8* name, FUnknown* device) = 0;  // 3
    virtual tresult XH_COMCALL removeDevice(const char8* name) = 0;                 // 4
    // Object of the host by name, add-referenced; 1 when there is none.
    virtual tresult XH_COMCALL getObject(const char8* name, FUnknown** object) = 0;  // 5
    XH_HOST_IID(kIidDeviceRegistry);
};

class IDeviceAvailability : public FUnknown {
public:
    virtual void XH_COMCALL prepare() = 0;  // 3
    XH_HOST_IID(kIidDeviceAvailability);
};

// The host's active low-latency driver.
class IActiveAudioDriver : public FUnknown {
public:
    virtual const char8* XH_COMCALL getDriverName() = 0;  // 3
    XH_HOST_IID(kIidActiveAudioDriver);
};

// Asked at shutdown: 0 lets extensions release the device, 1 keeps it.
class IShutdownQuery : public FUnknown {
public:
    virtual tresult XH_COMCALL mayReleaseDevice() = 0;  // 3
    XH_HOST_IID(kIidShutdownQuery);
};

class ILocalization : public FUnknown {
public:
    // Registers a translation table (XML) kept as raw resource `resourceName` in `module`
    // (the module's own address), under `group`. 1 for a missing or malformed table.
    virtual tresult XH_COMCALL registerTable(const void* module, const char16* resourceName,
                                             const char8* group) = 0;  // 3
    // The translation of `key` for `language`, or the key itself.
    virtual const char16* XH_COMCALL translate(const char8* group, const char16* key,
                                               const char8* language) = 0;  // 4
    XH_HOST_IID(kIidLocalization);
};

class IView : public FUnknown {
public:
    virtual const char8* XH_COMCALL getName() = 0;         // 3
    virtual int32 XH_COMCALL countParameters() = 0;        // 4
    // The host parameter the view shows at `index` (not add-referenced).
    virtual FUnknown* XH_COMCALL getParameter(int32 index) = 0;  // 5
    XH_HOST_IID(kIidView);
};

class IWindow : public FUnknown {
public:
    virtual tresult XH_COMCALL setTitle(const char16* title) = 0;  // 3
    virtual tresult XH_COMCALL show() = 0;                          // 4
    virtual tresult XH_COMCALL close() = 0;                         // 5
    virtual tresult XH_COMCALL activate() = 0;                      // 6
    virtual TBool XH_COMCALL isOpen() = 0;                          // 7
    virtual tresult XH_COMCALL addCloseNotification(class ICloseWindowNotification* n) = 0;  // 8
    // 1 when the notification was not registered.
    virtual tresult XH_COMCALL removeCloseNotification(class ICloseWindowNotification* n) = 0;  // 9
    XH_HOST_IID(kIidWindow);
};

// Plain interface (no reference counting).
class ICloseWindowNotification {
public:
    virtual void XH_COMCALL windowClosed(IWindow* window) = 0;  // 0
};

class IWindowFactory : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;
    virtual void XH_COMCALL reserved4() = 0;
    virtual void XH_COMCALL reserved5() = 0;
    virtual void XH_COMCALL reserved6() = 0;
    virtual void XH_COMCALL reserved7() = 0;
    // A window from a view template, whose parameters the controller answers.
    virtual tresult XH_COMCALL createWindow(const char8* templateName, FUnknown* controller,
                                            IWindow** window) = 0;  // 8
    XH_HOST_IID(kIidWindowFactory);
};

// The skin service is also a window factory (its slot 8).
class ISkinService : public IWindowFactory {
public:
    // Loads a ".qrb" bundle kept as raw resource `resourceName` in `module`; 1 when missing
    // or refused.
    virtual tresult XH_COMCALL loadBundle(const void* module, const char16* resourceName) = 0;  // 9
    // A view from a style of the loaded bundles, asking `controller` for each parameter.
    virtual tresult XH_COMCALL createView(const char8* style, FUnknown* controller,
                                          IView** view) = 0;  // 10
    // Links an extension-side object into the skin under a name.
    virtual tresult XH_COMCALL link(const char8* name, FUnknown* object) = 0;  // 11
    XH_HOST_IID(kIidSkinService);
};

// Creates host objects (parameters, streams, attribute stores) by class id.
class IObjectFactory : public FUnknown {
public:
    virtual tresult XH_COMCALL createObject(const TUID cid, const TUID iid, void** object) = 0;  // 3
    XH_HOST_IID(kIidObjectFactory);
};

// The QPN3 host's object creation, reached from a plug-in's host context: the first
// interface gives the second (slot 3), which makes an object of a registered class from a
// key and a text ("UID", 32 hex digits) and takes such objects back.
class IClassCreatorProvider : public FUnknown {
public:
    virtual tresult XH_COMCALL getCreator(const TUID iid, void** object) = 0;  // 3
    XH_HOST_IID(kIidClassCreatorProvider);
};

class IClassCreator : public FUnknown {
public:
    virtual void XH_COMCALL reserved3() = 0;
    virtual void XH_COMCALL reserved4() = 0;
    // A new object (add-referenced), or null.
    virtual FUnknown* XH_COMCALL createObject(const char8* key, const char8* value) = 0;  // 5
    // Takes back an object that createObject made: terminates nothing, drops its reference.
    virtual void XH_COMCALL disposeObject(FUnknown* object) = 0;  // 6
    XH_HOST_IID(kIidClassCreator);
};

// In-memory stream factory (the stream answers the SDK's IBStream).
class IMemoryStreamFactory : public FUnknown {
public:
    virtual tresult XH_COMCALL createStream(FUnknown** stream) = 0;  // 3
    XH_HOST_IID(kIidMemoryStreamFactory);
};

// The host's mixer: named child lists ("Channels") of mixer channels.
class IChildList : public FUnknown {
public:
    virtual int32 XH_COMCALL countChildren() = 0;             // 3
    virtual FUnknown* XH_COMCALL getChild(int32 index) = 0;  // 4: not add-referenced
    XH_HOST_IID(kIidChildList);
};

class IMixerConsole : public FUnknown {
public:
    // The child list of that name, add-referenced; 1 when there is none.
    virtual tresult XH_COMCALL getChildList(const char8* name, IChildList** list) = 0;  // 3
    XH_HOST_IID(kIidMixerConsole);
};

// The ports that feed a mixer channel, in bus order.
class IInputBus : public FUnknown {
public:
    virtual int32 XH_COMCALL countPorts() = 0;             // 3
    virtual IPort* XH_COMCALL getPort(int32 index) = 0;  // 4: not add-referenced
    XH_HOST_IID(kIidInputBus);
};

class IMixerChannel : public FUnknown {
public:
    virtual const char16* XH_COMCALL getName() = 0;  // 3
    // True for the channels that show hardware panes (audio inputs of the host).
    virtual TBool XH_COMCALL isQualifying() = 0;  // 4
    // The channel's input bus, add-referenced; 1 when the channel has none.
    virtual tresult XH_COMCALL getInputBus(IInputBus** bus) = 0;  // 5
    XH_HOST_IID(kIidMixerChannel);
};

// A channel's place for a custom pane: holds one controller at a time.
class ICustomPaneHolder : public FUnknown {
public:
    // The held controller, add-referenced; 1 when empty.
    virtual tresult XH_COMCALL getController(FUnknown** controller) = 0;  // 3
    // Holds `controller` (one reference), replacing any earlier one.
    virtual tresult XH_COMCALL setController(FUnknown* controller) = 0;  // 4
    // Drops the held controller; 1 when empty.
    virtual tresult XH_COMCALL removeController() = 0;  // 5
    XH_HOST_IID(kIidCustomPaneHolder);
};

#undef XH_HOST_IID

}  // namespace xh::host
