/*
 * Routes status callbacks by code: StatusObserver posts an event to its target, while
 * FirmVersionObserver passes the version texts straight on within the call.
 */
#include "observers.h"

#include <QCoreApplication>

#include "setup_data.h"

namespace xh::mixer {

HRESULT StatusObserver::Notify(uint32_t code, void*, uint32_t value) {
    if (!target_) return E_FAIL;
    int type = 0;
    switch (code) {
    case client::kStatusStoreAnswer: type = EventStoreFinished; break;
    case client::kStatusVersions: type = EventFirmwareVersion; break;
    case client::kStatusPresence: type = EventDeviceAttached; break;
    case client::kStatusSampleRate: {
        // The event carries the index of the rate, not the rate itself; an unlisted rate posts
        // nothing.
        const int index = SetupData::samplingFrequencyIndex(value);
        if (index < 0) return E_FAIL;
        type = EventSampleRate;
        value = uint32_t(index);
        break;
    }
    default:
        return S_OK;
    }
    // The event queue takes ownership of the event and may be posted to from another thread.
    QCoreApplication::postEvent(target_, new StatusObserverEvent(type, value));
    return S_OK;
}

HRESULT FirmVersionObserver::Notify(uint32_t code, void* data, uint32_t) {
    return tell([&](VersionTarget& target) {
        if (code == client::kStatusVersions && data) target.takeVersions(static_cast<const char16_t* const*>(data));
    });
}

IUnknown* createInprocObject(REFIID iid, REFCLSID clsid) {
    void* object = nullptr;
    if (xhplat::CreateInstance(clsid, nullptr, iid, &object) != S_OK) return nullptr;
    return static_cast<IUnknown*>(object);
}

}  // namespace xh::mixer
