// The LED level meter of the strips: one (level, peak) pair of the device's meter frames, drawn
// as the lit part of an LED picture on one of three fixed scales. Ballistics and peak hold come
// from the device.
//
// Threads: the device memory service calls the meter's observer on its meter thread; the
// observer only leaves the pair as the meter's one pending value (onMeterValues). Pending values
// coalesce: one event for all meters is posted until the GUI thread takes them, whatever the
// frame rate, and each meter draws its latest pair on the next repaint. Everything else runs
// on the GUI thread.
#pragma once

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>

#include "observers.h"
#include "quorvel/client.h"

namespace xh::mixer {

class MeterEvent : public QEvent {
public:
    MeterEvent(int level, int peak) : QEvent(QEvent::Type(EventMeter)), level(level), peak(peak) {}
    int level;
    int peak;
};

// LED thresholds of the three scales, ascending; 32768 closes each as the over state.
struct MeterScale {
    const uint16_t* thresholds;
    int count;
};
MeterScale meterScale(int scale);

class MeterController : public QWidget, public MeterTarget {
    Q_OBJECT
public:
    // An empty background path leaves no background.
    MeterController(QWidget* parent, const QPoint& position, const QString& ledImagePath,
                    const QString& backgroundImagePath, int scale);
    ~MeterController() override;

    // Shows pair `index` of the frames; a non-null service moves the observer to it.
    void bindMeter(uint16_t index, client::IModelService* service);
    // Any thread: the meter's pair of the frame becomes its pending value.
    void onMeterValues(const uint32_t* values, uint32_t count) override;
    // GUI thread: shows the pending value, when there is one.
    void takePending();
    void setLevels(int level, int peak);
    // LEDs lit by a value: thresholds not above it, 32768 counting as one more (0 for an
    // unknown scale).
    static int ledCount(int scale, uint16_t value);

    uint16_t meterIndex() const { return index_; }
    int scale() const { return scale_; }
    int level() const { return level_; }
    int peak() const { return peak_; }
    int levelLeds() const { return levelLeds_; }
    int peakLeds() const { return peakLeds_; }

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void dropObserver();

    QWidget* owner_;
    std::atomic<uint64_t> pending_{0};  // level in the high half, peak in the low
    std::atomic<bool> hasPending_{false};
    QImage background_;
    QImage leds_;
    int level_ = 0;
    int peak_ = 0;
    client::IModelService* service_ = nullptr;
    MeterObserver* observer_ = nullptr;
    uint16_t index_ = 0;
    int scale_;
    uint16_t levelLeds_ = 0;
    uint16_t peakLeds_ = 0;
};

}  // namespace xh::mixer
