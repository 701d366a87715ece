// The controller half's interfaces, the host's component handlers and the parameter record.
#pragma once

#include <cstddef>

#include "interfaces/ibstream.h"
#include "interfaces/ipluginbase.h"
#include "interfaces/qpntypes.h"

namespace Kestrafin {
// Declared in the outer namespace because that is where the view interface lives; inside Qpn it
// would be a different type. A declaration is enough, since createView below only returns a
// pointer.
class IPlugView;
}

namespace Kestrafin::Qpn {

// What getParameterInfo fills (792 bytes).
struct ParameterInfo {
    // Single bits that combine in flags: an automatable list parameter has kCanAutomate | kIsList,
    // which is 1 + 8 = 9.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;  // 0 continuous, n > 0 for n + 1 discrete values
    // Lies on the 0 to 1 scale even for discrete parameters. With stepCount 3 the four values sit
    // at 0, 1/3, 2/3 and 1.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
// The id and three 256-byte texts end at 4 + 768 = 772, and stepCount brings the double to 776, a
// multiple of 8, so the record has no padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

// The host's side of edits, implemented by the host.
class IComponentHandler : public FUnknown {
public:
    // An edit is a bracket: beginEdit, then performEdit for the values as they change, then
    // endEdit, all with the same id.
    virtual tresult XH_COMCALL beginEdit(ParamID id) = 0;
    virtual tresult XH_COMCALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult XH_COMCALL endEdit(ParamID id) = 0;
    virtual tresult XH_COMCALL restartComponent(int32 flags) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidComponentHandler};
};

// Derives from FUnknown and not from IComponentHandler, so it is obtained by querying for its own
// iid, not by casting the first handler.
class IComponentHandler2 : public FUnknown {
public:
    virtual tresult XH_COMCALL setDirty(TBool state) = 0;
    virtual tresult XH_COMCALL requestOpenEditor(FIDString name) = 0;
    // Opens a group that finishGroupEdit closes, so that edits of several parameters can count as
    // one.
    virtual tresult XH_COMCALL startGroupEdit() = 0;
    virtual tresult XH_COMCALL finishGroupEdit() = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidComponentHandler2};
};

inline constexpr char8 kEditorViewType[] = "editor";

class IEditController : public IPluginBase {
public:
    // Takes the state of the processor half, so the controller can match its parameter values to
    // it; setState and getState below deal with the controller's own state.
    virtual tresult XH_COMCALL setComponentState(IBStream* state) = 0;
    virtual tresult XH_COMCALL setState(IBStream* state) = 0;
    virtual tresult XH_COMCALL getState(IBStream* state) = 0;
    virtual int32 XH_COMCALL getParameterCount() = 0;
    virtual tresult XH_COMCALL getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;
    // The String128 parameter is really a pointer, so no size reaches the callee: the text and its
    // terminator must fit in 128 16-bit characters.
    virtual tresult XH_COMCALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult XH_COMCALL getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) = 0;
    // Converts from the 0 to 1 scale to the parameter's own units; plainParamToNormalized is the
    // inverse. On a linear range of 0 to 200, 0.25 becomes 50.
    virtual ParamValue XH_COMCALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue XH_COMCALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue XH_COMCALL getParamNormalized(ParamID id) = 0;
    virtual tresult XH_COMCALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult XH_COMCALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* XH_COMCALL createView(FIDString name) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidEditController};
};

// Based on KnobMode itself, so a constant can be passed straight to setKnobMode.
enum KnobModes : KnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

class IEditController2 : public FUnknown {
public:
    virtual tresult XH_COMCALL setKnobMode(KnobMode mode) = 0;
    // With onlyCheck set, the call only asks whether help exists and opens nothing.
    virtual tresult XH_COMCALL openHelp(TBool onlyCheck) = 0;
    virtual tresult XH_COMCALL openAboutBox(TBool onlyCheck) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidEditController2};
};

}  // namespace Kestrafin::Qpn
