// Fixtures of the effect tests: a device memory proxy that logs the effect calls and value
// writes and can force the resource answer, a temporary "fx" folder with chosen test modules,
// the model with a main widget, and recorded messages and file dialogs.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPluginLoader>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effect_manager.h"
#include "effect_window.h"
#include "forwarding_memory.h"
#include "fx_folder.h"
#include "quorvel/client.h"
#include "setup_data.h"
#include "widget_test_program.h"

namespace xh::mixer::test {

// A model service that only answers the sample rate.
class FixedRateService final : public client::IModelService {
public:
    uint32_t rate = 0;
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL AddMeterObserver(client::IMeterObserver*) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL RemoveMeterObserver(client::IMeterObserver*) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL SendControlSwitchOff() override { return E_NOTIMPL; }
    HRESULT XH_COMCALL SendControlSwitchOn() override { return E_NOTIMPL; }
    HRESULT XH_COMCALL SendRequest(uint32_t, const void*, uint32_t) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL AddStatusObserver(client::IStatusObserver*) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL RemoveStatusObserver(client::IStatusObserver*) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL Connect() override { return E_NOTIMPL; }
    HRESULT XH_COMCALL Disconnect() override { return E_NOTIMPL; }
    HRESULT XH_COMCALL GetSampleRate(uint32_t* r) override {
        *r = rate;
        return S_OK;
    }
    HRESULT XH_COMCALL IsDevicePresent() override { return S_OK; }
    void XH_COMCALL ReservedDestructorSlot() override {}
    HRESULT XH_COMCALL SendCommand(uint32_t, const void*, uint32_t, uint32_t) override { return E_NOTIMPL; }
};

// The model's own service with the meter observers counted: those added and not yet removed.
class MeterCountingService final : public client::IModelService {
public:
    ~MeterCountingService() {
        if (real) real->Release();
    }
    client::IModelService* real = nullptr;  // one reference held
    std::vector<client::IMeterObserver*> meters;

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** o) override { return real->QueryInterface(iid, o); }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL AddMeterObserver(client::IMeterObserver* m) override {
        meters.push_back(m);
        return real->AddMeterObserver(m);
    }
    HRESULT XH_COMCALL RemoveMeterObserver(client::IMeterObserver* m) override {
        meters.erase(std::remove(meters.begin(), meters.end(), m), meters.end());
        return real->RemoveMeterObserver(m);
    }
    HRESULT XH_COMCALL SendControlSwitchOff() override { return real->SendControlSwitchOff(); }
    HRESULT XH_COMCALL SendControlSwitchOn() override { return real->SendControlSwitchOn(); }
    HRESULT XH_COMCALL SendRequest(uint32_t c, const void* d, uint32_t n) override { return real->SendRequest(c, d, n); }
    HRESULT XH_COMCALL AddStatusObserver(client::IStatusObserver* o) override { return real->AddStatusObserver(o); }
    HRESULT XH_COMCALL RemoveStatusObserver(client::IStatusObserver* o) override { return real->RemoveStatusObserver(o); }
    HRESULT XH_COMCALL Connect() override { return real->Connect(); }
    HRESULT XH_COMCALL Disconnect() override { return real->Disconnect(); }
    HRESULT XH_COMCALL GetSampleRate(uint32_t* r) override { return real->GetSampleRate(r); }
    HRESULT XH_COMCALL IsDevicePresent() override { return real->IsDevicePresent(); }
    void XH_COMCALL ReservedDestructorSlot() override {}
    HRESULT XH_COMCALL SendCommand(uint32_t c, const void* d, uint32_t n, uint32_t h) override {
        return real->SendCommand(c, d, n, h);
    }
};

// Forwards to the model's own memory object; logs "set e/c=v", "insert k/c/p", "remove k/c"
// and "check k/c" in order. References are counted here and passed on: a window whose deferred
// delete comes after the model keeps the model's memory object alive, as it does in the program.
class LoggingMemory final : public ForwardingMemory {
public:
    explicit LoggingMemory(client::IXHQuorvel* real) : ForwardingMemory(real, true) {}
    QStringList log;
    std::optional<uint32_t> forcedCode;  // answer of CheckEffectResources when set

    std::optional<uint32_t> sampleRate;  // the model service's answer when set
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** o) override {
        if (sampleRate && iid == client::kIID_IModelService) {
            service_.rate = *sampleRate;
            *o = static_cast<client::IModelService*>(&service_);
            return S_OK;
        }
        if (iid == client::kIID_IModelService) {
            void* real = nullptr;
            const HRESULT hr = real_->QueryInterface(iid, &real);
            if (hr != S_OK) {
                *o = nullptr;
                return hr;
            }
            if (meterService.real)
                static_cast<client::IModelService*>(real)->Release();
            else
                meterService.real = static_cast<client::IModelService*>(real);
            *o = static_cast<client::IModelService*>(&meterService);
            return S_OK;
        }
        return real_->QueryInterface(iid, o);
    }
    // Value observers registered through this object and not yet removed.
    std::multiset<std::tuple<uint16_t, uint16_t, client::IMemObserver*>> registered;
    HRESULT XH_COMCALL AdviseValueObserver(uint16_t e, uint16_t c, client::IMemObserver* o) override {
        registered.insert({e, c, o});
        return ForwardingMemory::AdviseValueObserver(e, c, o);
    }
    HRESULT XH_COMCALL UnadviseValueObserver(uint16_t e, uint16_t c, client::IMemObserver* o) override {
        if (auto at = registered.find({e, c, o}); at != registered.end()) registered.erase(at);
        return ForwardingMemory::UnadviseValueObserver(e, c, o);
    }
    MeterCountingService meterService;
    HRESULT XH_COMCALL SetValue(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f, bool send) override {
        log << QStringLiteral("set %1/%2=%3").arg(e).arg(c).arg(v);
        return real_->SetValue(e, c, v, i, f, send);
    }
    HRESULT XH_COMCALL InsertEffect(uint32_t t, uint32_t c, uint8_t p) override {
        log << QStringLiteral("insert %1/%2/%3").arg(t).arg(c).arg(p);
        return real_->InsertEffect(t, c, p);
    }
    HRESULT XH_COMCALL RemoveEffect(uint32_t t, uint32_t c) override {
        log << QStringLiteral("remove %1/%2").arg(t).arg(c);
        return real_->RemoveEffect(t, c);
    }
    HRESULT XH_COMCALL CheckEffectResources(uint32_t t, uint32_t c) override {
        log << QStringLiteral("check %1/%2").arg(t).arg(c);
        return forcedCode ? HRESULT(*forcedCode) : real_->CheckEffectResources(t, c);
    }

    // A change made elsewhere (the device, another control): written and notified, not logged.
    void change(uint16_t e, uint16_t c, int32_t v) { real_->SetValue(e, c, v, 0, 0, false); }
    // The effect on a channel without the log (scene setup).
    void insertQuietly(uint32_t kind, uint32_t ch) { real_->InsertEffect(kind, ch, 0); }

private:
    FixedRateService service_;
};

// Messages shown through the effect message hook: "W:text" or "Q:text".
struct Messages {
    Messages();
    ~Messages();
    QStringList shown;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

// A main widget, the model under it and a logging proxy over the model's memory.
struct Model {
    Model();
    ~Model();
    std::unique_ptr<QWidget> main;
    SetupData* setup = nullptr;
    std::unique_ptr<LoggingMemory> memory;
};

QStringList calls(QObject* module);
void clearCalls(QObject* module);

// Delivers posted events and deferred deletes.
void pass();

}  // namespace xh::mixer::test
