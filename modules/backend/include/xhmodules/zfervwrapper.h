// The Qt host of one framework effect and its editor in the mixer's modules. It is the
// effect's wrapper (messages to the editor, host queries) and the editor's wrapper (messages
// to the effect, objects, parameter edits, bitmaps, pop-up menus and edit fields). A GUI edit
// of a parameter that has a device element goes to the device through the editor widget; one
// without an element goes to the effect directly.
//
// The wrapper owns the effect (and through it the storage) and the GUI editor. GUI thread only.
#pragma once

#include <cstdint>

#include "dsp/zeffectwrapper.h"
#include "gui/zeditorwrapper.h"

class ZEffect;
class ZGuiEditor;

namespace Kestrafin::Module {

class ZFervParameterStorage;

// What the wrapper needs of the module's editor widget, which implements it.
class ZFervHost {
public:
    // Writes a device value of an element on the channel the editor shows; the editor then
    // shows the value it wrote.
    virtual void writeDeviceValue(int address, int value) = 0;

protected:
    ~ZFervHost() = default;
};

class ZFervWrapper : public ZEffectWrapper, public ZEditorWrapper {
public:
    // The host is not owned and must outlive the wrapper.
    explicit ZFervWrapper(ZFervHost* host);
    // Closes and deletes the GUI editor, then terminates and deletes the effect.
    ~ZFervWrapper() override;
    ZFervWrapper(const ZFervWrapper&) = delete;
    ZFervWrapper& operator=(const ZFervWrapper&) = delete;

    // ---- the effect's side ----
    // The GUI editor's message entry; false without a GUI editor.
    bool SendToEditor(int32_t code, void* data) override;
    // The GUI editor's query entry (5000: the editor itself); false without a GUI editor.
    bool SendToEditor2(int32_t code, void* data) override;
    void UpdateParameter(int32_t /*index*/) override {}
    // All zero but the flags, which are 2.
    void GetProcessContext(WMQ_ProcessContext* out) override;
    // Not available here: 999, and an empty name.
    int32_t GetHostName(char* out) override;
    // Not available here.
    bool GetModulePath(char* /*buffer*/, int32_t /*length*/) override { return false; }

    // A different effect terminates and deletes the current one first.
    void setEffect(ZEffect* effect);
    // Kept, never deleted: the effect owns the storage.
    void setStorage(ZFervParameterStorage* storage) { mStorage = storage; }
    // A different editor closes and deletes the current one first.
    void setEditor(ZGuiEditor* editor);
    ZEffect* effect() const { return mEffect; }
    ZFervParameterStorage* storage() const { return mStorage; }
    ZGuiEditor* editor() const { return mEditor; }

    // ---- the editor's side ----
    // The effect's editor message; false without an effect.
    bool SendToEffect(int32_t inCode, void* inData) override;
    // The effect's objects by code; false without an effect.
    bool QueryObject(int32_t inCode, void* outData) override;
    // Nothing without a storage. A parameter without a device element goes to the effect;
    // any other is written to the device as the nearest device integer of its plain value.
    void EditParameter(int32_t inIndex, float inValue) override;
    void ReportParameter(int32_t /*inIndex*/) override {}
    // The editor's size is fixed.
    void Resize(int32_t /*inWidth*/, int32_t /*inHeight*/) override {}
    bool QueryEditorState() override { return false; }
    // The pixmap at the path the storage's text table gives for the name; null when the
    // table has no such name (0 x 0 when the file does not load).
    ZBitmapImp* CreateBitmapImp(const char* inName) override;
    ZMatrixMenuImp* CreateMatrixMenuImp() override;
    ZTextEditImp* CreateTextEditImp() override;
    void* GetInstance() override { return nullptr; }
    void* GetParentWindow() override { return nullptr; }

private:
    ZFervHost* mHost;
    ZEffect* mEffect = nullptr;
    ZFervParameterStorage* mStorage = nullptr;
    ZGuiEditor* mEditor = nullptr;
};

}  // namespace Kestrafin::Module
