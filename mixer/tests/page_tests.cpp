// The mixer page on the simulated XH-LN4: the device's values on every strip, the device's
// changes on their controls, the window dragged by the page's free spots, and the program's
// screenshot.
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>


#include "buttons.h"
#include "cdial.h"
#include "ch_strip.h"
#include "ch_unit.h"
#include "fader_controller.h"
#include "master_unit.h"
#include "mixer_area.h"
#include "quorvel/element_map.h"
#include "send_module.h"
#include "text_slider.h"
#include "test_support.h"

using namespace xh::mixer;
using namespace xh::mixer::testing;
using namespace xh::quorvel;

namespace {

class PageTest : public StartupTest {
protected:
    // Starts the window on a device whose values differ from the start-up image.
    void startOnChangedDevice() {
        device = std::make_unique<EmbeddedDevice>();
        ASSERT_EQ(device->start(true), S_OK);
        for (const auto& [element, channel, value] : kDeviceValues)
            ASSERT_EQ(device->hub()->SimulateChange(element, channel, value), S_OK);
        window = std::make_unique<MainWindow>(handOver());
        window->init(QString());
        window->show();
        ASSERT_TRUE(waitUntil([&] { return connected() && window->areaManager()->startupSceneHandled(); }));
    }
    MixerArea* mixer() { return qobject_cast<MixerArea*>(window->areaManager()->mixerArea()); }
    DawMasterArea* masterArea() { return qobject_cast<DawMasterArea*>(window->areaManager()->masterArea()); }
    ChStrip* input(int kind) {
        ChUnit* unit = mixer()->unit(kind / 2);
        return kind % 2 ? unit->secondStrip() : unit->firstStrip();
    }

    struct DeviceValue {
        uint16_t element, channel;
        int32_t value;
    };
    static constexpr DeviceValue kDeviceValues[] = {
        {MasterMixBus1Level, 0, 50}, {DawSendMixBus1Level, 0, 40}, {ChSendMixBus1Level, 3, 30},
        {ChSendFxBusLevel, 2, 70},   {FxRevBus1Level, 0, 20},     {MasterMixBus1Onf, 0, 0},
    };
};

// A left-button drag from `at` by `by`; the pointer's screen position moves by `by`, whatever
// the widget does meanwhile.
void drag(QWidget* w, QPoint at, QPoint by) {
    const QPoint global = w->mapToGlobal(at);
    auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at + offset), QPointF(global + offset), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, by / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, by, Qt::LeftButton, Qt::NoButton);
}

TEST_F(PageTest, WholePageShowsTheDevicesValues) {
    startOnChangedDevice();
    ASSERT_NE(mixer(), nullptr);
    ASSERT_NE(masterArea(), nullptr);
    MasterUnit* master = masterArea()->masterUnit();
    EXPECT_TRUE(waitUntil([&] {
        return master->fader()->value() == 50 && masterArea()->dawUnit()->fader()->value() == 40 &&
               input(3)->fader()->value() == 30 && input(2)->sendModule()->knob()->value() == 70 &&
               master->reverbReturnKnob()->value() == 20 && master->muteButton()->isChecked();
    })) << dump();
    EXPECT_EQ(input(0)->fader()->value(), input(1)->fader()->value());
    EXPECT_TRUE(master->sendButton()->isChecked());
    settle(50);
}

// The rows that effect windows keep clear of are those of every fader on the page with the value
// field and the name below it.
TEST_F(PageTest, TheFaderRowsHoldEveryFaderWithItsValueAndName) {
    startOnChangedDevice();
    QRect rows;
    int faders = 0;
    for (FaderController* fader : window->findChildren<FaderController*>()) {
        if (!fader->isVisible()) continue;
        ++faders;
        QWidget* strip = fader->parentWidget();
        const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        rows |= inWindow(fader);
        for (QWidget* below : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (below->isVisible() && below->y() > fader->geometry().bottom() &&
                (qobject_cast<TextSliderController*>(below) || qobject_cast<LabelController*>(below)))
                rows |= inWindow(below);
        }
    }
    EXPECT_EQ(faders, 6);  // four inputs, the workstation return and the master
    EXPECT_EQ(rows.top(), kFaderRowsTop);
    EXPECT_EQ(rows.bottom(), kFaderRowsBottom);
    settle(50);
}

TEST_F(PageTest, DeviceChangesMoveTheirControls) {
    startOnChangedDevice();
    MasterUnit* master = masterArea()->masterUnit();
    auto* hub = device->hub();
    ASSERT_EQ(hub->SimulateChange(MasterMixBus1Level, 0, 77), S_OK);
    ASSERT_EQ(hub->SimulateChange(DawSendMixBus1Onf, 0, 0), S_OK);
    ASSERT_EQ(hub->SimulateChange(ChSendFxBusLevel, 1, 90), S_OK);
    EXPECT_TRUE(waitUntil([&] {
        return master->fader()->value() == 77 && masterArea()->dawUnit()->muteButton()->isChecked() &&
               input(1)->sendModule()->knob()->value() == 90;
    }));
}

TEST_F(PageTest, BlackBackgroundDragsTheWindowAControlDoesNot) {
    startOnChangedDevice();
    DawMasterArea* area = masterArea();
    const QPoint start = window->pos();
    // Between the master strip (to x 121) and the headphone unit (from x 126).
    ASSERT_EQ(area->childAt(QPoint(123, 300)), nullptr);
    drag(area, QPoint(123, 300), QPoint(30, 20));
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));

    DialController* balance = area->masterUnit()->balanceKnob();
    drag(balance->dial(), QPoint(14, 14), QPoint(30, 20));
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    settle(20);
}

// A settings file that selects output 1, which this device lacks: the rest of the file is
// read, output 0 stays selected, and no control lands on the next elements of the map (the
// master balance on the sample-rate code, the workstation fader on its balance).
TEST_F(PageTest, SettingsFileWithOutputOneKeepsOutputZero) {
    {
        QFile file(MainWindow::settingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<XH-LN4SettingFile><Version>1.0.0</Version><Dev ID=\"0\">"
                   "<View mode=\"0\" outCh=\"1\"/><MouseControl Knob=\"1\" Slider=\"1\"/>"
                   "</Dev></XH-LN4SettingFile>");
    }
    startOnChangedDevice();
    SetupData* data = window->areaManager()->setupData();
    EXPECT_EQ(data->knobMouseControl(), 1);
    EXPECT_EQ(data->sliderMouseControl(), 1);
    EXPECT_EQ(data->outputChannel(), 0);
    MasterUnit* master = masterArea()->masterUnit();
    EXPECT_EQ(master->balanceKnob()->element(), MasterMixBus1Bal);
    EXPECT_EQ(master->fader()->element(), MasterMixBus1Level);
    EXPECT_EQ(master->reverbReturnKnob()->element(), FxRevBus1Level);
    EXPECT_EQ(masterArea()->dawUnit()->fader()->element(), DawSendMixBus1Level);
    EXPECT_EQ(input(2)->fader()->element(), ChSendMixBus1Level);
    EXPECT_EQ(input(2)->panKnob()->element(), ChSendMixBus1Pan);
    EXPECT_TRUE(waitUntil([&] { return master->fader()->value() == 50; }));
    settle(20);
}

// The share of the page's pixels in `rect` (page coordinates) that show the drawn page there,
// and whether any of them is not black.
struct Shown {
    double drawn = 0;
    bool lit = false;
};
Shown pageShows(const QImage& window, const QImage& back, const QRect& rect) {
    Shown out;
    int same = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = window.pixel(x + 2, y + 2);  // the page starts at (2, 2)
            same += p == back.pixel(x, y);
            out.lit = out.lit || qRed(p) + qGreen(p) + qBlue(p) > 0;
        }
    out.drawn = double(same) / (rect.width() * rect.height());
    return out;
}

// The README's main command: the screenshot shows the mute buttons of the four inputs, the
// workstation return and the master where the page puts them, and the drawn page under the
// workstation-and-master area (its meter tracks and captions) and under the tool bar.
TEST(ProgramScreenshotTest, ShowsTheInputsTheWorkstationReturnAndTheMaster) {
    QTemporaryDir folder;
    const QString shot = folder.path() + QStringLiteral("/page.png");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XH_MIXER_QUIT_AFTER_MS"), QStringLiteral("3000"));
    env.insert(QStringLiteral("XH_MIXER_SCREENSHOT"), shot);
    // Named objects of its own: another mixer on the machine holding the device hand-over
    // would leave this one veiled.
    const QString names = QStringLiteral("/xh-page-shot-%1").arg(QCoreApplication::applicationPid());
    env.insert(QStringLiteral("XH_SYNC_NAMESPACE"), names);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(XH_MIXER_PROGRAM), {});
    const bool finished = program.waitForFinished(60000);
    ASSERT_TRUE(finished);
    EXPECT_EQ(program.exitCode(), 0);
    const QImage page(shot);
    ASSERT_EQ(page.size(), QSize(485, 504));

    const QImage mute(QStringLiteral(":/images/xh_btn_mute.png"));
    const int h = mute.height() / 2;
    // Window x of each strip's mute button: container 2, areas at 0 and 306, units, strips.
    const int xs[] = {2 + 0 + 4, 2 + 51 + 4, 2 + 102 + 4, 2 + 153 + 4, 2 + 306 + 4 + 4, 2 + 306 + 55 + 14};
    for (int x : xs) {
        SCOPED_TRACE(x);
        const QImage cell = page.copy(x, 31 + 272, mute.width(), h).convertToFormat(QImage::Format_RGB32);
        const bool up = cell == mute.copy(0, 0, mute.width(), h).convertToFormat(QImage::Format_RGB32);
        const bool down = cell == mute.copy(0, h, mute.width(), h).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(up || down);
    }

    const QImage back = QImage(QStringLiteral(":/images/xh_ln4_back.png")).convertToFormat(QImage::Format_RGB32);
    const QImage window = page.convertToFormat(QImage::Format_RGB32);
    struct Place {
        const char* name;
        QRect rect;  // on the page
    };
    const Place places[] = {
        {"workstation meter left", QRect(324, 48, 8, 64)}, {"workstation meter right", QRect(340, 48, 8, 64)},
        {"master meter left", QRect(385, 48, 8, 64)},      {"master meter right", QRect(401, 48, 8, 64)},
        {"workstation PAN", QRect(312, 226, 48, 9)},        {"master BAL", QRect(372, 228, 48, 8)},
        {"OUTPUT", QRect(430, 117, 49, 14)},                {"PHONES", QRect(432, 300, 47, 12)},
        {"master fader scale", QRect(403, 400, 3, 50)},
        // The tool bar is the top of the page, not a plain widget's fill, at its free spots.
        {"tool bar left of the file button", QRect(45, 0, 7, 27)},
        {"tool bar between store and the views", QRect(315, 0, 7, 27)},
        {"tool bar between the views and help", QRect(428, 0, 24, 27)},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const Shown shown = pageShows(window, back, place.rect);
        EXPECT_TRUE(shown.lit);
        EXPECT_GE(shown.drawn, 0.9);
    }
}

}  // namespace
