// The CLEAN amp module: a channel window of a guitar amp insert shows the CLEAN panel with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmCleanEditor;
using Kestrafin::Module::EffectModule;

class Clean : public EffectModule<DgmCleanEditor>, public IXHEffectChFx, public IXHEffectChGtrFx {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectChFx IXHEffectChGtrFx)

public:
    Clean() : EffectModule(xh::ids::effects::kCleanRow) {}
    int getEffectKind() override { return devparam::kInsertAmp; }
    int getAmpType() override { return devparam::kAmpClean; }
};

#include "tubelinefx_clean.moc"
