// What the mixer's test programs share: Qt warnings recorded, event-loop waits, hand-over
// names of this process and a window started on the simulated device.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_device.h"
#include "main_window.h"
#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "timing.h"
#include "xhplat/com.h"
#include "widget_test_program.h"
#include "xhplat/thread.h"

namespace xh::mixer::testing {

inline QStringList gWarnings;

inline void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // The offscreen platform says so for every fixed-size dialog; not the program's fault.
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << text;
}

using test::waitUntil;

inline void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Names of this process's own, so parallel test programs never share the hand-over.
inline HandOverSetup handOver() {
    HandOverSetup h;
    const std::string suffix = "." + std::to_string(QCoreApplication::applicationPid());
    h.eventName += suffix;
    h.mutexName += suffix;
    h.ackName += suffix;
    h.times = nxsync::NXSwitchTimes::scaled(5);
#ifdef XH_MIXER_PROGRAM
    // A second start of the program hands its scene file to this window.
    h.programPath = QFileInfo(QStringLiteral(XH_MIXER_PROGRAM)).canonicalFilePath();
#endif
    return h;
}

// Takes the device as the host extension does: asks, waits for the mutex, holds it until
// told to let go. A wait that runs out is followed by a new request, as another taker would
// make: on a loaded machine the hand-over may outlast one scaled wait, or the mixer's loop may
// win the released mutex back before this thread runs.
class Taker {
public:
    Taker() {
        thread_ = std::thread([this] {
            const HandOverSetup h = handOver();
            nxsync::CNXEvent request;
            nxsync::CNXMutex mutex;
            if (!request.create(h.eventName.c_str(), false) || !mutex.create(h.mutexName.c_str()))
                return;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool own = false;
            while (!own && !letGo && std::chrono::steady_clock::now() < giveUp) {
                request.set();
                own = mutex.wait(h.times.takerWaitMs) == nxsync::kWaitSignaled;
            }
            if (!own) return;
            request.reset();
            held = true;
            while (!letGo) xhplat::SleepMs(2);
            mutex.release();
            held = false;
        });
    }
    ~Taker() { release(); }
    void release() {
        letGo = true;
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> held{false};

private:
    std::atomic<bool> letGo{false};
    std::thread thread_;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        gWarnings.clear();
        setTimeScalePercent(5);  // 4000 ms -> 200 ms
        // Each test starts without the scenes an earlier one left in the settings file.
        QFile::remove(MainWindow::settingsFilePath());
    }
    void TearDown() override {
        window.reset();
        device.reset();
        EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
    }
    void start(bool plugged) {
        device = std::make_unique<EmbeddedDevice>();
        ASSERT_EQ(device->start(plugged), S_OK);
        window = std::make_unique<MainWindow>(handOver());
        window->init(QString());
        window->show();
    }
    std::vector<std::string> log() { return xh::fakes::ReadSimulatedLog(device->hub()); }
    bool connected() {
        auto* memory = window->areaManager()->memory();
        return memory && memory->IsConnected() == S_OK;
    }
    bool logged(const std::string& line) {
        return waitUntil([&] {
            const auto l = log();
            return std::find(l.begin(), l.end(), line) != l.end();
        });
    }
    std::string dump() {
        std::string out;
        for (const auto& l : log()) out += l + "\n";
        return out;
    }

    std::unique_ptr<EmbeddedDevice> device;
    std::unique_ptr<MainWindow> window;
};

// Answers every modal message box with its escape or first button and keeps its text.
class BoxAnswerer {
public:
    BoxAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->text();
            box->done(QMessageBox::Ok);
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Runs every test of an application test program, offscreen. A temporary folder and a private
// one (the sync segment, instance mutexes and hand-over sockets) of this run's own, which the
// programs it starts inherit: a mixer running on the machine never meets this run's. With
// `screens` (the offscreen platform's JSON list of screens) the run has those screens.
inline int runAppTests(int argc, char** argv, const QByteArray& screens = {}) {
    QTemporaryDir scratch;
    qputenv("TMPDIR", scratch.path().toUtf8());
    QByteArray platform = "offscreen";
    if (!screens.isEmpty()) {
        const QString path = scratch.path() + QStringLiteral("/screens.json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(screens) != screens.size()) return 1;
        platform += ":configfile=" + path.toUtf8();
    }
    qputenv("QT_QPA_PLATFORM", platform);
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

}  // namespace xh::mixer::testing
