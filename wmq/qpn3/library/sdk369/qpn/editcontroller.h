// The controller half: the parameters the host enumerates, value conversions, and the edit
// gestures and requests relayed to the host's component handlers. User-interface thread.
#pragma once

#include "interfaces/ieditcontroller.h"
#include "qpn/componentbase.h"
#include "qpn/parameters.h"

namespace Kestrafin::Qpn {

class EditController : public ComponentBase, public IEditController, public IEditController2 {
public:
    EditController();
    // Releases the parameters; the handlers are dropped by terminate.
    ~EditController() override;

    // IPluginBase
    tresult XH_COMCALL initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
    // Removes the parameters, drops both handlers, then terminates the base.
    tresult XH_COMCALL terminate() override;

    // IEditController
    tresult XH_COMCALL setComponentState(IBStream* state) override;
    tresult XH_COMCALL setState(IBStream* state) override;
    tresult XH_COMCALL getState(IBStream* state) override;
    int32 XH_COMCALL getParameterCount() override;
    // kInvalidArgument for a null info or an index outside the list.
    tresult XH_COMCALL getParameterInfo(int32 paramIndex, ParameterInfo* info) override;
    tresult XH_COMCALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult XH_COMCALL getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) override;
    ParamValue XH_COMCALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue XH_COMCALL plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue XH_COMCALL getParamNormalized(ParamID id) override;
    tresult XH_COMCALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult XH_COMCALL setComponentHandler(IComponentHandler* handler) override;
    IPlugView* XH_COMCALL createView(FIDString name) override;

    // IEditController2
    tresult XH_COMCALL setKnobMode(KnobMode mode) override;
    tresult XH_COMCALL openHelp(TBool onlyCheck) override;
    tresult XH_COMCALL openAboutBox(TBool onlyCheck) override;

    // Forwarded to the component handler; kResultFalse without one.
    virtual tresult beginEdit(ParamID id);
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized);
    virtual tresult endEdit(ParamID id);
    // Forwarded to component handler 2; kNotImplemented without one.
    virtual tresult startGroupEdit();
    virtual tresult finishGroupEdit();
    // Editor notifications; nothing here.
    virtual void editorDestroyed(IPlugView* editor);
    virtual void editorAttached(IPlugView* editor);
    virtual void editorRemoved(IPlugView* editor);
    virtual Parameter* getParameterObject(ParamID id);
    virtual tresult getParameterInfoByTag(ParamID id, ParameterInfo& info);
    virtual tresult setDirty(TBool state);
    virtual tresult requestOpenEditor(FIDString name = kEditorViewType);

    IComponentHandler* getComponentHandler() const { return componentHandler; }
    IComponentHandler2* getComponentHandler2() const { return componentHandler2; }

    // The host's knob mode, process-wide; read by the editor bridge.
    static KnobMode getHostKnobMode() { return hostKnobMode; }

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(ComponentBase)
    KESTRAFIN_OBJ_METHODS(EditController, ComponentBase)

protected:
    IPtr<IComponentHandler> componentHandler;
    IPtr<IComponentHandler2> componentHandler2;
    ParameterContainer parameters;

    static KnobMode hostKnobMode;
};

}  // namespace Kestrafin::Qpn
