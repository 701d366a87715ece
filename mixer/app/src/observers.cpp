#include "observers.h"

#include <QCoreApplication>

#include "setup_data.h"

namespace xh::mixer {

HRESULT MemObserver::Notify(uint16_t, uint16_t, int32_t value, const char16_t* text) {
    if (!target_) return E_FAIL;
    target_->postParamChange(value, text);
    return S_OK;
}

HRESULT MeterObserver::Notify(const uint32_t* values, uint32_t count) {
    if (!target_) return E_FAIL;
    target_->postMeter(values, count);
    return S_OK;
}

HRESULT StatusObserver::Notify(uint32_t code, void*, uint32_t value) {
    if (!target_) return E_FAIL;
    int type = 0;
    switch (code) {
    case client::kStatusStoreAnswer: type = EventStoreFinished; break;
    case client::kStatusVersions: type = EventFirmwareVersion; break;
    case client::kStatusPresence: type = EventDeviceAttached; break;
    case client::kStatusSampleRate: {
        const int index = SetupData::samplingFrequencyIndex(value);
        if (index < 0) return E_FAIL;
        type = EventSampleRate;
        value = uint32_t(index);
        break;
    }
    default:
        return S_OK;
    }
    QCoreApplication::postEvent(target_, new StatusObserverEvent(type, value));
    return S_OK;
}

HRESULT FirmVersionObserver::Notify(uint32_t code, void* data, uint32_t) {
    if (!target_) return E_FAIL;
    if (code == client::kStatusVersions && data)
        target_->takeVersions(static_cast<const char16_t* const*>(data));
    return S_OK;
}

IUnknown* createInprocObject(REFIID iid, REFCLSID clsid) {
    void* object = nullptr;
    if (xhplat::CreateInstance(clsid, nullptr, iid, &object) != S_OK) return nullptr;
    return static_cast<IUnknown*>(object);
}

}  // namespace xh::mixer
