// The host's context menus for a view, offered by a component handler that supports them.
#pragma once

#include "interfaces/iplugview.h"
#include "interfaces/qpntypes.h"

namespace Kestrafin::Qpn {

using UCoord = int32;

class IContextMenu : public FUnknown {
public:
    virtual int32 XH_COMCALL getItemCount() = 0;
    // Shows the menu at a view position and runs it to its end.
    virtual tresult XH_COMCALL popup(UCoord x, UCoord y) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidContextMenu};
};

class IComponentHandler3 : public FUnknown {
public:
    // A new menu (one reference for the caller) for the view, for a parameter when paramId
    // is given; null when the host has none.
    virtual IContextMenu* XH_COMCALL createContextMenu(IPlugView* plugView, const ParamID* paramId) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidComponentHandler3};
};

}  // namespace Kestrafin::Qpn
