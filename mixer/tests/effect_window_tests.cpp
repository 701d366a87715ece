// The effect windows in the running program, on the simulated XH-LN4: they close when the
// device goes or another program takes it, no control reaches the device meanwhile, and their
// places travel through the settings file to the next start.
#include <QFile>
#include <QPointer>

#include "abstract_controller.h"
#include "cdial.h"
#include "effect_manager.h"
#include "effect_window.h"
#include "fx_folder.h"
#include "settings.h"
#include "setup_data.h"
#include "test_support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh::mixer::testing;
using xh::mixer::test::FxFolder;

namespace {

constexpr int kMasterChannel = 6;

class EffectWindowsTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        MySettings().remove(QStringLiteral("FX"));
        QFile::remove(MainWindow::settingsFilePath());
    }
    void TearDown() override {
        knob.clear();
        StartupTest::TearDown();
    }
    AreaManager* area() { return window->areaManager(); }
    EffectManager* effects() { return area()->setupData()->effectManager(); }
    MasterEffectManager* master() { return area()->setupData()->masterEffectManager(); }
    // Connected, with the device's first answers in.
    void startAnswered() {
        start(true);
        ASSERT_TRUE(waitUntil([&] { return connected() && area()->startupSceneHandled(); }));
    }
    // A new start of the program on the same device.
    void restart() {
        window.reset();
        window = std::make_unique<MainWindow>(handOver());
        window->init(QString());
        window->show();
        ASSERT_TRUE(waitUntil([&] { return connected() && area()->startupSceneHandled(); }));
    }
    int deviceGot(const std::string& line) {
        const auto l = log();
        return int(std::count(l.begin(), l.end(), line));
    }
    // The channel strip on input 1 with its window, and the master reverb window.
    void openWindows() {
        if (!EffectManager::isEffectOn(area()->memory(), 0)) {
            ASSERT_EQ(area()->memory()->InsertEffect(0, 0, 0), S_OK);
        }
        effects()->setEditState(0, 2);
        master()->setEditState(kMasterChannel, 2);
        strip = effects()->window(0);
        reverb = master()->currentWindow();
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(reverb, nullptr);
        ASSERT_TRUE(strip->isVisible());
        ASSERT_TRUE(reverb->isVisible());
        ASSERT_NE(strip->currentEffect(), nullptr) << "the strip module was not found";
    }
    bool windowsGone() {
        return strip.isNull() && reverb.isNull() && !effects()->window(0) && !master()->currentWindow();
    }
    // A knob on the send level of input 2, as the strips bind theirs.
    void bindKnob() {
        knob = new DialController(window.get(), QRect(0, 40, 30, 30), QString());
        knob->dial()->setRange(0, 127);
        knob->bind(xh::client::ChSendMixBus1Level, 1, area()->memory());
        ASSERT_TRUE(waitUntil([&] { return knob->value() == 103; }));
    }
    // Turned while the device is away: the knob goes back to the stored value.
    void turnWhileAway(int value) {
        knob->dial()->setValue(value);
        settle(20);
        EXPECT_EQ(knob->value(), 103);
        EXPECT_EQ(knob->dial()->value(), 103);
    }
    // Back with the device: its dump has come, the turn never reached it, and the knob shows
    // the device's value.
    void expectUntouchedAfterReturn(int turned, int32_t deviceValue) {
        ASSERT_TRUE(waitUntil([&] { return connected() && deviceGot("bulk request 3") == 2; })) << dump();
        ASSERT_TRUE(waitUntil([&] { return knob->value() == deviceValue; })) << knob->value();
        settle(50);
        EXPECT_EQ(deviceGot("change 10 1 " + std::to_string(turned)), 0) << dump();
        int32_t onDevice = -1;
        ASSERT_EQ(device->hub()->SimulatedValue(xh::client::ChSendMixBus1Level, 1, &onDevice), S_OK);
        EXPECT_EQ(onDevice, deviceValue);
        int32_t stored = -1;
        area()->memory()->GetValue(xh::client::ChSendMixBus1Level, 1, &stored, 0);
        EXPECT_EQ(stored, deviceValue);
        EXPECT_EQ(knob->value(), deviceValue);
        EXPECT_EQ(knob->dial()->value(), deviceValue);
    }

    FxFolder fx{{QStringLiteral("chstrip"), QStringLiteral("hall")}};
    QPointer<EffectWindow> strip, reverb;
    QPointer<DialController> knob;
};

TEST_F(EffectWindowsTest, UnpluggingClosesTheWindowsAndNothingMovedMeanwhileReachesTheDevice) {
    startAnswered();
    openWindows();
    bindKnob();
    ASSERT_EQ(device->hub()->SetDevices(nullptr, 0), S_OK);
    ASSERT_TRUE(waitUntil([&] { return !connected() && windowsGone(); }));
    ASSERT_NE(area()->mask(), nullptr);
    EXPECT_TRUE(area()->mask()->noDevice());
    turnWhileAway(50);

    const auto record = xh::fakes::MakeDeviceRecord(true);
    ASSERT_EQ(device->hub()->SetDevices(&record, 1), S_OK);
    expectUntouchedAfterReturn(50, 103);
    EXPECT_TRUE(windowsGone()) << "a window came back on its own";

    // Connected again, a turn goes through.
    knob->dial()->setValue(60);
    EXPECT_TRUE(logged("change 10 1 60")) << dump();
}

TEST_F(EffectWindowsTest, AnotherProgramTakingTheDeviceClosesTheWindowsAndNothingMovedMeanwhileReachesIt) {
    startAnswered();
    openWindows();
    bindKnob();
    {
        Taker taker;
        ASSERT_TRUE(waitUntil([&] { return taker.held.load(); }));
        ASSERT_TRUE(waitUntil([&] { return !connected() && windowsGone(); }));
        EXPECT_TRUE(window->deviceInUse());
        turnWhileAway(40);
        // The other program sets its own value meanwhile.
        ASSERT_EQ(device->hub()->SimulateChange(xh::client::ChSendMixBus1Level, 1, 77), S_OK);
        taker.release();
    }
    expectUntouchedAfterReturn(40, 77);
    EXPECT_FALSE(window->deviceInUse());
}

TEST_F(EffectWindowsTest, OpenWindowsKeepTheirPlacesThroughTheSettingsFile) {
    // An older place remembered in the settings store, from a window closed long ago.
    MySettings().setValue(QStringLiteral("FX/FX0/x"), 10);
    MySettings().setValue(QStringLiteral("FX/FX0/y"), 10);
    startAnswered();
    openWindows();
    strip->move(37, 211);
    reverb->move(300, 120);
    window->close();
    QFile file(MainWindow::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(R"(<FX0 x="37" y="211"/>)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<Sorvo x="300" y="120"/>)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<FX1 x="-1" y="-1"/>)")) << text.toStdString();
    restart();
    openWindows();
    EXPECT_EQ(strip->pos(), QPoint(37, 211));
    EXPECT_EQ(reverb->pos(), QPoint(300, 120));

    // Closed by the user, a window's new place wins over the file's at its next opening.
    strip->move(50, 220);
    strip->close();
    ASSERT_TRUE(waitUntil([&] { return strip.isNull(); }));
    effects()->setEditState(0, 2);
    ASSERT_NE(effects()->window(0), nullptr);
    EXPECT_EQ(effects()->window(0)->pos(), QPoint(50, 220));
}

// The places go by effect kind, as the windows' own close stores them: every amp window shares
// the second place, whatever its amp model.
TEST_F(EffectWindowsTest, AnAmpWindowKeepsItsPlaceUnderTheAmpKindWhateverItsModel) {
    startAnswered();
    SetupData* data = area()->setupData();
    data->setChannelFxType(1, 3);  // Lead
    effects()->onOffClicked(1, true);
    effects()->setEditState(1, 2);
    QPointer<EffectWindow> amp = effects()->window(3);
    ASSERT_NE(amp, nullptr);
    ASSERT_EQ(amp->kind(), 1);
    amp->move(120, 300);
    window->close();
    QFile file(MainWindow::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(R"(<FX0 x="-1" y="-1"/>)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<FX1 x="120" y="300"/>)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<FX3 x="-1" y="-1"/>)")) << text.toStdString();

    restart();
    data = area()->setupData();
    data->setChannelFxType(1, 2);  // Crunch
    effects()->onOffClicked(1, true);
    effects()->setEditState(1, 2);
    ASSERT_NE(effects()->window(2), nullptr);
    EXPECT_EQ(effects()->window(2)->pos(), QPoint(120, 300));
    // The channel strip's window has no place of its own yet: below the main window.
    ASSERT_EQ(area()->memory()->InsertEffect(0, 0, 0), S_OK);
    effects()->setEditState(0, 2);
    ASSERT_NE(effects()->window(0), nullptr);
    EXPECT_EQ(effects()->window(0)->pos(), QPoint(window->x(), window->y() + window->height()));
}

}  // namespace
