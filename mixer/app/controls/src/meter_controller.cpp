/*
 * Brings level and peak pairs from the meter thread to the screen as rows of an LED picture.
 * onMeterValues stores a pair and raises the meter's flag, and the shared MeterFlush posts one
 * event for all meters; on the GUI thread that event has each meter take its latest pair.
 * setLevels turns the pair into LED counts and asks for a repaint only when a count changed.
 * Frames arrive only after bindMeter has added an observer to a service.
 */
#include "meter_controller.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <vector>

#include "xhclient/meter_frame.h"

namespace xh::mixer {

namespace {

// The search in ledCount needs ascending entries. Entry i is the lowest value that lights LED i +
// 1, so 2026 lights the first.
constexpr uint16_t kScale0[] = {2026, 2435, 2845, 3255, 3664, 4073, 4483, 4790, 5098, 5404,
                                5712, 6019, 6326, 6531, 6736, 6838, 6941, 7043, 7145, 7247,
                                7350, 7453, 7555, 7657, 7760, 7862, 7965, 8067, 8169};
constexpr uint16_t kScale1[] = {2026, 2435, 2845, 3255, 3562, 3869, 4176, 4483, 4688,
                                4893, 5098, 5302, 5507, 5712, 5865, 6019, 6173, 6326,
                                6429, 6531, 6633, 6736, 6838, 6941, 7043, 7145, 7247,
                                7350, 7453, 7555, 7657, 7760, 7862, 7965, 8067, 8169};
constexpr uint16_t kScale2[] = {2026, 2435, 2845, 3050, 3255, 3459, 3664, 3869, 4022, 4176, 4329,
                                4483, 4637, 4790, 4944, 5098, 5251, 5404, 5558, 5712, 5865, 6019,
                                6173, 6326, 6429, 6531, 6633, 6736, 6838, 6941, 7043, 7145, 7196,
                                7247, 7299, 7350, 7401, 7453, 7504, 7555, 7606, 7657, 7708, 7760,
                                7811, 7862, 7913, 7965, 8016, 8067, 8118, 8169};
static_assert(std::size(kScale0) == 29 && std::size(kScale1) == 36 && std::size(kScale2) == 52);

// ledCount treats this as the entry after a table's last, so the over state gives count + 1 LEDs:
// 30 on scale 0.
constexpr uint16_t kOver = uint16_t(client::kMeterOverMark);

// Takes the pending values of every meter on the GUI thread; at most one of its events waits
// in the queue at a time.
class MeterFlush final : public QObject {
public:
    static MeterFlush& instance() {
        // Made on the GUI thread by the first meter, never deleted: meters of any window use it.
        static MeterFlush* flush = new MeterFlush;
        return *flush;
    }
    void add(MeterController* meter) { meters_.push_back(meter); }
    void remove(MeterController* meter) { std::erase(meters_, meter); }
    // Any thread.
    void schedule() {
        if (!posted_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(EventMeter)));
    }

protected:
    void customEvent(QEvent* e) override {
        if (e->type() != QEvent::Type(EventMeter)) return;
        // Cleared before the meters are read, so a pair stored during the loop can post a new
        // event. Cleared afterwards, the flag could swallow that post and leave the pair waiting.
        posted_ = false;
        // The copy keeps the loop valid if the list changes meanwhile, and the lookup skips a
        // meter removed since.
        const std::vector<MeterController*> meters = meters_;
        for (MeterController* meter : meters)
            if (std::find(meters_.begin(), meters_.end(), meter) != meters_.end()) meter->takePending();
    }

private:
    std::vector<MeterController*> meters_;  // GUI thread only
    std::atomic<bool> posted_{false};
};

}  // namespace

MeterScale meterScale(int scale) {
    switch (scale) {
    case 0: return {kScale0, int(std::size(kScale0))};
    case 1: return {kScale1, int(std::size(kScale1))};
    case 2: return {kScale2, int(std::size(kScale2))};
    // An unknown scale lights no LEDs and makes paintEvent return before the background.
    default: return {nullptr, 0};
    }
}

MeterController::MeterController(QWidget* parent, const QPoint& position,
                                 const QString& ledImagePath, const QString& backgroundImagePath,
                                 int scale)
    : QWidget(parent), owner_(parent), scale_(scale) {
    if (!ledImagePath.isEmpty()) leds_.load(ledImagePath);
    if (!backgroundImagePath.isEmpty()) background_.load(backgroundImagePath);
    setGeometry(QRect(position, leds_.size()));
    MeterFlush::instance().add(this);
}

MeterController::~MeterController() {
    // The observer goes first because removing it still needs the service, whose reference is
    // released last.
    dropObserver();
    MeterFlush::instance().remove(this);
    if (service_) service_->Release();
}

void MeterController::dropObserver() {
    if (service_ && observer_) {
        try {
            service_->RemoveMeterObserver(observer_);
        } catch (...) {
        }
    }
    delete observer_;
    observer_ = nullptr;
}

void MeterController::bindMeter(uint16_t index, client::IModelService* service) {
    index_ = index;
    if (!service) return;
    // Runs before service_ changes, since the observer must be removed from the service it was
    // added to.
    dropObserver();
    observer_ = new MeterObserver(this);
    if (service != service_) {
        service->AddRef();
        if (service_) service_->Release();
        service_ = service;
    }
    service_->AddMeterObserver(observer_);
}

void MeterController::onMeterValues(const uint32_t* values, uint32_t count) {
    if (index_ >= client::kMeterPairs || !values) return;
    // A frame too short for this meter's pair leaves the meter as it is.
    if (count <= client::MeterPeakValue(index_)) return;
    // One 64-bit store keeps level and peak of the same frame together: level 16 and peak 32
    // become 0x0000001000000020. The flag is raised after the store, so a reader that sees it
    // finds this pair or a newer one.
    pending_ = (uint64_t(values[client::MeterLevelValue(index_)]) << 32) | values[client::MeterPeakValue(index_)];
    if (!hasPending_.exchange(true)) MeterFlush::instance().schedule();
}

void MeterController::takePending() {
    // The flag is lowered before the pair is read. A pair stored in between raises it again and is
    // at worst shown twice, not lost.
    if (!hasPending_.exchange(false)) return;
    const uint64_t pair = pending_;
    setLevels(int(uint32_t(pair >> 32)), int(uint32_t(pair)));
}

void MeterController::customEvent(QEvent* e) {
    if (e->type() != QEvent::Type(EventMeter)) return;
    if (auto* meter = dynamic_cast<MeterEvent*>(e)) setLevels(meter->level, meter->peak);
}

// Halves the range until at most two entries are left, then tests those. On scale 0, 2900 narrows
// to entries 2 and 3 (2845 and 3255) and gives 3 LEDs; 8169 gives 29.
int MeterController::ledCount(int scale, uint16_t value) {
    const MeterScale s = meterScale(scale);
    if (!s.thresholds) return 0;
    const int n = s.count;
    const auto t = [&](int i) { return i < n ? s.thresholds[i] : kOver; };
    int low = 0;
    int high = n;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (value < t(middle))
            high = middle;
        else
            low = middle + 1;
    }
    if (value >= t(high)) return high + 1;
    return low + (value >= t(low) ? 1 : 0);
}

void MeterController::setLevels(int level, int peak) {
    level_ = level;
    peak_ = peak;
    const uint16_t levelLeds = uint16_t(ledCount(scale_, uint16_t(level)));
    const uint16_t peakLeds = uint16_t(ledCount(scale_, uint16_t(peak)));
    if (levelLeds == levelLeds_ && peakLeds == peakLeds_) return;
    levelLeds_ = levelLeds;
    peakLeds_ = peakLeds;
    update();
}

void MeterController::paintEvent(QPaintEvent*) {
    const int n = meterScale(scale_).count;
    if (n == 0) return;
    const int h = height();
    // Ten LEDs take the lowest 19 rows; no LED gives -1, which is clamped to 0 below. The over
    // state lights the full height.
    int bar = levelLeds_ > n ? h : 2 * levelLeds_ - 1;
    int peakRow = 0;
    int peakHeight = 0;
    if (peakLeds_ > n) {
        peakRow = h;
        peakHeight = scale_ == 2 ? 6 : 5;
    } else {
        peakRow = 2 * peakLeds_ - 1;
        // The first LED has a single row at the bottom edge, so its peak mark is 1 row high
        // instead of 2.
        peakHeight = peakLeds_ >= 2 ? 2 : peakLeds_;
    }
    if (bar < 0) bar = 0;
    if (peakRow < 0) {
        peakRow = 0;
        peakHeight = 0;
    }
    QPainter painter(this);
    if (!background_.isNull()) painter.drawImage(QPoint(0, 0), background_);
    if (peakHeight > 0) {
        const QRect rows(0, h - peakRow, width(), peakHeight);
        painter.drawImage(rows.topLeft(), leds_, rows);
    }
    if (bar > 0) {
        const QRect rows(0, h - bar, width(), bar);
        painter.drawImage(rows.topLeft(), leds_, rows);
    }
}

}  // namespace xh::mixer
