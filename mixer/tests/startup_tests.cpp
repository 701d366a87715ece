// The mixer's start-up offscreen on the real device memory object, with the simulated
// XH-LN4 behind the bulk library's double. Any Qt warning fails the test.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QSettings>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <QTranslator>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "xhplat/thread.h"

#include "embedded_device.h"
#include "main_window.h"
#include "scene_name.h"
#include "mixer_main.h"
#include "mixer_util.h"
#include "observers.h"
#include "overlays.h"
#include "scene_memory.h"
#include "settings.h"
#include "xhplat/sync.h"
#include "timing.h"
#include "test_support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh;
using namespace xh::mixer::testing;
using enum xh::client::Element;

namespace {

TEST_F(StartupTest, ConnectsToThePluggedDeviceAndIdentifiesItself) {
    start(true);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarnmix XH-LN4"));
    EXPECT_EQ(window->size(), QSize(485, 504));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(MainWindow::smallIcon().size(), QSize(16, 16));
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(16, 16)));
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    ASSERT_TRUE(logged("client EDITOR\n1.0.1")) << dump();
    // The output channel (0 by default) goes to the master meter, then the DAW meter.
    ASSERT_TRUE(logged("change 83 0 0")) << dump();
    const auto l = log();
    const auto client = std::find(l.begin(), l.end(), "client EDITOR\n1.0.1");
    const auto master = std::find(l.begin(), l.end(), "change 84 0 0");
    const auto daw = std::find(l.begin(), l.end(), "change 83 0 0");
    ASSERT_NE(master, l.end()) << dump();
    EXPECT_LT(client, master);
    EXPECT_LT(master, daw);
    // Requests 13, 11, 12 and 9 reach the device in that order: the client value, the
    // identification, the parameter dump request and the version request.
    ASSERT_TRUE(logged("version request")) << dump();
    const auto all = log();
    const auto pos = [&](const std::string& line) { return std::find(all.begin(), all.end(), line); };
    ASSERT_NE(pos("client value 0"), all.end()) << dump();
    ASSERT_NE(pos("bulk request 3"), all.end()) << dump();
    EXPECT_LT(pos("client value 0"), pos("client EDITOR\n1.0.1"));
    EXPECT_LT(pos("client EDITOR\n1.0.1"), pos("bulk request 3"));
    EXPECT_LT(pos("bulk request 3"), pos("version request"));
    EXPECT_FALSE(window->deviceInUse());
    EXPECT_EQ(window->areaManager()->mask(), nullptr);
    EXPECT_EQ(window->areaManager()->setupData()->samplingFrequency(), 1);  // 48000 Hz
    // Past the warning delay: the device is ours, so no box.
    settle(scaled(kCannotUseDelayMs) + 100);
    EXPECT_EQ(window->cannotUseBox(), nullptr);
}

TEST_F(StartupTest, UnpluggedStartShowsNoDeviceWithoutWarningThenConnectsWhenPlugged) {
    start(false);
    ASSERT_TRUE(waitUntil([&] { return !window->deviceInUse(); }));
    settle(scaled(kCannotUseDelayMs) + 100);
    ASSERT_NE(window->areaManager()->mask(), nullptr);
    EXPECT_TRUE(window->areaManager()->mask()->noDevice());
    EXPECT_EQ(window->cannotUseBox(), nullptr);
    EXPECT_FALSE(connected());

    // A rate outside the table at connect time is taken as index 3.
    const auto record = xh::fakes::MakeDeviceRecord(true, 32000);
    ASSERT_EQ(device->hub()->SetDevices(&record, 1), S_OK);
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    EXPECT_TRUE(waitUntil([&] { return window->areaManager()->mask() == nullptr; }));
    EXPECT_TRUE(logged("client EDITOR\n1.0.1")) << dump();
    EXPECT_EQ(window->areaManager()->setupData()->samplingFrequency(), 3);
}

TEST_F(StartupTest, TakenDeviceVeilsAndWarnsOncePerPeriodThenReconnects) {
    start(true);
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    {
        // The request is handled after this clock starts, so the box may come no sooner than
        // the full delay on it, however slow the hand-over (a timer left from the start-up's
        // in-use period must not show it early).
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        Taker taker;
        ASSERT_TRUE(waitUntil([&] { return taker.held.load(); }));
        ASSERT_TRUE(waitUntil([&] { return !connected(); }));
        EXPECT_TRUE(window->deviceInUse());
        ASSERT_NE(window->areaManager()->mask(), nullptr);
        EXPECT_FALSE(window->areaManager()->mask()->noDevice());
        // The box waits for the scaled 4000 ms, then stays the only one.
        ASSERT_TRUE(waitUntil([&] { return window->cannotUseBox() != nullptr; }));
        EXPECT_GE(sinceRequest.elapsed(), scaled(kCannotUseDelayMs));
        QMessageBox* box = window->cannotUseBox();
        EXPECT_EQ(box->text(),
                  QStringLiteral("Cannot use USB port; it is being used by another application."));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes);
        window->showCannotUseMsg();
        EXPECT_EQ(window->cannotUseBox(), box);
        // Dismissed by the user: still no second box in the same period.
        box->hide();
        settle(scaled(kCannotUseDelayMs) + 100);
        EXPECT_EQ(window->cannotUseBox(), box);
        taker.release();
    }
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    EXPECT_TRUE(waitUntil([&] { return window->cannotUseBox() == nullptr; }));
    EXPECT_FALSE(window->deviceInUse());
    EXPECT_EQ(window->areaManager()->mask(), nullptr);
}

TEST_F(StartupTest, InUseWarningComesTheFullDelayAfterTheLatestNotice) {
    setTimeScalePercent(50);  // 2000 ms: wide margins for a loaded machine
    device = std::make_unique<EmbeddedDevice>();
    ASSERT_EQ(device->start(true), S_OK);
    window = std::make_unique<MainWindow>(handOver());  // no hand-over thread: notices by hand
    window->show();
    QCoreApplication::postEvent(window.get(), new QEvent(QEvent::Type(EventDeviceNotOwned)));
    settle(scaled(kCannotUseDelayMs) / 4);
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    QCoreApplication::postEvent(window.get(), new QEvent(QEvent::Type(EventDeviceRequested)));
    ASSERT_TRUE(waitUntil([&] { return window->cannotUseBox() != nullptr; }));
    EXPECT_GE(sinceRequest.elapsed(), scaled(kCannotUseDelayMs));
}

TEST_F(StartupTest, GrowByKeepsTheCornerAndHoldsAWidthPastTheScreen) {
    window = std::make_unique<MainWindow>(handOver());
    window->move(40, 30);
    window->moveBy(QPoint(5, -10));
    EXPECT_EQ(window->pos(), QPoint(45, 20));
    // 485 x 504 + (10, 20) = 495 x 524, narrower than the screen: no minimum kept but its own.
    window->growBy(QSize(10, 20));
    EXPECT_EQ(window->size(), QSize(495, 524));
    EXPECT_EQ(window->pos(), QPoint(45, 20));
    EXPECT_EQ(window->minimumWidth(), 495);
    // Wider than the available width: the minimum is set first, so the whole width is kept.
    const int available = QGuiApplication::primaryScreen()->availableGeometry().width();
    window->growBy(QSize(available, 0));
    EXPECT_EQ(window->width(), 495 + available);
    EXPECT_EQ(window->minimumWidth(), 495 + available);
    EXPECT_EQ(window->pos(), QPoint(45, 20));
}

class SettingsTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        QFile::remove(MainWindow::settingsFilePath());
        MySettings().clear();
        device = std::make_unique<EmbeddedDevice>();
        ASSERT_EQ(device->start(true), S_OK);
    }
    static void writeFile(const QByteArray& bytes) {
        QFile file(MainWindow::settingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(SettingsTest, FileRoundTripsAndOnlyADevInsideTheRootIsRead) {
    window = std::make_unique<MainWindow>(handOver());
    EXPECT_TRUE(MainWindow::settingsFilePath().startsWith(appDataFolder()));
    EXPECT_TRUE(appDataFolder().endsWith(QStringLiteral("/Teskar/XH Editor/")));
    ASSERT_TRUE(window->writeSettingsFile());
    QFile file(MainWindow::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\""));
    EXPECT_TRUE(text.contains("<XH-LN4SettingFile>\n    <Version>1.0.0</Version>\n    <Dev ID=\"0\">\n"
                              "        <SceneData/>\n        <CurrentScene>1</CurrentScene>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("<FX4 x=\"-1\" y=\"-1\"/>\n    </Dev>")) << text.toStdString();
    EXPECT_TRUE(window->readSettingsFile());
    EXPECT_EQ(window->areaManager()->viewSettingsReads(), 1);

    const struct {
        const char* content;
        bool read;
    } cases[] = {
        {"<XH-LN4SettingFile><Other><Dev ID=\"0\"/></Other></XH-LN4SettingFile>", true},
        {"<Dev ID=\"0\"><XH-LN4SettingFile/></Dev>", false},  // Dev before the root
        {"<Other><Dev ID=\"0\"/></Other>", false},
        {"<XH-LN4SettingFile><Version>1.0.0</Version>", false},
        {"not xml at all", false},
        {"", false},
    };
    for (const auto& c : cases) {
        writeFile(c.content);
        EXPECT_EQ(window->readSettingsFile(), c.read) << c.content;
    }
    QFile::remove(MainWindow::settingsFilePath());
    EXPECT_FALSE(window->readSettingsFile());
}

TEST_F(SettingsTest, ClosingWritesTheFileUnlessToldNotTo) {
    window = std::make_unique<MainWindow>(handOver());
    window->show();
    window->closeWithoutSettings();
    EXPECT_FALSE(QFile::exists(MainWindow::settingsFilePath()));
    window->show();
    window->close();
    EXPECT_TRUE(QFile::exists(MainWindow::settingsFilePath()));
}

TEST_F(SettingsTest, PositionIsRestoredOnlyOnAScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int x, y;
        bool moved;
    } cases[] = {
        {area.left() + 10, area.top() + 20, true},
        {area.right(), area.bottom(), true},  // both bounds inclusive
        {area.right() + 1, area.top(), false},
        {area.left(), area.bottom() + 1, false},
    };
    for (const auto& c : cases) {
        {
            MySettings settings;
            settings.setValue(QStringLiteral("x"), c.x);
            settings.setValue(QStringLiteral("y"), c.y);
        }
        MainWindow w(handOver());
        EXPECT_EQ(w.pos() == QPoint(c.x, c.y), c.moved) << c.x << "," << c.y;
    }
    // The window saves where it is when it goes.
    {
        MainWindow w(handOver());
        w.move(area.left() + 33, area.top() + 44);
    }
    MySettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("x")).toInt(), area.left() + 33);
    EXPECT_EQ(settings.value(QStringLiteral("y")).toInt(), area.top() + 44);
}

TEST_F(StartupTest, StatusSinkPostsKnownRatesOnlyAndSetupDataTakesThem) {
    start(true);
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    SetupData* data = window->areaManager()->setupData();
    QSignalSpy rates(data, &SetupData::samplingFrequencyChanged);
    client::IStatusObserver* sink = window->areaManager()->statusSink();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->Notify(client::kStatusSampleRate, nullptr, 32000), E_FAIL);
    EXPECT_EQ(sink->Notify(client::kStatusSampleRate, nullptr, 176400), S_OK);
    EXPECT_EQ(sink->Notify(client::kStatusSampleRate, nullptr, 176400), S_OK);
    settle(50);
    ASSERT_EQ(rates.count(), 1);  // 32000 posts nothing, the second 176400 changes nothing
    EXPECT_EQ(rates.at(0).at(0).toInt(), 4);
    EXPECT_EQ(data->samplingFrequency(), 4);
}

TEST_F(StartupTest, OutputChannelTakesOnlyTheOutputThatHasATab) {
    start(true);
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    SetupData* data = window->areaManager()->setupData();
    QSignalSpy changes(data, &SetupData::outputChannelChanged);
    // One mix on this device: output 1 would move the mix controls onto other values.
    for (int ignored : {5, -1, 2, 1, 0}) data->setOutputChannel(ignored);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(data->outputChannel(), 0);
    // The connection wrote output 0 to both meter patches.
    int32_t master = -1, daw = -1;
    ASSERT_EQ(data->memoryApi()->GetValue(PatchMasterMeter, 0, &master, 0), S_OK);
    ASSERT_EQ(data->memoryApi()->GetValue(PatchDawMeter, 0, &daw, 0), S_OK);
    EXPECT_EQ(master, 0);
    EXPECT_EQ(daw, 0);
}

TEST_F(StartupTest, SetupDataSignalsAndChannelEffectCodes) {
    start(true);
    SetupData* data = window->areaManager()->setupData();
    QSignalSpy views(data, &SetupData::viewTypeChanged);
    QSignalSpy knobs(data, &SetupData::knobMouseControlChanged);
    QSignalSpy types(data, &SetupData::chFxTypeChanged);
    QSignalSpy points(data, &SetupData::fxInsPointChanged);
    data->setViewType(1);
    data->setViewType(1);
    data->setKnobMouseControl(1);
    data->setKnobMouseControl(1);
    EXPECT_EQ(views.count(), 1);
    EXPECT_EQ(knobs.count(), 2);
    // Code 3: the guitar amp (kind 1) with model 3 - 1 = 2; the bytes give 1 + 2 = 3 back.
    data->setChannelFxType(2, 3);
    EXPECT_EQ(data->channelFxKind(2), 1);
    EXPECT_EQ(data->guitarFxType(2), 2);
    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(types[0][0].toInt(), 2);
    EXPECT_EQ(types[0][1].toInt(), 3);
    // Index 0 takes the amp away: kind 0 and amp type 0 again.
    data->setChannelFxType(2, 0);
    EXPECT_EQ(data->channelFxKind(2), 0);
    EXPECT_EQ(data->guitarFxType(2), 0);
    data->setChannelFxType(2, 3);
    EXPECT_EQ(data->channelFxTypeBytes(), QByteArray("\0\0\x03\0", 4));
    const char codes[4] = {1, 2, 3, 4};
    data->setChannelFxTypes(codes, true);
    data->setFxInsertPoints(codes, true);
    EXPECT_EQ(types.count(), 7);
    EXPECT_EQ(points.count(), 4);
    EXPECT_EQ(data->channelFxTypeBytes(), QByteArray(4, '\0'));
    const char inserts[4] = {1, 0, 1, 1};
    data->setFxInsertPoints(inserts, false);
    EXPECT_EQ(data->fxInsertPointBytes(), QByteArray(inserts, 4));
    // Bytes a scene file may carry that name no insert point or no effect: those inputs keep
    // what they had, the others take theirs.
    const char badPoints[4] = {2, 0, '\xff', 0};
    data->setFxInsertPoints(badPoints, false);
    EXPECT_EQ(data->fxInsertPointBytes(), QByteArray("\1\0\1\0", 4));
    data->setChannelFxTypes(codes, false);
    const char badCodes[4] = {5, '\xff', 0, 4};
    types.clear();
    data->setChannelFxTypes(badCodes, false);
    EXPECT_EQ(types.count(), 2);
    EXPECT_EQ(data->channelFxTypeBytes(), QByteArray("\1\2\0\4", 4));
    EXPECT_EQ(data->guitarFxType(3), 3);
    EXPECT_EQ(data->channelName(5, true), QStringLiteral("DAW"));
    EXPECT_EQ(data->channelName(1, true), QStringLiteral("ANLG1 + ANLG2"));
    EXPECT_EQ(data->channelName(8, false), QString());
    EXPECT_EQ(SetupData::deviceChannel(3), 3);
    EXPECT_EQ(SetupData::deviceChannel(7), 0);
    EXPECT_EQ(SetupData::inputIndex(3), 3);
    EXPECT_EQ(SetupData::inputIndex(4), -1);
    EXPECT_EQ(SetupData::inputIndex(-2), -1);
}

TEST_F(StartupTest, DevicelessRunShowsNoMaskAndNeverConnects) {
    QSettings editor(QSettings::UserScope, QStringLiteral("Teskar"), QStringLiteral("XH Editor"));
    editor.setValue(QStringLiteral("useDriver"), 0);
    editor.sync();
    start(false);
    EXPECT_TRUE(isDeviceless());
    ASSERT_TRUE(waitUntil([&] { return !window->deviceInUse(); }));
    const auto record = xh::fakes::MakeDeviceRecord(true);
    ASSERT_EQ(device->hub()->SetDevices(&record, 1), S_OK);
    settle(scaled(kCannotUseDelayMs) + 100);
    EXPECT_EQ(window->areaManager()->mask(), nullptr);
    EXPECT_FALSE(connected());
    editor.remove(QStringLiteral("useDriver"));
    editor.sync();
    EXPECT_FALSE(isDeviceless());
}

TEST(MixerUtilTest, ServiceTextsModifiersAndThreads) {
    EXPECT_EQ(fromServiceText(nullptr), QString());
    const QString text = QStringLiteral("-\u221E dB");
    char16_t* copy = toServiceText(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(fromServiceText(copy), text);
    EXPECT_EQ(copy[text.size()], u'\0');
    xhplat::TaskMemFree(copy);

    setKeyboardModifiersHook([] { return int(Qt::ShiftModifier | Qt::AltModifier); });
    EXPECT_EQ(keyboardModifiers(), int(Qt::ShiftModifier | Qt::AltModifier));
    setKeyboardModifiersHook({});
    EXPECT_EQ(keyboardModifiers() & ~int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 0);

    EXPECT_TRUE(isGuiThread());
    bool other = true;
    std::thread([&] { other = isGuiThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(TranslationTest, JapaneseLocaleInstallsQtsTextsAndOurs) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QLocale before;
    EXPECT_EQ(installTranslations(*app), before.language() == QLocale::Japanese ? 2 : 0);
    qDeleteAll(app->findChildren<QTranslator*>());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(installTranslations(*app), 2);
    EXPECT_EQ(MainWindow::tr("Cannot use USB port; it is being used by another application."),
              QStringLiteral("USB ポートは他のアプリケーションが使用中のため使用できません。"));
    EXPECT_EQ(AreaManager::tr("Invalid file."), QStringLiteral("無効なファイルです。"));
    EXPECT_EQ(SceneMemory::tr("Invalid file."), QStringLiteral("無効なファイルです。"));
    // Deleting a translator uninstalls it.
    qDeleteAll(app->findChildren<QTranslator*>());
    QLocale::setDefault(before);
    EXPECT_EQ(AreaManager::tr("Invalid file."), QStringLiteral("Invalid file."));
}

TEST(OverlayTest, MessageBoxDefaultIsTheGivenOneOrTheLastAcceptButton) {
    const struct {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton given;
        QMessageBox::StandardButton expected;
    } cases[] = {
        {QMessageBox::Ok | QMessageBox::Save, QMessageBox::NoButton, QMessageBox::Save},
        {QMessageBox::Ok | QMessageBox::Save, QMessageBox::Ok, QMessageBox::Ok},
        // Yes has its own role, not the accept role: no default without a given one.
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, QMessageBox::NoButton},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
    };
    for (const auto& c : cases) {
        MyMessageBox box(nullptr, QMessageBox::Question, QStringLiteral("?"), c.buttons, c.given);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Tarnmix XH-LN4"));
        EXPECT_EQ(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton,
                  c.expected)
            << int(c.buttons);
    }
    // The shortest warning ("Invalid file.", OK) is still wide enough for its whole title.
    MyMessageBox shortest(nullptr, QMessageBox::Warning, QStringLiteral("Invalid file."), QMessageBox::Ok);
    shortest.show();
    const int least = MyMessageBox::minimumTitleBarWidth(shortest.windowTitle(), shortest.font());
    EXPECT_GE(least, QFontMetrics(shortest.font()).horizontalAdvance(QStringLiteral("Tarnmix XH-LN4")) + 128);
    EXPECT_GE(shortest.width(), least);
    shortest.hide();
    // A box ended with -1 answers Cancel, which it does not even have.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(-1);
    });
    EXPECT_EQ(MyMessageBox::warning(nullptr, QStringLiteral("!"), QMessageBox::Ok), QMessageBox::Cancel);
}

TEST(OverlayTest, MaskPaintsItsColourAndTextAndCoverTakesPresses) {
    QWidget parent;
    parent.resize(60, 60);
    MaskWidget plain(&parent, QRect(0, 0, 30, 30), Qt::blue);
    MaskWidget lettered(&parent, QRect(30, 0, 30, 30), Qt::blue, QStringLiteral("W"));
    QImage a = plain.grab().toImage();
    QImage b = lettered.grab().toImage();
    int whiteA = 0, whiteB = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            whiteA += a.pixelColor(x, y) == QColor(Qt::white);
            whiteB += b.pixelColor(x, y) == QColor(Qt::white);
        }
    EXPECT_EQ(a.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(whiteA, 0);
    EXPECT_GT(whiteB, 0);
    EXPECT_EQ(b.pixelColor(1, 1), QColor(Qt::blue));  // the letter sits in the middle

    // An invisible cover still keeps presses from the widget under it.
    struct Counter : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } under(nullptr);
    under.resize(40, 40);
    IgnoreMouseWidget cover(&under, QRect(0, 0, 20, 20), QColor());
    EXPECT_FALSE(cover.autoFillBackground());
    QTest::mouseClick(&cover, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(under.presses, 0);
    QTest::mouseClick(&under, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(under.presses, 1);
}

// Records the events posted to it.
class EventLog : public QObject {
public:
    void customEvent(QEvent* e) override {
        if (auto* s = dynamic_cast<StatusObserverEvent*>(e)) events << qMakePair(int(e->type()), int(s->value));
        else if (auto* p = dynamic_cast<ParamChangeEvent*>(e)) texts << p->text, values << p->value;
    }
    QList<QPair<int, int>> events;
    QStringList texts;
    QList<int> values;
};

// Posts what it gets, as a parameter control does.
struct PostingControl : ParamTarget {
    explicit PostingControl(QObject* to) : to(to) {}
    void postParamChange(int32_t value, const char16_t* text) override {
        QCoreApplication::postEvent(to, new ParamChangeEvent(value, fromServiceText(text)));
    }
    QObject* to;
};

TEST(ObserverTest, StatusCodesBecomeEventsAndNullTargetsFail) {
    EventLog log;
    StatusObserver status(&log);
    const struct {
        uint32_t code, value;
        HRESULT result;
    } calls[] = {
        {0, 7, S_OK}, {1, 0, S_OK}, {2, 1, S_OK}, {3, 96000, S_OK},
        {3, 32000, E_FAIL}, {5, 1, S_OK},
    };
    for (const auto& c : calls) EXPECT_EQ(status.Notify(c.code, nullptr, c.value), c.result) << c.code;
    QCoreApplication::sendPostedEvents(&log);
    const QList<QPair<int, int>> expected = {{1007, 7}, {1010, 0}, {1012, 1}, {1013, 3}};
    EXPECT_EQ(log.events, expected);
    void* out = &log;
    EXPECT_EQ(status.QueryInterface(client::kIID_IModelService, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);  // nothing handed out, not even a stale pointer

    StatusObserver noStatus(nullptr);
    MemObserver noMem(nullptr);
    MeterObserver noMeter(nullptr);
    FirmVersionObserver noVersion(nullptr);
    const uint32_t meters[2] = {1, 2};
    EXPECT_EQ(noStatus.Notify(5, nullptr, 0), E_FAIL);
    EXPECT_EQ(noMem.Notify(1, 0, 3, u"x"), E_FAIL);
    EXPECT_EQ(noMeter.Notify(meters, 2), E_FAIL);
    EXPECT_EQ(noVersion.Notify(1, nullptr, 0), E_FAIL);
}

TEST(ObserverTest, ABurstOfChangesArrivesOneEventEachInOrder) {
    EventLog log;
    PostingControl control(&log);
    MemObserver sink(&control);
    std::thread service([&] {
        for (int i = 0; i < 100; ++i) {
            const std::u16string text = u"v" + std::u16string(1, char16_t(u'0' + i % 10));
            sink.Notify(4, 0, i, text.c_str());
        }
    });
    service.join();
    QCoreApplication::sendPostedEvents(&log);
    ASSERT_EQ(log.values.size(), 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(log.values[i], i);
    EXPECT_EQ(log.texts[13], QStringLiteral("v3"));
}

// A second start of the program, while this test holds its instance mutex.
class SecondInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gWarnings.clear();
        const QString program = QFileInfo(QStringLiteral(XH_MIXER_PROGRAM)).canonicalFilePath();
        instance = xhplat::MutexCreate(true, instanceName(program).toStdU16String());
        ASSERT_NE(instance, nullptr);
        receiver = std::make_unique<SceneNameReceiver>();
        ASSERT_TRUE(receiver->listening());
    }
    void TearDown() override {
        receiver.reset();
        xhplat::MutexRelease(instance);
        xhplat::HandleClose(instance);
        EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
    }
    // Runs the second instance to its end; its exit code.
    int runSecond(const QStringList& args) {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(XH_MIXER_PROGRAM), args);
        if (!second.waitForStarted(kStartCapMs)) return -1;
        // Served by this thread's event loop, so no blocking wait here. The cap only stops a
        // hung run: a loaded machine may take seconds to start the program.
        if (!waitUntil([&] { return second.state() == QProcess::NotRunning; }, kEndCapMs))
            return -2;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
    }

    static constexpr int kStartCapMs = 60000;
    static constexpr int kEndCapMs = 60000;
    xhplat::Handle instance = nullptr;
    std::unique_ptr<SceneNameReceiver> receiver;
};

TEST_F(SecondInstanceTest, PathWithBlanksArrivesWholeAndAMissingFileLoadsNothing) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/my scenes/live set 1.XH-LN4");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QSignalSpy loads(receiver.get(), &SceneNameReceiver::loadScene);
    QSignalSpy raised(receiver.get(), &SceneNameReceiver::activated);
    // The second instance ends on the answer, well before its own time limit.
    EXPECT_EQ(runSecond({path}), 0);
    ASSERT_EQ(loads.count(), 1);
    EXPECT_EQ(loads.at(0).at(0).toString(), path);

    EXPECT_EQ(runSecond({folder.path() + QStringLiteral("/no such scene.XH-LN4")}), 0);
    EXPECT_EQ(loads.count(), 1);
    // Without a path it only brings the window forward.
    EXPECT_EQ(runSecond({}), 0);
    // That one quits without waiting for an answer: its connection may still be queued here.
    EXPECT_TRUE(waitUntil([&] { return raised.count() >= 3; }, kEndCapMs));
    settle(50);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(raised.count(), 3);
}

TEST(SceneNameTest, InstanceNameIsTheLowerCasePathWithoutBackslashes) {
    EXPECT_EQ(instanceName(QStringLiteral("C:\\Program Files\\Teskar\\Tarnmix_XH-LN4.EXE")),
              QStringLiteral("c:program filesteskartarnmix_xh-ln4.exe"));
    EXPECT_EQ(instanceName(QString(300, QLatin1Char('A'))).size(), 255);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The hand-over socket has a fixed name under the temporary folder: one of this run's own,
    // which the programs it starts inherit, keeps other runs on the machine off it.
    QTemporaryDir scratch;
    qputenv("TMPDIR", scratch.path().toUtf8());
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Settings and the application-data folder of this run only.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    xhplat::ComInitialize();
    QApplication app(argc, argv);
    qInstallMessageHandler(recordWarnings);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
