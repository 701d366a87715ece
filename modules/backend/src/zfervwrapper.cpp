/*
 * Passes messages between a framework effect and its GUI editor and creates the Qt objects the
 * editor draws and edits with. Either side may be absent, and a message to it is then answered
 * with false. Parameter edits branch on the storage's address table: to the effect without an
 * address, otherwise to the host as a device value.
 */
#include "xhmodules/zfervwrapper.h"

#include <cstring>

#include <QString>

#include "dsp/zeffect.h"
#include "dsp/zresult.h"
#include "gui/zguieditor.h"
#include "devparam/address_tables.h"
#include "devparam/device_value.h"
#include "xhmodules/zfervbitmapimp.h"
#include "xhmodules/zfervmatrixmenuimp.h"
#include "xhmodules/zfervparameterstorage.h"
#include "xhmodules/zfervtexteditimp.h"

namespace Kestrafin::Module {

namespace {

// The flags of the process context a module reports.
constexpr int32_t kProcessContextFlags = 2;

}  // namespace

ZFervWrapper::ZFervWrapper(ZFervHost* host) : mHost(host) {}

ZFervWrapper::~ZFervWrapper() {
    // The editor goes first, while the effect is still set, so messages it sends on closing can
    // still be answered.
    setEditor(nullptr);
    setEffect(nullptr);
    mStorage = nullptr;
}

bool ZFervWrapper::SendToEditor(int32_t code, void* data) {
    return mEditor ? mEditor->HandleMessage(code, data) : false;
}

bool ZFervWrapper::SendToEditor2(int32_t code, void* data) {
    return mEditor ? mEditor->HandleQuery(code, data) : false;
}

void ZFervWrapper::GetProcessContext(WMQ_ProcessContext* out) {
    if (!out) return;
    *out = WMQ_ProcessContext{};
    out->flags = kProcessContextFlags;
}

int32_t ZFervWrapper::GetHostName(char* out) {
    if (out) out[0] = 0;
    return kZResultError;
}

// The effect passed in is owned from here on. A storage belonging to the new effect may be set
// before or after this call, as only the old effect's storage is dropped.
void ZFervWrapper::setEffect(ZEffect* effect) {
    if (effect == mEffect) return;
    if (ZEffect* old = mEffect) {
        // The storage goes with the effect that owns it.
        if (mStorage && old->GetParameterStorage() == mStorage) mStorage = nullptr;
        // Terminated while still set: its last messages reach the editor.
        old->Terminate();
        // Cleared before the delete, so that a call coming back during the destructor finds no
        // effect.
        mEffect = nullptr;
        delete old;
    }
    mEffect = effect;
}

void ZFervWrapper::setEditor(ZGuiEditor* editor) {
    if (editor == mEditor) return;
    if (ZGuiEditor* old = mEditor) {
        // Messages of the effect no longer reach an editor that is going.
        mEditor = nullptr;
        // Close runs with mEditor already null but the effect still set: the editor can still
        // send, but no longer receives.
        old->Close();
        delete old;
    }
    mEditor = editor;
}

bool ZFervWrapper::SendToEffect(int32_t inCode, void* inData) {
    return mEffect ? mEffect->ReceiveFromEditor(inCode, inData) : false;
}

bool ZFervWrapper::QueryObject(int32_t inCode, void* outData) {
    return mEffect ? mEffect->QueryObject(inCode, outData) : false;
}

void ZFervWrapper::EditParameter(int32_t inIndex, float inValue) {
    if (!mStorage) return;
    const int address = mStorage->indexToAddress(inIndex);
    // -1 marks a parameter without a device element. The effect takes the normalized value as it
    // came, while the device path below converts it to a plain value first.
    if (address == -1) {
        if (mEffect) mEffect->SetParameter(inIndex, inValue);
        return;
    }
    // Halves go up, as device values are never negative.
    const float plain = mStorage->NormalizedToPlain(inIndex, inValue);
    if (mHost) mHost->writeDeviceValue(address, devparam::DeviceValue(plain));
}

// The name is only the key into the text table; the file is loaded from the path found there.
ZBitmapImp* ZFervWrapper::CreateBitmapImp(const char* inName) {
    if (!mStorage || !inName) return nullptr;
    const char* path = mStorage->findText(inName);
    if (!path) return nullptr;
    return new ZFervBitmapImp(inName, QString::fromLatin1(path));
}

// Each call makes a new object and hands it to the caller; the wrapper keeps no pointer to it.
ZMatrixMenuImp* ZFervWrapper::CreateMatrixMenuImp() {
    return new ZFervMatrixMenuImp();
}

ZTextEditImp* ZFervWrapper::CreateTextEditImp() {
    return new ZFervTextEditImp();
}

}  // namespace Kestrafin::Module
