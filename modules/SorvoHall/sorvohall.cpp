// The Hall reverb module: the mixer's master reverb window shows the Hall reverb editor with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_reverb_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmReverbHallEditor;
using Kestrafin::Module::EffectModule;

class SorvoHall : public EffectModule<DgmReverbHallEditor>, public IXHEffectSorvo {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectSorvo)

public:
    SorvoHall() : EffectModule(xh::ids::effects::kHallRow) {}
    int getReverbType() override { return devparam::kReverbHall; }
};

#include "sorvohall.moc"
