// Fixtures of the control tests: the real device memory object behind a proxy that logs every
// write, synthetic mouse and wheel events, film-strip pictures with one colour per cell, a
// settable keyboard state and a paint counter.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forwarding_memory.h"
#include "mixer_util.h"
#include "quorvel/client.h"
#include "widget_test_program.h"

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
class RecordingMemory final : public ForwardingMemory {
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
    // Whether the device is there to take writes; the object itself never connects.
    bool connected = true;
    HRESULT XH_COMCALL IsConnected() override { return connected ? S_OK : S_FALSE; }
    // A change made by the device side: the real object, not through the log.
    void deviceChange(uint16_t element, uint16_t channel, int32_t value) {
        real_->SetValue(element, channel, value, 0, 0, false);
    }

    HRESULT XH_COMCALL SetValue(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f,
                                bool send) override {
        {
            std::lock_guard hold(mutex_);
            writes_.push_back({e, c, v, send});
        }
        return real_->SetValue(e, c, v, i, f, send);
    }
    // A single-channel write, logged like SetValue.
    HRESULT XH_COMCALL WriteValue(uint16_t e, uint16_t c, int32_t v, bool s) override {
        {
            std::lock_guard hold(mutex_);
            writes_.push_back({e, c, v, s});
        }
        return real_->WriteValue(e, c, v, s);
    }
    HRESULT XH_COMCALL CheckEffectResources(uint32_t t, uint32_t c) override {
        ++resourceChecks;
        return real_->CheckEffectResources(t, c);
    }
    std::atomic<int> resourceChecks{0};
    // Logged with channel 0xFFFF, the service's "every channel".
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t e, int32_t v, bool s) override {
        {
            std::lock_guard hold(mutex_);
            writes_.push_back({e, 0xFFFF, v});
        }
        return real_->WriteValueAllChannels(e, v, s);
    }

private:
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

// The Qt warnings recorded since the last take, one a line, for a readable failure.
inline std::string warnings() { return takeWarnings().join(QLatin1Char('\n')).toStdString(); }

// Counts the paint events of the widgets it filters.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace xh::mixer::test
