// The face through which a framework editor reaches its host: effect messages, objects by
// code, parameter edits, resizing and the native parts (bitmaps, menus, text fields, the
// module and the window). The QPN3 editor view implements it in the plug-ins, a Qt wrapper
// in the mixer's modules, a scripted one in the headless tests. UI thread only.
#pragma once

#include <cstdint>

class ZBitmapImp;
class ZMatrixMenuImp;
class ZTextEditImp;

class ZEditorWrapper {
public:
    virtual ~ZEditorWrapper() {}
    virtual bool SendToEffect(int32_t inCode, void* inData) = 0;
    // Writes the object of that code into out; false when unanswered.
    virtual bool QueryObject(int32_t inCode, void* outData) = 0;
    // One step of the host edit gesture for the parameter (normalised value).
    virtual void EditParameter(int32_t inIndex, float inValue) = 0;
    // Reports the stored value to the host; -1 for every parameter.
    virtual void ReportParameter(int32_t inIndex) = 0;
    virtual void Resize(int32_t inWidth, int32_t inHeight) = 0;
    virtual bool QueryEditorState() = 0;
    // The three create operations hand their object to the caller.
    virtual ZBitmapImp* CreateBitmapImp(const char* inName) = 0;
    virtual ZMatrixMenuImp* CreateMatrixMenuImp() = 0;
    virtual ZTextEditImp* CreateTextEditImp() = 0;
    // The module's instance handle and the native window that shows the editor.
    virtual void* GetInstance() = 0;
    virtual void* GetParentWindow() = 0;
};
