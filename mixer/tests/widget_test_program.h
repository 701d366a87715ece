// The frame of a widget test program: Qt offscreen in a private runtime folder, COM started,
// and Qt warnings recorded for the tests to take.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "xhplat/com.h"

namespace xh::mixer::test {

inline QStringList gWarnings;

inline void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // The offscreen platform says so for pop-ups it cannot raise or grab for; not ours.
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << text;
}

// Qt warnings recorded since the last call.
inline QStringList takeWarnings() {
    QStringList out = gWarnings;
    gWarnings.clear();
    return out;
}

// Runs the event loop until done holds; false when it still fails after ms. The cap only ends
// a hung run: a loaded machine (or a sanitizer build) may be slow, and a condition met returns
// at once.
inline bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs every test. `prepare` gets the scratch folder before the application exists;
// `started` runs once warnings are being recorded.
inline int runWidgetTests(int argc, char** argv,
                          const std::function<void(const QString& scratch)>& prepare = {},
                          const std::function<void()>& started = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    QFile::setPermissions(scratch.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", scratch.path().toUtf8());
    if (prepare) prepare(scratch.path());
    xhplat::ComInitialize();
    QApplication app(argc, argv);
    qInstallMessageHandler(recordWarnings);
    if (started) started();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace xh::mixer::test
