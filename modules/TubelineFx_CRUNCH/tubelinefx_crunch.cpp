// The CRUNCH amp module: a channel window of a guitar amp insert shows the CRUNCH panel with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmCrunchEditor;
using Kestrafin::Module::EffectModule;

class Crunch : public EffectModule<DgmCrunchEditor>, public IXHEffectChFx, public IXHEffectChGtrFx {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectChFx IXHEffectChGtrFx)

public:
    Crunch() : EffectModule(xh::ids::effects::kCrunchRow) {}
    int getEffectKind() override { return devparam::kInsertAmp; }
    int getAmpType() override { return devparam::kAmpCrunch; }
};

#include "tubelinefx_crunch.moc"
