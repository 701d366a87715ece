/*
 * Chains three lookups for a point, from pane to storage to device address, and gives up at the
 * first that fails.
 */
#include "znxqpn3editorviewwrapper.h"

#include "dsp/zeffect.h"
#include "gui/zpane.h"
#include "devparam/address_tables.h"
#include "zfervparameterstorage.h"

namespace Kestrafin::Link {

tresult XH_COMCALL ZNXQpn3EditorViewWrapper::findParameter(int32 xPos, int32 yPos, Qpn::ParamID& resultTag) {
    ZParameterStorageBase* base = nullptr;
    ZPane* pane = PaneAt(xPos, yPos);
    if (!pane || !QueryObject(kZEffectParameterStorage, &base) || !base) return kResultFalse;
    auto* storage = dynamic_cast<ZFervParameterStorage*>(base);
    const int32_t tag = pane->GetTag();
    // The cast is tested before the storage is used; on a refusal resultTag stays as the caller
    // left it.
    if (!storage || storage->indexToAddress(tag) == devparam::kNoAddress) return kResultFalse;
    resultTag = Qpn::ParamID(tag);
    return kResultOk;
}

}  // namespace Kestrafin::Link
