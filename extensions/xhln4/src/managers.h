// The main object's faces towards the set-up window's and the channel panes' controllers:
// plain interfaces without reference counting, slots from 0.
#pragma once

#include "interfaces/funknown.h"

namespace Kestrafin::Xhln4 {

class PValueContainer;

// Whether the interface id `iid` is `id`.
inline bool isIid(const TUID iid, const FUID& id) { return FUID::fromTUID(iid) == id; }

class ZHWSetupManager {
public:
    virtual bool XH_COMCALL hasSetupFeature(const char8* name) = 0;                                  // 0
    virtual bool XH_COMCALL createSetupParameters(PValueContainer* container, FUnknown* controller) = 0;  // 1
    virtual bool XH_COMCALL setupParameterChanged(FUnknown* parameter, int32 id) = 0;                // 2
    virtual bool XH_COMCALL setupValueFromText(uint16 element, uint16 channel, const char16* text,
                                               int32* value) = 0;  // 3
};

class ZCustomPaneManager {
public:
    virtual bool XH_COMCALL getCustomPaneStyle(FUnknown** view, FUnknown* controller,
                                               int32 inChannelSettingWindow) = 0;             // 0
    virtual bool XH_COMCALL hasCustomPaneFeature(const char8* name, int32 pane) = 0;          // 1
    virtual bool XH_COMCALL createCustomPaneParameters(PValueContainer* container, int32 pane) = 0;  // 2
    virtual bool XH_COMCALL customPaneParameterChanged(FUnknown* parameter, int32 id, int32 pane) = 0;  // 3
    // Ours, after the four: a pane controller is going away with its container.
    virtual void XH_COMCALL paneContainerGone(PValueContainer* container, int32 pane) = 0;  // 4
};

}  // namespace Kestrafin::Xhln4
