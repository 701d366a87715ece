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
#include <QThreadPool>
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

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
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
    // No sizing border and no maximise: the window's size is fixed, and stays so when grown.
    EXPECT_EQ(window->minimumSize(), QSize(485, 504));
    EXPECT_EQ(window->maximumSize(), QSize(485, 504));
    window->move(40, 30);
    window->moveBy(QPoint(5, -10));
    EXPECT_EQ(window->pos(), QPoint(45, 20));
    // 485 x 504 + (10, 20) = 495 x 524, narrower than the screen: no minimum kept but its own.
    window->growBy(QSize(10, 20));
    EXPECT_EQ(window->size(), QSize(495, 524));
    EXPECT_EQ(window->pos(), QPoint(45, 20));
    EXPECT_EQ(window->minimumSize(), QSize(495, 524));
    EXPECT_EQ(window->maximumSize(), QSize(495, 524));
    // A negative delta shrinks it: the fixed size of the last grow holds it back in neither side.
    window->growBy(QSize(-5, -10));
    EXPECT_EQ(window->size(), QSize(490, 514));
    EXPECT_EQ(window->maximumSize(), QSize(490, 514));
    window->growBy(QSize(5, 10));
    // Wider than the available width: the minimum is set first, so the whole width is kept.
    const int available = QGuiApplication::primaryScreen()->availableGeometry().width();
    window->growBy(QSize(available, 0));
    EXPECT_EQ(window->width(), 495 + available);
    EXPECT_EQ(window->minimumWidth(), 495 + available);
    EXPECT_EQ(window->maximumSize(), window->size());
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
    // A window that would run past the area from its place is pulled back inside it.
    const QPoint corner(area.right() - 484, area.bottom() - 503);
    const struct {
        int x, y;
        bool moved;
        QPoint at;
    } cases[] = {
        {area.left() + 10, area.top() + 20, true, area.topLeft() + QPoint(10, 20)},
        {area.right(), area.bottom(), true, corner},  // both bounds inclusive
        {area.right() + 1, area.top(), false, {}},
        {area.left(), area.bottom() + 1, false, {}},
    };
    for (const auto& c : cases) {
        {
            MySettings settings;
            settings.setValue(QStringLiteral("x"), c.x);
            settings.setValue(QStringLiteral("y"), c.y);
        }
        MainWindow w(handOver());
        if (c.moved)
            EXPECT_EQ(w.pos(), c.at) << c.x << "," << c.y;
        else
            EXPECT_NE(w.pos(), corner) << c.x << "," << c.y;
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

// The address of the local socket at `path`.
sockaddr_un socketAddress(const QByteArray& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

// A second start of the program, while this test holds its instance mutex.
class SecondInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gWarnings.clear();
        serve(program());
        receiver = std::move(receivers.back());
        receivers.pop_back();
        ASSERT_TRUE(receiver->listening());
    }
    void TearDown() override {
        receiver.reset();
        receivers.clear();
        for (xhplat::Handle h : instances) {
            xhplat::MutexRelease(h);
            xhplat::HandleClose(h);
        }
        EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
    }
    static QString program() { return QFileInfo(QStringLiteral(XH_MIXER_PROGRAM)).canonicalFilePath(); }
    // Stands in for the first instance of `path`: holds its instance mutex and serves its
    // hand-over (the receiver goes to the back of `receivers`).
    void serve(const QString& path) {
        xhplat::Handle h = xhplat::MutexCreate(true, instanceName(path).toStdU16String());
        ASSERT_NE(h, nullptr);
        instances.push_back(h);
        receivers.push_back(std::make_unique<SceneNameReceiver>(path));
    }
    // Runs a second start of `path` in `folder` to its end; its exit code.
    int runSecond(const QStringList& args, const QString& path = program(), const QString& folder = {}) {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!folder.isEmpty()) second.setWorkingDirectory(folder);
        second.start(path, args);
        if (!second.waitForStarted(kStartCapMs)) return -1;
        // Served by this thread's event loop, so no blocking wait here. The cap only stops a
        // hung run: a loaded machine may take seconds to start the program.
        if (!waitUntil([&] { return second.state() == QProcess::NotRunning; }, kEndCapMs))
            return -2;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
    }
    // An empty scene file at `path` (folders made as needed).
    static void touch(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    static constexpr int kStartCapMs = 60000;
    static constexpr int kEndCapMs = 60000;
    std::vector<xhplat::Handle> instances;
    std::vector<std::unique_ptr<SceneNameReceiver>> receivers;
    std::unique_ptr<SceneNameReceiver> receiver;
};

TEST_F(SecondInstanceTest, PathWithBlanksArrivesWholeAndAMissingFileLoadsNothing) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/my scenes/live set 1.XH-LN4");
    touch(path);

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

// The first instance runs in a folder of its own: a path typed relative to the second start's
// folder arrives absolute.
TEST_F(SecondInstanceTest, ARelativePathArrivesAbsolute) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/set 2.XH-LN4");
    touch(path);
    QSignalSpy loads(receiver.get(), &SceneNameReceiver::loadScene);
    EXPECT_EQ(runSecond({QStringLiteral("set 2.XH-LN4")}, program(), folder.path()), 0);
    ASSERT_EQ(loads.count(), 1);
    EXPECT_EQ(loads.at(0).at(0).toString(), path);
}

// Two copies of the program in two folders: each first instance keeps its own hand-over, and
// a second start of each reaches its own.
TEST_F(SecondInstanceTest, TwoProgramCopiesEachReachTheirOwnFirstInstance) {
    QTemporaryDir folder;
    QStringList copies;
    for (const char* name : {"one", "two"}) {
        const QString copy = folder.path() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/Tarnmix_XH-LN4");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        ASSERT_TRUE(QFile::copy(program(), copy));
        copies << copy;
        serve(copy);
    }
    ASSERT_EQ(receivers.size(), 2u);
    EXPECT_NE(receivers[0]->serverName(), receivers[1]->serverName());
    EXPECT_NE(receivers[0]->serverName(), receiver->serverName());
    for (const auto& r : receivers) EXPECT_TRUE(r->listening());
    EXPECT_TRUE(receiver->listening());  // the other copy's start left this one's server alone

    const QString scene = folder.path() + QStringLiteral("/scene.XH-LN4");
    touch(scene);
    QSignalSpy first(receivers[0].get(), &SceneNameReceiver::loadScene);
    QSignalSpy second(receivers[1].get(), &SceneNameReceiver::loadScene);
    QSignalSpy original(receiver.get(), &SceneNameReceiver::loadScene);
    EXPECT_EQ(runSecond({scene}, copies[1]), 0);
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(runSecond({scene}, copies[0]), 0);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(original.count(), 0);
}

// A start that finds a live server at its name (an instance of the same program file with
// named objects of its own) leaves it serving and says so.
TEST_F(SecondInstanceTest, ALiveServerIsNeverRemoved) {
    ::testing::internal::CaptureStderr();
    SceneNameReceiver late(program());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(late.listening());
    EXPECT_NE(said.find("another instance serves"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    // Nor does it try again later, and say it again.
    ::testing::internal::CaptureStderr();
    settle(2 * scaled(kSceneRelistenMs));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/kept.XH-LN4");
    touch(path);
    QSignalSpy loads(receiver.get(), &SceneNameReceiver::loadScene);
    EXPECT_EQ(runSecond({path}), 0);
    EXPECT_EQ(loads.count(), 1);
}

// A first instance that serves no hand-over (it could not listen): a second start says in one
// line that its scene file is not handed over.
TEST_F(SecondInstanceTest, ASceneFileThatFindsNoServerIsSaidLost) {
    QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/unserved/Tarnmix_XH-LN4");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(program(), copy));
    xhplat::Handle h = xhplat::MutexCreate(true, instanceName(copy).toStdU16String());
    ASSERT_NE(h, nullptr);
    instances.push_back(h);
    const QString scene = folder.path() + QStringLiteral("/lost.XH-LN4");
    touch(scene);
    QProcess second;
    second.start(copy, {scene});
    ASSERT_TRUE(second.waitForFinished(kEndCapMs));
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(scene + QStringLiteral(" is not handed over"))) << said.toStdString();
}

// A socket left at the name by an instance that ended is replaced.
TEST_F(SecondInstanceTest, ASocketLeftByAnEndedInstanceIsReplaced) {
    const QString copy = QFileInfo(program()).path() + QStringLiteral("/no-such-copy/Tarnmix_XH-LN4");
    const QByteArray name = sceneServerName(copy).toLocal8Bit();
    sockaddr_un addr = socketAddress(name);
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(left);  // bound, never served, still there
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(name)));
    serve(copy);
    EXPECT_TRUE(receivers.back()->listening());
}

// Something else at the name (a plain file) is neither removed nor served over.
TEST_F(SecondInstanceTest, AFileThatIsNoSocketAtTheNameIsLeftAlone) {
    const QString copy = QFileInfo(program()).path() + QStringLiteral("/no-such-copy/Tarnmix_XH-LN4");
    const QString name = sceneServerName(copy);
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ::testing::internal::CaptureStderr();
    serve(copy);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(receivers.back()->listening());
    EXPECT_NE(said.find("is not used"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    // Nor does it try again later, and say it again.
    ::testing::internal::CaptureStderr();
    settle(2 * scaled(kSceneRelistenMs));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
    file.remove();
}

// Opens `count` connections to the socket at `name` in a child process that may hold them
// all, while this process (the server) keeps at most `limit` descriptors; a real hand-over
// is then made with all of them still open. The child blocks in connect while the server is
// full, so this thread's event loop runs meanwhile.
class IdleFlood {
public:
    IdleFlood(const QString& name, int count) {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) return;
        const QByteArray path = name.toLocal8Bit();
        pid_ = ::fork();
        if (pid_ == 0) {  // only plain system calls from here on
            ::close(toChild[1]);
            ::close(toParent[0]);
            rlimit lim{};
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, rlim_t(count) + 64);
            char result = ::setrlimit(RLIMIT_NOFILE, &lim) == 0 ? 'y' : 'n';
            sockaddr_un addr = socketAddress(path);
            for (int i = 0; i < count && result == 'y'; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) result = 'c';
            }
            (void)!::write(toParent[1], &result, 1);
            char done = 0;
            (void)!::read(toChild[0], &done, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        toChild_ = toChild[1];
        fromChild_ = toParent[0];
        ::fcntl(fromChild_, F_SETFL, O_NONBLOCK);
    }
    ~IdleFlood() {
        if (pid_ <= 0) return;
        ::close(toChild_);
        ::kill(pid_, SIGKILL);  // also when it still waits in a connect; its connections go with it
        ::waitpid(pid_, nullptr, 0);
        ::close(fromChild_);
    }
    // 'y' once every connection is made ('n': no room for them, 'c': one failed), 0 before.
    char result() {
        if (!answer_ && ::read(fromChild_, &answer_, 1) != 1) answer_ = 0;
        return answer_;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    char answer_ = 0;
};

// Whether the peer of connected socket `fd` has gone.
static bool hungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// Lowers this process's descriptor limit for as long as it lives.
struct DescriptorLimit {
    explicit DescriptorLimit(rlim_t most) {
        ::getrlimit(RLIMIT_NOFILE, &kept);
        rlimit lower = kept;
        lower.rlim_cur = std::min(kept.rlim_cur, most);
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &kept); }
    rlimit kept{};
};

TEST_F(SecondInstanceTest, TwoThousandIdleConnectionsNeitherCloseNorStarveTheServer) {
    constexpr int kIdle = 2000;
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/after the flood.XH-LN4");
    touch(path);
    QSignalSpy loads(receiver.get(), &SceneNameReceiver::loadScene);
    {
        const DescriptorLimit limit(1024);
        IdleFlood flood(receiver->serverName(), kIdle);
        ASSERT_TRUE(waitUntil([&] { return flood.result() != 0; }, kEndCapMs));
        if (flood.result() == 'n') GTEST_SKIP() << "no room for " << kIdle << " descriptors in one process";
        ASSERT_EQ(flood.result(), 'y');
        EXPECT_TRUE(receiver->listening());
        // With every idle connection still open.
        EXPECT_EQ(runSecond({path}), 0);
        EXPECT_EQ(loads.count(), 1);
    }
    EXPECT_TRUE(receiver->listening());
    EXPECT_EQ(runSecond({path}), 0);
    EXPECT_EQ(loads.count(), 2);
}

// Qt closes a server whose accept fails; it listens again, and a later hand-over arrives.
TEST_F(SecondInstanceTest, TheServerListensAgainAfterAnAcceptError) {
    setTimeScalePercent(5);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/later.XH-LN4");
    touch(path);
    QSignalSpy loads(receiver.get(), &SceneNameReceiver::loadScene);
    QSignalSpy accepted(receiver.get(), &SceneNameReceiver::activated);
    const QByteArray name = receiver->serverName().toLocal8Bit();
    sockaddr_un addr = socketAddress(name);
    // No descriptor of this process's is freed by late work while they are all taken.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool reset = false;
    for (int attempt = 0; attempt < 5 && !reset; ++attempt) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        {
            // Every descriptor taken: the accept of that connection fails.
            const DescriptorLimit limit(256);
            std::vector<int> taken;
            const auto takeFree = [&] {
                for (int fd; (fd = ::dup(client)) >= 0;) taken.push_back(fd);
            };
            takeFree();
            const qsizetype before = accepted.count();
            // Qt closes the server, and the connection it could not take is reset. The server
            // may listen again at once on the descriptor it freed, so its closed state is not
            // waited for. Should another thread have freed one, the accept takes it: again.
            ASSERT_TRUE(waitUntil(
                [&] {
                    takeFree();
                    if (accepted.count() > before) return true;
                    reset = hungUp(client);
                    return reset;
                },
                kEndCapMs));
            for (int fd : taken) ::close(fd);
        }
        ::close(client);
    }
    ASSERT_TRUE(reset);
    EXPECT_TRUE(waitUntil([&] { return receiver->listening(); }, kEndCapMs));
    setTimeScalePercent(100);
    EXPECT_EQ(runSecond({path}), 0);
    EXPECT_EQ(loads.count(), 1);
}

// A start that meets a sync segment it may not trust says so in one line and ends.
TEST(UntrustedObjectsTest, AStartRefusesAPlantedSegmentInOneLine) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString planted = runtime.path() + QStringLiteral("/planted-segment");
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(planted.toLocal8Bit().constData(), 0666), 0);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XH_SYNC_NAMESPACE"), QStringLiteral("/planted-segment"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(XH_MIXER_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), kExitUntrustedObjects);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(planted + QStringLiteral(" is not used"))) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(planted));
}

// A sync namespace that names no file of the private folder: one line and exit 2, no window
// without the instance mutex and the device hand-over.
TEST(UntrustedObjectsTest, AStartWithoutSharedObjectsSaysSoAndEnds) {
    for (const char* ns : {"/a/b", "/..", "/"}) {
        SCOPED_TRACE(ns);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XH_SYNC_NAMESPACE"), QLatin1String(ns));
        env.insert(QStringLiteral("XH_MIXER_QUIT_AFTER_MS"), QStringLiteral("0"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(XH_MIXER_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), kExitUntrustedObjects);
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("the shared objects cannot be made"))) << said.toStdString();
    }
}

// A private folder whose path leaves no room for the hand-over's socket name: the first start
// says so in one line and runs on, a second start says that its scene file is not handed over.
TEST(UntrustedObjectsTest, ASocketPathTooLongForTheSystemIsSaidOnBothSides) {
    QTemporaryDir scratch;
    const QString runtime = scratch.path() + QLatin1Char('/') + QString(100, QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString scene = scratch.path() + QStringLiteral("/long.XH-LN4");
    QFile(scene).open(QIODevice::WriteOnly);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XH_SYNC_NAMESPACE"), QStringLiteral("/long-socket"));
    env.insert(QStringLiteral("XH_MIXER_QUIT_AFTER_MS"), QStringLiteral("600000"));  // ended below
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(XH_MIXER_PROGRAM), {});
    QString firstSaid;
    // The line comes once the first start holds its instance mutex.
    ASSERT_TRUE(waitUntil(
        [&] {
            firstSaid += QString::fromLocal8Bit(first.readAllStandardError());
            return firstSaid.contains(QLatin1Char('\n')) || first.state() == QProcess::NotRunning;
        },
        60000));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(XH_MIXER_PROGRAM), {scene});
    const bool secondEnded = second.waitForFinished(60000);
    first.kill();
    first.waitForFinished(60000);
    EXPECT_EQ(firstSaid.count(QLatin1Char('\n')), 1) << firstSaid.toStdString();
    EXPECT_TRUE(firstSaid.contains(QStringLiteral("longer than the 107 a socket path may have"))) << firstSaid.toStdString();
    ASSERT_TRUE(secondEnded);
    const QString secondSaid = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(secondSaid.count(QLatin1Char('\n')), 1) << secondSaid.toStdString();
    EXPECT_TRUE(secondSaid.contains(scene + QStringLiteral(" is not handed over"))) << secondSaid.toStdString();
}

TEST(SceneNameTest, InstanceNameIsTheLowerCasePathWithoutBackslashes) {
    EXPECT_EQ(instanceName(QStringLiteral("C:\\Program Files\\Teskar\\Tarnmix_XH-LN4.EXE")),
              QStringLiteral("c:program filesteskartarnmix_xh-ln4.exe"));
    EXPECT_EQ(instanceName(QString(300, QLatin1Char('A'))).size(), 255);
}

}  // namespace

int main(int argc, char** argv) { return xh::mixer::testing::runAppTests(argc, argv); }
