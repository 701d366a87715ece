// The Plate reverb module: the mixer's master reverb window shows the Plate reverb editor with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_reverb_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmReverbPlateEditor;
using Kestrafin::Module::EffectModule;

class SorvoPlate : public EffectModule<DgmReverbPlateEditor>, public IXHEffectSorvo {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectSorvo)

public:
    SorvoPlate() : EffectModule(xh::ids::effects::kPlateRow) {}
    int getReverbType() override { return devparam::kReverbPlate; }
};

#include "sorvoplate.moc"
