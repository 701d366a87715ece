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
#include "quorvel/client.h"
#include "setup_data.h"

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
// and "check k/c" in order.
class LoggingMemory final : public client::IXHQuorvel {
public:
    explicit LoggingMemory(client::IXHQuorvel* real) : real_(real) {}
    QStringList log;
    std::optional<uint32_t> forcedCode;  // answer of CheckEffectResources when set
    int refs = 0;
    int observers = 0;

    std::optional<uint32_t> sampleRate;  // the model service's answer when set
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** o) override {
        if (sampleRate && iid == client::kIID_IModelService) {
            service_.rate = *sampleRate;
            *o = static_cast<client::IModelService*>(&service_);
            return S_OK;
        }
        return real_->QueryInterface(iid, o);
    }
    // Counted here and passed on: a window whose deferred delete comes after the model keeps
    // the model's memory object alive, as it does in the program.
    ULONG XH_COMCALL AddRef() override {
        real_->AddRef();
        return ULONG(++refs);
    }
    ULONG XH_COMCALL Release() override {
        real_->Release();
        return ULONG(--refs);
    }
    HRESULT XH_COMCALL Initialize() override { return S_OK; }
    HRESULT XH_COMCALL GetValue(uint16_t e, uint16_t c, int32_t* v, uint32_t i) override { return real_->GetValue(e, c, v, i); }
    HRESULT XH_COMCALL SetValue(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f, bool send) override {
        log << QStringLiteral("set %1/%2=%3").arg(e).arg(c).arg(v);
        return real_->SetValue(e, c, v, i, f, send);
    }
    HRESULT XH_COMCALL GetElementInfo(uint16_t e, int32_t* lo, int32_t* hi, int32_t* k) override { return real_->GetElementInfo(e, lo, hi, k); }
    HRESULT XH_COMCALL GetInitialValue(uint16_t e, uint16_t c, int32_t* v, int32_t* k) override { return real_->GetInitialValue(e, c, v, k); }
    HRESULT XH_COMCALL GetValueText(uint16_t e, uint16_t c, int32_t v, char16_t** t) override { return real_->GetValueText(e, c, v, t); }
    HRESULT XH_COMCALL ParseValueText(uint16_t e, uint16_t c, const char16_t* t, int32_t* v) override { return real_->ParseValueText(e, c, t, v); }
    HRESULT XH_COMCALL GetCurrentScene(void** b, uint32_t* s, bool w) override { return real_->GetCurrentScene(b, s, w); }
    HRESULT XH_COMCALL SetCurrentScene(const void* b, uint32_t s, uint32_t m) override { return real_->SetCurrentScene(b, s, m); }
    HRESULT XH_COMCALL GetMorphingTable(void** b, uint32_t* s) override { return real_->GetMorphingTable(b, s); }
    HRESULT XH_COMCALL SetMorphingTable(const client::MemoryRecord* r) override { return real_->SetMorphingTable(r); }
    HRESULT XH_COMCALL Reserved(uint32_t a, uint32_t b, uint32_t c) override { return real_->Reserved(a, b, c); }
    HRESULT XH_COMCALL AdviseValueObserver(uint16_t e, uint16_t c, client::IMemObserver* o) override {
        ++observers;
        return real_->AdviseValueObserver(e, c, o);
    }
    HRESULT XH_COMCALL UnadviseValueObserver(uint16_t e, uint16_t c, client::IMemObserver* o) override {
        --observers;
        return real_->UnadviseValueObserver(e, c, o);
    }
    HRESULT XH_COMCALL IsModified() override { return real_->IsModified(); }
    HRESULT XH_COMCALL IsChannelModified(uint16_t c) override { return real_->IsChannelModified(c); }
    HRESULT XH_COMCALL Connect() override { return real_->Connect(); }
    HRESULT XH_COMCALL Disconnect() override { return real_->Disconnect(); }
    HRESULT XH_COMCALL IsConnected() override { return real_->IsConnected(); }
    HRESULT XH_COMCALL ClearModified() override { return real_->ClearModified(); }
    HRESULT XH_COMCALL LoadAll(const void* b, uint32_t s) override { return real_->LoadAll(b, s); }
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t e, int32_t v, bool s) override { return real_->WriteValueAllChannels(e, v, s); }
    HRESULT XH_COMCALL WriteValue(uint16_t e, uint16_t c, int32_t v, bool s) override { return real_->WriteValue(e, c, v, s); }
    HRESULT XH_COMCALL GetCurrentSceneEx(void** b, uint32_t* s, uint32_t r) override { return real_->GetCurrentSceneEx(b, s, r); }
    HRESULT XH_COMCALL GetDefaultValue(uint16_t e, uint16_t c, int32_t* v, uint32_t i) override { return real_->GetDefaultValue(e, c, v, i); }
    HRESULT XH_COMCALL SetValues(const client::ValueRecord* r, uint16_t n) override { return real_->SetValues(r, n); }
    HRESULT XH_COMCALL SetValueAndSend(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f) override {
        return real_->SetValueAndSend(e, c, v, i, f);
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
    int32_t read(uint16_t e, uint16_t c) {
        int32_t v = -9999;
        real_->GetValue(e, c, &v, 0);
        return v;
    }
    // The effect on a channel without the log (scene setup).
    void insertQuietly(uint32_t kind, uint32_t ch) { real_->InsertEffect(kind, ch, 0); }

private:
    client::IXHQuorvel* real_;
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

// A temporary "fx" folder holding copies of the named test modules ("chstrip", "crunch",
// "lead", "hall", "room"); the windows look there while it lives.
class FxFolder {
public:
    explicit FxFolder(const QStringList& modules);
    ~FxFolder();
    QString path() const { return dir_.path() + QStringLiteral("/fx"); }
    // The module object of a copied file, as the window's loader sees it.
    QObject* module(const QString& name) const;

private:
    QTemporaryDir dir_;
};

QStringList calls(QObject* module);
void clearCalls(QObject* module);

// Delivers posted events and deferred deletes.
void pass();

// Qt warnings recorded since the last call.
QStringList takeWarnings();

}  // namespace xh::mixer::test
