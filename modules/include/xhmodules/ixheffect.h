// The interface between the mixer and its effect modules: one Qt plug-in object per module
// file, answering IXHEffect and the markers that say which effect it serves. The mixer calls
// every operation on its GUI thread.
#pragma once

#include <QSize>
#include <QtPlugin>

#include <vector>

#include "interfaces/funknown.h"
#include "interfaces/icomponent.h"
#include "quorvel/client.h"
#include "xh/ids.h"

class QWidget;

// The key createEditor asks for: the interface's USB product id, compared as 16 bits.
inline constexpr int kXHEffectEditorKey = xh::ids::kProductIdXhLn4;

class IXHEffect {
public:
    virtual ~IXHEffect() = default;
    // The module's editor as a child of parent; null for any key but the editor key.
    virtual QWidget* createEditor(QWidget* parent, int key) = 0;
    // The editor reads and writes device memory through api from now on (may be null).
    virtual void setMemoryApi(xh::client::IXHQuorvel* api) = 0;
    // Zero-based DSP unit (channel strip, amp) or channel (reverb) the editor works on.
    virtual void setChannel(int channel) = 0;
    // The editor's size; 0 x 0 without an editor.
    virtual QSize getEditorSize() = 0;
    // Channel strip: linked pair or single channel. The other modules ignore it.
    virtual void setStereo(bool stereo) = 0;
    // The editor's preset-state component; null without an editor.
    virtual Kestrafin::Qpn::IComponent* getComponent() = 0;
    // The class id presets of this effect are written under.
    virtual const Kestrafin::FUID* getClassId() = 0;
    // Appends every class id the module accepts in preset files.
    virtual void appendClassIds(std::vector<Kestrafin::FUID>* ids) = 0;
    virtual void setSampleRate(int hz) = 0;
};

// Marker of the insert-effect modules: an devparam::InsertKind (devparam/effect_kinds.h).
class IXHEffectChFx {
public:
    virtual ~IXHEffectChFx() = default;
    virtual int getEffectKind() = 0;
};

// Marker of the amp modules: an devparam::AmpKind.
class IXHEffectChGtrFx {
public:
    virtual ~IXHEffectChGtrFx() = default;
    virtual int getAmpType() = 0;
};

// Marker of the reverb modules: an devparam::ReverbType.
class IXHEffectSorvo {
public:
    virtual ~IXHEffectSorvo() = default;
    virtual int getReverbType() = 0;
};

#define IXHEffect_iid "IXHEffect/1.0"
#define IXHEffectChFx_iid "IXHEffectChFx/1.0"
#define IXHEffectChGtrFx_iid "IXHEffectChGtrFx/1.0"
#define IXHEffectSorvo_iid "IXHEffectSorvo/1.0"

Q_DECLARE_INTERFACE(IXHEffect, IXHEffect_iid)
Q_DECLARE_INTERFACE(IXHEffectChFx, IXHEffectChFx_iid)
Q_DECLARE_INTERFACE(IXHEffectChGtrFx, IXHEffectChGtrFx_iid)
Q_DECLARE_INTERFACE(IXHEffectSorvo, IXHEffectSorvo_iid)
