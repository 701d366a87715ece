// The shared part of the reverb and amp modules' plug-in objects: a QObject with the module
// interface over one editor class and one row of the effect class id table. Each module's
// plug-in object derives from this, then from its markers, so that its layout is QObject,
// IXHEffect, markers. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <new>
#include <vector>

#include "xh/effect_class_ids.h"
#include "xhmodules/dgmeditor.h"
#include "xhmodules/ixheffect.h"

namespace Kestrafin::Module {

// The id presets of a row's effect are stored under.
inline Kestrafin::FUID effectClassId(xh::ids::effects::EffectRow row) {
    return Kestrafin::FUID(xh::ids::effects::ProcessorClassId(row));
}

template <class Editor>
class EffectModule : public QObject, public IXHEffect {
public:
    explicit EffectModule(xh::ids::effects::EffectRow row) : mClassId(effectClassId(row)) {}

    // The interface by its class name and its id; the module's own class answers its name
    // and its markers first.
    void* qt_metacast(const char* name) override {
        if (name && (!std::strcmp(name, "IXHEffect") || !std::strcmp(name, IXHEffect_iid)))
            return static_cast<IXHEffect*>(this);
        return QObject::qt_metacast(name);
    }

    // A key whose low 16 bits are the interface's product id creates the editor; any other
    // gives null and keeps the editor there is. The editor belongs to parent.
    QWidget* createEditor(QWidget* parent, int key) override {
        if ((key & 0xFFFF) != (kXHEffectEditorKey & 0xFFFF)) return nullptr;
        mEditor = new (std::nothrow) Editor(parent);
        return mEditor.data();
    }
    void setMemoryApi(xh::client::IXHQuorvel* api) override {
        if (mEditor) mEditor->setMemoryApi(api);
    }
    void setChannel(int channel) override {
        if (mEditor) mEditor->setChannel(channel);
    }
    QSize getEditorSize() override { return mEditor ? mEditor->size() : QSize(0, 0); }
    // One look for mono and stereo.
    void setStereo(bool /*stereo*/) override {}
    Kestrafin::Qpn::IComponent* getComponent() override { return mEditor ? mEditor->component() : nullptr; }
    const Kestrafin::FUID* getClassId() override { return &mClassId; }
    void appendClassIds(std::vector<Kestrafin::FUID>* ids) override {
        if (ids) ids->push_back(mClassId);
    }
    void setSampleRate(int hz) override {
        if (mEditor) mEditor->setSampleRate(hz);
    }

    Editor* editor() const { return mEditor.data(); }

private:
    // Dropped when the editor's parent deletes it.
    QPointer<Editor> mEditor;
    Kestrafin::FUID mClassId;
};

}  // namespace Kestrafin::Module
