// The LED meter: LED counts on the three scales, the painted rows, repaints, coalesced frames,
// and the simulated device's meters following its inputs.
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include "embedded_device.h"
#include "meter_controller.h"
#include "quorvel/quorvel_object.h"
#include "support.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

QColor ledRow(int row) { return QColor(200, (row * 2) % 256, 60); }
const QColor kBackground(0, 0, 90);

// An LED picture whose rows each have their own colour, and a plain background.
QString writeLeds(const QTemporaryDir& dir, int height) {
    QImage image(4, height, QImage::Format_ARGB32);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < 4; ++x) image.setPixelColor(x, r, ledRow(r));
    const QString path = dir.filePath(QStringLiteral("leds%1.png").arg(height));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QString writeBackground(const QTemporaryDir& dir, int height) {
    QImage image(4, height, QImage::Format_ARGB32);
    image.fill(kBackground);
    const QString path = dir.filePath(QStringLiteral("back%1.png").arg(height));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Which rows of the meter show their LED colour.
std::vector<int> litRows(MeterController* meter) {
    const QImage shot = meter->grab().toImage();
    std::vector<int> rows;
    for (int r = 0; r < shot.height(); ++r)
        if (shot.pixelColor(1, r) == ledRow(r)) rows.push_back(r);
        else EXPECT_EQ(shot.pixelColor(1, r), kBackground) << "row " << r;
    return rows;
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int r = from; r <= to; ++r) v.push_back(r);
    return v;
}

class Meter : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(200, 200);
        window->show();
        takeWarnings();
    }
    void TearDown() override {
        window.reset();
        pass();
        EXPECT_EQ(warnings(), "");
    }
    // Scale 0 has 29 LEDs: a picture of 2 x 29 - 1 = 57 rows; scale 2: 103 rows.
    MeterController* makeMeter(int scale, int height = 57) {
        return new MeterController(window.get(), QPoint(10, 10), writeLeds(dir, height),
                                   writeBackground(dir, height), scale);
    }
    std::unique_ptr<QWidget> window;
    QTemporaryDir dir;
};

TEST_F(Meter, LedCountsOnTheThreeScales) {
    struct Case {
        int scale;
        uint16_t value;
        int leds;
    } cases[] = {
        {0, 0, 0},     {0, 2025, 0},  {0, 2026, 1},   {0, 2435, 2},   {0, 4482, 6},
        {0, 4483, 7},  {0, 8168, 28}, {0, 8169, 29},  {0, 32767, 29}, {0, 32768, 30},
        {0, 65535, 30}, {1, 3562, 5}, {1, 8169, 36},  {1, 32768, 37}, {2, 3050, 4},
        {2, 7196, 33}, {2, 8169, 52}, {2, 40000, 53}, {3, 9000, 0},   {-1, 9000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterController::ledCount(c.scale, c.value), c.leds)
            << "scale " << c.scale << " value " << c.value;
    // The bisection agrees with a plain count of the thresholds (and 32768) not above a value.
    for (int scale = 0; scale < 3; ++scale) {
        const MeterScale s = meterScale(scale);
        for (int v = 0; v <= 65535; ++v) {
            int count = v >= 32768;
            for (int i = 0; i < s.count; ++i) count += v >= s.thresholds[i];
            ASSERT_EQ(MeterController::ledCount(scale, uint16_t(v)), count) << scale << " " << v;
        }
    }
}

TEST_F(Meter, PaintsBarPeakAndOver) {
    auto* meter = makeMeter(0);
    ASSERT_EQ(meter->height(), 57);
    struct Case {
        int level, peak;
        std::vector<int> rows;
    } cases[] = {
        {2025, 0, {}},
        {2026, 0, {56}},               // bar 2 x 1 - 1 = 1: the bottom row
        {8169, 0, range(0, 56)},       // bar 57: every row
        {0, 2026, {56}},               // peak count 1: one row at the bottom
        {0, 2845, {52, 53}},           // peak count 3: rows from 57 - 5, two tall
        {0, 32768, range(0, 4)},       // over: the top five rows
        {65536 + 2435, 0, {54, 55, 56}},  // the low 16 bits count: 2 LEDs, bar 3
    };
    for (const auto& c : cases) {
        meter->setLevels(c.level, c.peak);
        EXPECT_EQ(litRows(meter), c.rows) << c.level << " " << c.peak;
    }
    meter->setLevels(32768, 32768);
    EXPECT_EQ(meter->levelLeds(), 30);
    EXPECT_EQ(litRows(meter), range(0, 56)) << "over fills the bar";

    auto* wide = makeMeter(2, 103);
    wide->setLevels(0, 32768);
    EXPECT_EQ(litRows(wide), range(0, 5)) << "six rows on scale 2";
}

TEST_F(Meter, EqualCountsRepaintOnce) {
    auto* meter = makeMeter(0);
    meter->show();
    PaintCounter counter;
    meter->installEventFilter(&counter);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    const int before = counter.paints;
    meter->setLevels(3000, 3000);
    QCoreApplication::processEvents();
    ASSERT_EQ(counter.paints, before + 1);
    meter->setLevels(3000, 3000);
    QCoreApplication::processEvents();
    meter->setLevels(3100, 3200);  // other values, the same counts (4 LEDs)
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, before + 1);
    EXPECT_EQ(meter->level(), 3100);
    meter->setLevels(3100, 3300);  // the peak alone reaches LED 5
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, before + 2);
}

TEST_F(Meter, FramesPickTheMetersPairAndShortFramesChangeNothing) {
    auto* meter = makeMeter(0);
    auto* ninth = makeMeter(0);
    meter->bindMeter(3, nullptr);
    ninth->bindMeter(8, nullptr);
    uint32_t frame[18] = {};
    frame[6] = 8169;
    frame[7] = 2026;
    frame[16] = frame[17] = 8169;
    meter->onMeterValues(frame, 18);
    ninth->onMeterValues(frame, 18);
    pass();
    EXPECT_EQ(meter->levelLeds(), 29);
    EXPECT_EQ(meter->peakLeds(), 1);
    EXPECT_EQ(ninth->levelLeds(), 0);
    EXPECT_EQ(ninth->peakLeds(), 0);
    // Seven values hold meter 3's level but not its peak.
    frame[6] = 2026;
    meter->onMeterValues(frame, 7);
    pass();
    EXPECT_EQ(meter->level(), 8169);
}

// Counts the meters' events that reach the GUI thread.
struct MeterEventCount : QObject {
    int events = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Type(EventMeter)) ++events;
        return false;
    }
};

TEST_F(Meter, FramesFromAnotherThreadCoalesceIntoOneEventAndTheLatestPair) {
    std::vector<MeterController*> meters;
    for (uint16_t i = 0; i < 8; ++i) {
        meters.push_back(makeMeter(0));
        meters.back()->bindMeter(i, nullptr);
    }
    pass();
    MeterEventCount count;
    QCoreApplication::instance()->installEventFilter(&count);
    std::thread service([&] {
        uint32_t frame[16] = {};
        for (uint32_t n = 0; n < 500; ++n) {
            for (uint32_t& v : frame) v = 2026 + n;  // the last frame: 2525, two LEDs
            for (MeterController* m : meters) m->onMeterValues(frame, 16);
        }
    });
    service.join();
    pass();
    QCoreApplication::instance()->removeEventFilter(&count);
    EXPECT_EQ(count.events, 1);
    for (MeterController* m : meters) {
        EXPECT_EQ(m->level(), 2525);
        EXPECT_EQ(m->levelLeds(), 2);
    }
}

// Counts the frames the device memory service hands out.
struct FrameCount final : xh::client::IMeterObserver {
    std::atomic<uint32_t> frames{0};
    HRESULT XH_COMCALL QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(const uint32_t*, uint32_t) override {
        ++frames;
        return S_OK;
    }
};

// The simulated device, its meters on, with its meter intervals passed by the test.
struct MeteredDevice {
    MeteredDevice() {
        EXPECT_EQ(device.start(), S_OK);
        device.hub()->SetSimulatedMeterPace(0);
        void* object = nullptr;
        EXPECT_EQ(xh::quorvel::Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object), S_OK);
        memory = static_cast<xh::client::IXHQuorvel*>(object);
        EXPECT_EQ(memory->Initialize(), S_OK);
        void* service = nullptr;
        EXPECT_EQ(memory->QueryInterface(xh::client::kIID_IModelService, &service), S_OK);
        model = static_cast<xh::client::IModelService*>(service);
        model->AddMeterObserver(&count);
        EXPECT_EQ(memory->Connect(), S_OK);
        EXPECT_EQ(model->SendControlSwitchOn(), S_OK);
    }
    ~MeteredDevice() {
        model->RemoveMeterObserver(&count);
        memory->Disconnect();
        model->Release();
        memory->Release();
    }
    EmbeddedDevice device;
    xh::client::IXHQuorvel* memory = nullptr;
    xh::client::IModelService* model = nullptr;
    FrameCount count;
};

TEST_F(Meter, TheInputMeterFollowsTheDevicesInputAndAStillInputStaysAtTheFloor) {
    MeteredDevice d;
    auto* hub = d.device.hub();
    auto* first = makeMeter(0);
    auto* second = makeMeter(0);
    first->bindMeter(0, d.model);
    second->bindMeter(1, d.model);
    // The frame of the switch-on, then forty intervals of still inputs.
    ASSERT_TRUE(waitUntil([&] { return d.count.frames == 1; }));
    hub->AdvanceSimulatedMeters(40);
    ASSERT_TRUE(waitUntil([&] { return d.count.frames == 41; }));
    pass();
    EXPECT_EQ(first->level(), 0);
    EXPECT_EQ(second->level(), 0);

    // -6.02 dB is 7575: 23 LEDs of scale 0 (7555 is the 23rd threshold).
    ASSERT_EQ(hub->SetSimulatedSignal(0, 0.5), S_OK);
    hub->AdvanceSimulatedMeters(1);
    EXPECT_TRUE(waitUntil([&] { return first->levelLeds() == 23; }));
    EXPECT_EQ(first->peakLeds(), 23);
    EXPECT_EQ(second->levelLeds(), 0);

    // The signal stops: ten intervals later the level is 10 dB lower (6553: 14 LEDs), the peak
    // still held.
    ASSERT_EQ(hub->SetSimulatedSignal(0, 0.0), S_OK);
    hub->AdvanceSimulatedMeters(10);
    EXPECT_TRUE(waitUntil([&] { return first->levelLeds() == 14; }));
    EXPECT_EQ(first->peakLeds(), 23);
    hub->AdvanceSimulatedMeters(100);
    EXPECT_TRUE(waitUntil([&] { return first->levelLeds() == 0 && first->peakLeds() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return d.count.frames == 152; }));
    pass();
    EXPECT_EQ(second->levelLeds(), 0);
    EXPECT_EQ(second->peakLeds(), 0);
    delete first;
    delete second;
}

TEST_F(Meter, SimulatedDeviceFramesReachTheMeters) {
    EmbeddedDevice device;
    ASSERT_EQ(device.start(), S_OK);
    device.hub()->SetSimulatedMeterPace(0);  // only the frames sent here
    void* object = nullptr;
    ASSERT_EQ(xh::quorvel::Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object), S_OK);
    auto* memory = static_cast<xh::client::IXHQuorvel*>(object);
    ASSERT_EQ(memory->Initialize(), S_OK);
    void* service = nullptr;
    ASSERT_EQ(memory->QueryInterface(xh::client::kIID_IModelService, &service), S_OK);
    auto* model = static_cast<xh::client::IModelService*>(service);
    ASSERT_EQ(memory->Connect(), S_OK);
    ASSERT_EQ(model->SendControlSwitchOn(), S_OK);

    auto* input = makeMeter(0);
    auto* master = makeMeter(0);
    input->bindMeter(0, model);
    master->bindMeter(7, model);
    uint32_t frame[16] = {};
    frame[0] = 2026;   // input 1 level: 1 LED
    frame[1] = 32768;  // its peak: over
    frame[14] = 8169;  // master right: 29 LEDs
    frame[15] = 8169;
    // The frame that answers the switch-on may come after the first of ours: send until shown.
    EXPECT_TRUE(waitUntil([&] {
        device.hub()->SimulateMeters(frame, 16);
        return input->levelLeds() == 1 && master->levelLeds() == 29;
    }));
    EXPECT_EQ(input->peakLeds(), 30);

    // A frame of two pairs reaches meter 0 and leaves meter 7 as it was.
    const uint32_t shortFrame[4] = {8169, 8169, 0, 0};
    ASSERT_EQ(device.hub()->SimulateMeters(shortFrame, 4), S_OK);
    EXPECT_TRUE(waitUntil([&] { return input->levelLeds() == 29; }));
    EXPECT_EQ(master->levelLeds(), 29);
    EXPECT_EQ(master->level(), 8169);

    delete input;
    delete master;
    memory->Disconnect();
    model->Release();
    memory->Release();
}

}  // namespace
