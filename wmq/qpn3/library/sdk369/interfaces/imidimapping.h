// The controller's map from MIDI controllers of an event input to parameters, asked by hosts
// that turn incoming controllers into parameter changes.
#pragma once

#include "interfaces/funknown.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

// Controller numbers: 0..127 the MIDI controllers, then the standard's own ones.
using CtrlNumber = int16;
enum ControllerNumbers : CtrlNumber {
    kAfterTouch = 128,
    kPitchBend = 129,
    kCountCtrlNumber = 130
};

class IMidiMapping : public FUnknown {
public:
    // kResultTrue with the parameter id, or kResultFalse when the controller maps to none.
    virtual tresult XH_COMCALL getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidMidiMapping};
};

}  // namespace Kestrafin::Qpn
