// The channel-strip module: an input's channel-strip window shows the strip editor with it, in
// the mono or the stereo look of its channel.
#include "devparam/effect_kinds.h"
#include "xhmodules/dgm_kaleofx_editor.h"
#include "xhmodules/effect_module.h"

using Kestrafin::Module::DgmKaleoFxEditor;
using Kestrafin::Module::EffectModule;
using Kestrafin::Module::effectClassId;

class KaleoFx : public EffectModule<DgmKaleoFxEditor>, public IXHEffectChFx {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
    Q_INTERFACES(IXHEffect IXHEffectChFx)

public:
    KaleoFx() : EffectModule(xh::ids::effects::kStripMonoRow) {}
    int getEffectKind() override { return devparam::kInsertStrip; }

    void setStereo(bool stereo) override {
        if (editor()) editor()->setStereo(stereo);
    }
    // The stereo id while the editor shows the stereo look, else the mono one.
    const Kestrafin::FUID* getClassId() override {
        return editor() && editor()->isStereo() ? &mStereoId : EffectModule::getClassId();
    }
    // Mono, then stereo.
    void appendClassIds(std::vector<Kestrafin::FUID>* ids) override {
        if (!ids) return;
        EffectModule::appendClassIds(ids);
        ids->push_back(mStereoId);
    }

private:
    Kestrafin::FUID mStereoId = effectClassId(xh::ids::effects::kStripStereoRow);
};

#include "kaleofx.moc"
