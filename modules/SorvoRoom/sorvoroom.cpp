// The Room reverb module: the mixer's master reverb window shows the Room reverb editor with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_reverb_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmReverbRoomEditor;
using Kestrafin::Module::EffectModule;

class SorvoRoom : public EffectModule<DgmReverbRoomEditor>, public IXHEffectSorvo {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectSorvo)

public:
    SorvoRoom() : EffectModule(xh::ids::effects::kRoomRow) {}
    int getReverbType() override { return devparam::kReverbRoom; }
};

#include "sorvoroom.moc"
