/*
 * Answers the host's parameter calls from the parameter container and passes edits made in the
 * plug-in back to the host's handlers. Calls that carry an id find their Parameter through
 * getParameterObject and leave conversion and text to it, while enumeration goes by list position.
 * Edit gestures need the handler set by setComponentHandler, and group edits, the dirty mark and
 * editor requests need its optional second interface. After terminate the list is empty and both
 * handlers are gone.
 */
#include "qpn/editcontroller.h"

namespace Kestrafin::Qpn {

// One value shared by all controllers: a setKnobMode call on any instance changes it for the
// others too.
KnobMode EditController::hostKnobMode = kCircularMode;

EditController::EditController() = default;
EditController::~EditController() = default;

// IPluginBase is reached both through ComponentBase and through IEditController, so a direct cast
// would be ambiguous; the VIA form picks the IEditController path. Whatever is not matched here, a
// null id included, goes on to FObject.
tresult XH_COMCALL EditController::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidArg) {
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IEditController)
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IEditController2)
        KESTRAFIN_QUERY_INTERFACE_VIA(iidArg, obj, IPluginBase, IEditController)
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IConnectionPoint)
    }
    return FObject::queryInterface(iidArg, obj);
}

// The base runs last, so when the peer is told to disconnect, the parameters and handlers have
// already been released.
tresult XH_COMCALL EditController::terminate() {
    parameters.removeAll();
    componentHandler = nullptr;
    componentHandler2 = nullptr;
    return ComponentBase::terminate();
}

// The three state methods store nothing and report kNotImplemented; a controller with state has to
// override them.
tresult XH_COMCALL EditController::setComponentState(IBStream*) {
    return kNotImplemented;
}
tresult XH_COMCALL EditController::setState(IBStream*) {
    return kNotImplemented;
}
tresult XH_COMCALL EditController::getState(IBStream*) {
    return kNotImplemented;
}

int32 XH_COMCALL EditController::getParameterCount() {
    return parameters.getParameterCount();
}

tresult XH_COMCALL EditController::getParameterInfo(int32 paramIndex, ParameterInfo* info) {
    if (!info || paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kInvalidArgument;
    Parameter* parameter = parameters.getParameterByIndex(paramIndex);
    if (!parameter) return kResultFalse;
    *info = parameter->getInfo();
    return kResultOk;
}

tresult XH_COMCALL EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    if (!string) return kInvalidArgument;
    Parameter* parameter = getParameterObject(id);
    if (!parameter) return kResultFalse;
    // The text is made from the value passed in, not from the parameter's current one, so the host
    // can ask about values that were never set.
    parameter->toString(valueNormalized, string);
    return kResultOk;
}

tresult XH_COMCALL EditController::getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) {
    if (!string || !valueNormalized) return kInvalidArgument;
    Parameter* parameter = getParameterObject(id);
    if (!parameter) return kResultFalse;
    return parameter->fromString(string, *valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue XH_COMCALL EditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    Parameter* parameter = getParameterObject(id);
    // An unknown id hands the input back unconverted, here and in plainParamToNormalized, so the
    // result alone does not show that the lookup failed.
    return parameter ? parameter->toPlain(valueNormalized) : valueNormalized;
}

ParamValue XH_COMCALL EditController::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    Parameter* parameter = getParameterObject(id);
    return parameter ? parameter->toNormalized(plainValue) : plainValue;
}

ParamValue XH_COMCALL EditController::getParamNormalized(ParamID id) {
    Parameter* parameter = getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.;
}

tresult XH_COMCALL EditController::setParamNormalized(ParamID id, ParamValue value) {
    Parameter* parameter = getParameterObject(id);
    if (!parameter) return kResultFalse;
    // The result of setNormalized is not passed on: kResultOk means that the id exists, even when
    // the value was clamped, unchanged or NaN. The component handler is not called from here.
    parameter->setNormalized(value);
    return kResultOk;
}

tresult XH_COMCALL EditController::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler.get()) return kResultOk;
    componentHandler = handler;
    // Cleared first, so that a null handler does not leave the previous handler's second interface
    // in use.
    componentHandler2 = nullptr;
    if (handler) componentHandler2 = FUnknownPtr<IComponentHandler2>(handler);
    return kResultOk;
}

IPlugView* XH_COMCALL EditController::createView(FIDString) {
    return nullptr;
}

tresult XH_COMCALL EditController::setKnobMode(KnobMode mode) {
    hostKnobMode = mode;
    return kResultOk;
}
tresult XH_COMCALL EditController::openHelp(TBool) {
    return kResultFalse;
}
tresult XH_COMCALL EditController::openAboutBox(TBool) {
    return kResultFalse;
}

// A gesture is one beginEdit, any number of performEdit calls and one endEdit for the same id.
// These calls only inform the host; the controller's own parameter value is not touched.
tresult EditController::beginEdit(ParamID id) {
    return componentHandler ? componentHandler->beginEdit(id) : kResultFalse;
}
tresult EditController::performEdit(ParamID id, ParamValue valueNormalized) {
    return componentHandler ? componentHandler->performEdit(id, valueNormalized) : kResultFalse;
}
tresult EditController::endEdit(ParamID id) {
    return componentHandler ? componentHandler->endEdit(id) : kResultFalse;
}
tresult EditController::startGroupEdit() {
    return componentHandler2 ? componentHandler2->startGroupEdit() : kNotImplemented;
}
tresult EditController::finishGroupEdit() {
    return componentHandler2 ? componentHandler2->finishGroupEdit() : kNotImplemented;
}
tresult EditController::setDirty(TBool state) {
    return componentHandler2 ? componentHandler2->setDirty(state) : kNotImplemented;
}
tresult EditController::requestOpenEditor(FIDString name) {
    return componentHandler2 ? componentHandler2->requestOpenEditor(name) : kNotImplemented;
}

// EditorView calls these with itself as the argument. In editorDestroyed the view is already
// inside its destructor, so an override may compare or forget the pointer but should not keep it.
void EditController::editorDestroyed(IPlugView*) {}
void EditController::editorAttached(IPlugView*) {}
void EditController::editorRemoved(IPlugView*) {}

// The id-based methods here all look up through this virtual, so one override redirects every one
// of them; getParameterInfo does not use it.
Parameter* EditController::getParameterObject(ParamID id) {
    return parameters.getParameter(id);
}

tresult EditController::getParameterInfoByTag(ParamID id, ParameterInfo& info) {
    Parameter* parameter = getParameterObject(id);
    if (!parameter) return kResultFalse;
    info = parameter->getInfo();
    return kResultOk;
}

}  // namespace Kestrafin::Qpn
