// The editor view of every interface-model plug-in: the framework's editor view, except that
// the host learns of a parameter under the mouse only when the parameter lives in device
// memory. Controls of parameters without a device address, and panes that are no parameter
// (the morph-data browser, the about picture), are never reported. Host UI thread only.
#pragma once

#include "zqpn3editorviewwrapper.h"

namespace Kestrafin::Link {

class ZNXQpn3EditorViewWrapper : public ZQpn3EditorViewWrapper {
public:
    using ZQpn3EditorViewWrapper::ZQpn3EditorViewWrapper;

    // IParameterFinder: the tag of the pane under the point when the storage maps it to a
    // device address; kResultFalse otherwise.
    tresult XH_COMCALL findParameter(Kestrafin::int32 xPos, Kestrafin::int32 yPos,
                                     Kestrafin::Qpn::ParamID& resultTag) override;
};

}  // namespace Kestrafin::Link
