// The LEAD amp module: a channel window of a guitar amp insert shows the LEAD panel with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmLeadEditor;
using Kestrafin::Module::EffectModule;

class Lead : public EffectModule<DgmLeadEditor>, public IXHEffectChFx, public IXHEffectChGtrFx {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectChFx IXHEffectChGtrFx)

public:
    Lead() : EffectModule(xh::ids::effects::kLeadRow) {}
    int getEffectKind() override { return devparam::kInsertAmp; }
    int getAmpType() override { return devparam::kAmpLead; }
};

#include "tubelinefx_lead.moc"
