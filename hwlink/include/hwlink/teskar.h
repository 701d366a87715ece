// The link between the interface-model plug-ins and the host extension: what the plug-in's
// processor and controller expose, and the extension's service and its getter. One
// definition for the plug-ins, the extension and the workstation host. Slots count FUnknown's
// three first.
#pragma once

#include "interfaces/funknown.h"
#include "xh/link_ids.h"
#include "xhclient/quorvel.h"

namespace Kestrafin::Link {

// Implemented by the plug-in's processor.
class ITeskarPlugin : public FUnknown {
public:
    // The build's devparam::HardwarePluginKind (devparam/effect_kinds.h); -1 without storage.
    virtual int32 XH_COMCALL getPluginKind() = 0;                    // 3
    virtual int32 XH_COMCALL getLinkVersion() = 0;                   // 4: 1
    virtual tresult XH_COMCALL setHardwareActive(TBool active) = 0;  // 5
    // A null memory returns the plug-in to its private memory on channel 0.
    virtual tresult XH_COMCALL attachDeviceMemory(xh::client::IXHQuorvel* memory, uint16 channel,
                                                  uint32 reserved) = 0;  // 6
    // The controller's component handler (not add-referenced), or null.
    virtual void* XH_COMCALL getControllerHandler() = 0;  // 7
    static constexpr FUID iid{xh::ids::link::kIidTeskarPlugin};
};

// Implemented by the plug-in's controller.
class ITeskarPluginController : public FUnknown {
public:
    // The host's component handler of the controller (not add-referenced), or null.
    virtual void* XH_COMCALL getComponentHandler() = 0;  // 3
    static constexpr FUID iid{xh::ids::link::kIidTeskarPluginController};
};

// Implemented by the plug-in's controller; the workstation host calls it.
class IExternalEffectUsingHVL : public FUnknown {
public:
    virtual tresult XH_COMCALL connectHostService() = 0;          // 3
    virtual tresult XH_COMCALL getHvlVersion(float* version) = 0;  // 4: 1.0
    static constexpr FUID iid{xh::ids::link::kIidExternalEffectUsingHVL};
};

// The host extension's device service.
class ITeskarService : public FUnknown {
public:
    // The first three fail whatever they are given.
    virtual tresult XH_COMCALL attachPlugin(ITeskarPlugin* plugin) = 0;  // 3
    virtual tresult XH_COMCALL detachPlugin(ITeskarPlugin* plugin) = 0;  // 4
    virtual tresult XH_COMCALL connectPlugin(ITeskarPlugin* plugin) = 0;  // 5
    // A new initialised device memory object of the caller's own (0), or 1 for a null out
    // pointer or a failed creation. Handed back with releaseObject.
    virtual tresult XH_COMCALL createMemoryApi(xh::client::IXHQuorvel** memory) = 0;  // 6
    // Releases the object; 1 for a null one.
    virtual tresult XH_COMCALL releaseObject(xh::client::IXHQuorvel* memory) = 0;  // 7
    static constexpr FUID iid{xh::ids::link::kIidTeskarService};
};

// The extension's class through which plug-ins find the service.
class ITeskarServiceGetter : public FUnknown {
public:
    // The extension's service (not add-referenced); null while no main object exists.
    virtual ITeskarService* XH_COMCALL getService() = 0;  // 3
    static constexpr FUID iid{xh::ids::link::kIidTeskarServiceGetter};
};

}  // namespace Kestrafin::Link
