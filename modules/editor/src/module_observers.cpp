#include "xhmodules/module_observers.h"

#include "dsp/zeffect.h"
#include "dsp/zvubuffer.h"
#include "xhmodules/dgmeditor.h"

namespace Kestrafin::Module {

ModuleMeters::ModuleMeters(DgmEditor* editor) : mObserver(editor) {}

ModuleMeters::~ModuleMeters() {
    release();
}

void ModuleMeters::bind(xh::client::IXHQuorvel* api) {
    if (mService) {
        mService->RemoveMeterObserver(&mObserver);
        mService->Release();
    }
    getModelService(api, &mService);
}

void ModuleMeters::add() {
    if (mService) mService->AddMeterObserver(&mObserver);
}

void ModuleMeters::release() {
    if (mService) {
        mService->RemoveMeterObserver(&mObserver);
        mService->Release();
        mService = nullptr;
    }
    mObserver.setTarget(nullptr);
}

void putVuLevels(ZEffect* effect, const std::atomic<float>* levels, int count) {
    ZVuBuffer* vu = nullptr;
    if (!effect || !effect->QueryObject(kZEffectVuBuffer, &vu) || !vu) return;
    for (int i = 0; i < count; ++i) vu->PutValue(i, levels[i].load(std::memory_order_relaxed), 0);
    vu->Flush();
}

HRESULT getModelService(IUnknown* object, xh::client::IModelService** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return E_POINTER;
    void* service = nullptr;
    const HRESULT hr = object->QueryInterface(xh::client::kIID_IModelService, &service);
    if (hr == S_OK) *out = static_cast<xh::client::IModelService*>(service);
    return hr;
}

}  // namespace Kestrafin::Module
