// Fixtures of the control tests: the real device memory object behind a proxy that logs every
// write, synthetic mouse and wheel events, film-strip pictures with one colour per cell, and
// a settable keyboard state.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mixer_util.h"
#include "quorvel/client.h"

namespace xh::mixer::test {

struct Write {
    uint16_t element;
    uint16_t channel;
    int32_t value;
    bool send = true;  // on to the device as well
    bool operator==(const Write&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Write& w) {
    return out << "{" << w.element << ", " << w.channel << ", " << w.value << "}";
}

// Forwards everything to a freshly initialised device memory object and logs SetValue.
class RecordingMemory final : public client::IXHQuorvel {
public:
    RecordingMemory();
    ~RecordingMemory();
    std::vector<Write> writes() {
        std::lock_guard hold(mutex_);
        return writes_;
    }
    void clear() {
        std::lock_guard hold(mutex_);
        writes_.clear();
    }
    // A change made by the device side: the real object, not through the log.
    void deviceChange(uint16_t element, uint16_t channel, int32_t value) {
        real_->SetValue(element, channel, value, 0, 0, false);
    }
    int32_t read(uint16_t element, uint16_t channel) {
        int32_t v = -9999;
        real_->GetValue(element, channel, &v, 0);
        return v;
    }
    client::IXHQuorvel* real() const { return real_; }
    long refs() const { return refs_; }

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** o) override { return real_->QueryInterface(iid, o); }
    ULONG XH_COMCALL AddRef() override { return ULONG(++refs_); }
    ULONG XH_COMCALL Release() override { return ULONG(--refs_); }
    HRESULT XH_COMCALL Initialize() override { return S_OK; }
    HRESULT XH_COMCALL GetValue(uint16_t e, uint16_t c, int32_t* v, uint32_t i) override {
        return real_->GetValue(e, c, v, i);
    }
    HRESULT XH_COMCALL SetValue(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f,
                                bool send) override {
        {
            std::lock_guard hold(mutex_);
            writes_.push_back({e, c, v, send});
        }
        return real_->SetValue(e, c, v, i, f, send);
    }
    HRESULT XH_COMCALL GetElementInfo(uint16_t e, int32_t* lo, int32_t* hi, int32_t* k) override {
        return real_->GetElementInfo(e, lo, hi, k);
    }
    HRESULT XH_COMCALL GetInitialValue(uint16_t e, uint16_t c, int32_t* v, int32_t* k) override {
        return real_->GetInitialValue(e, c, v, k);
    }
    HRESULT XH_COMCALL GetValueText(uint16_t e, uint16_t c, int32_t v, char16_t** t) override {
        return real_->GetValueText(e, c, v, t);
    }
    HRESULT XH_COMCALL ParseValueText(uint16_t e, uint16_t c, const char16_t* t, int32_t* v) override {
        return real_->ParseValueText(e, c, t, v);
    }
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
    // Logged with channel 0xFFFF, the service's "every channel".
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t e, int32_t v, bool s) override {
        {
            std::lock_guard hold(mutex_);
            writes_.push_back({e, 0xFFFF, v});
        }
        return real_->WriteValueAllChannels(e, v, s);
    }
    HRESULT XH_COMCALL WriteValue(uint16_t e, uint16_t c, int32_t v, bool s) override { return real_->WriteValue(e, c, v, s); }
    HRESULT XH_COMCALL GetCurrentSceneEx(void** b, uint32_t* s, uint32_t r) override { return real_->GetCurrentSceneEx(b, s, r); }
    HRESULT XH_COMCALL GetDefaultValue(uint16_t e, uint16_t c, int32_t* v, uint32_t i) override { return real_->GetDefaultValue(e, c, v, i); }
    HRESULT XH_COMCALL SetValues(const client::ValueRecord* r, uint16_t n) override { return real_->SetValues(r, n); }
    HRESULT XH_COMCALL SetValueAndSend(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f) override {
        return real_->SetValueAndSend(e, c, v, i, f);
    }
    HRESULT XH_COMCALL InsertEffect(uint32_t t, uint32_t c, uint8_t p) override { return real_->InsertEffect(t, c, p); }
    HRESULT XH_COMCALL RemoveEffect(uint32_t t, uint32_t c) override { return real_->RemoveEffect(t, c); }
    HRESULT XH_COMCALL CheckEffectResources(uint32_t t, uint32_t c) override { return real_->CheckEffectResources(t, c); }

    int observers = 0;

private:
    client::IXHQuorvel* real_ = nullptr;
    long refs_ = 0;
    std::mutex mutex_;
    std::vector<Write> writes_;
};

// Delivers posted events once: what "after one event-loop pass" means here.
inline void pass() { QCoreApplication::sendPostedEvents(); }

void press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void move(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton);
void release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void doubleClick(QWidget* w, QPoint at);
void wheel(QWidget* w, int delta, QPoint at = {2, 2});
void key(QWidget* w, int key, bool releaseToo = false);

// Holds the keyboard state for the test's scope.
class Modifiers {
public:
    explicit Modifiers(int mods) { setKeyboardModifiersHook([mods] { return mods; }); }
    ~Modifiers() { setKeyboardModifiersHook([] { return 0; }); }
};

// A grid picture: `columns` x `rows` cells of `w` x `h`, cell (c, r) filled with cellColour.
QColor cellColour(int column, int row);
QString writeGrid(const QTemporaryDir& dir, const QString& name, int columns, int rows, int w, int h);

// Qt warnings recorded since the last call.
QStringList takeWarnings();
// The same, one a line, for a readable failure.
inline std::string warnings() { return takeWarnings().join(QLatin1Char('\n')).toStdString(); }

}  // namespace xh::mixer::test
