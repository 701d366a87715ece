// The DRIVE amp module: a channel window of a guitar amp insert shows the DRIVE panel with it.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmDriveEditor;
using Kestrafin::Module::EffectModule;

class Drive : public EffectModule<DgmDriveEditor>, public IXHEffectChFx, public IXHEffectChGtrFx {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectChFx IXHEffectChGtrFx)

public:
    Drive() : EffectModule(xh::ids::effects::kDriveRow) {}
    int getEffectKind() override { return devparam::kInsertAmp; }
    int getAmpType() override { return devparam::kAmpDrive; }
};

#include "tubelinefx_drive.moc"
