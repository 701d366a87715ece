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

#include <memory>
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
        return real_->QueryInterface(iid, o);
    }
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
