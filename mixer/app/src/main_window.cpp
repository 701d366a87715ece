#include "main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "timing.h"

namespace xh::mixer {

MainWindow::MainWindow(const HandOverSetup& handOver)
    : switcher_(std::make_unique<nxsync::CNXSwitcherLow>(
          handOver.eventName.c_str(), handOver.mutexName.c_str(), handOver.times)),
      handOver_(handOver) {
    setWindowTitle(QStringLiteral("Tarnmix XH-LN4"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(83, 83, 83));
    setPalette(p);
    setAutoFillBackground(true);
    areaManager_ = new AreaManager(this);
    resize(kWindowWidth, kWindowHeight);
    setMouseTracking(true);
    setAcceptDrops(true);
}

MainWindow::~MainWindow() {
    if (switchHandler_) switchHandler_->acknowledge();
    switcher_.reset();
}

bool MainWindow::init(const QString& scenePath) {
    scenePath_ = scenePath;
    QCoreApplication::processEvents();
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(EventDeviceNotOwned)));
    auto* handler = new nxsync::CMySwitchHandler(&MainWindow::switchCallback, this,
                                                 handOver_.ackName.c_str(),
                                                 handOver_.times.ackLimitMs);
    if (switcher_->start(handler)) switchHandler_ = handler;
    else delete handler;
    return true;
}

void MainWindow::switchCallback(int code, void* userData) {
    if (!userData) return;
    if (code == nxsync::kSwitchAcquired)
        QCoreApplication::postEvent(static_cast<QObject*>(userData),
                                    new QEvent(QEvent::Type(EventDeviceAcquired)));
    else if (code == nxsync::kSwitchRequested)
        QCoreApplication::postEvent(static_cast<QObject*>(userData),
                                    new QEvent(QEvent::Type(EventDeviceRequested)));
}

void MainWindow::customEvent(QEvent* event) {
    const int type = event->type();
    if (type == EventDeviceAcquired) {
        QMutexLocker hold(&stateLock_);
        deviceInUse_ = false;
        areaManager_->deviceInUse = false;
        if (cannotUseBox_) delete cannotUseBox_.data();
        areaManager_->startDeviceSession();
    } else if (type == EventDeviceRequested || type == EventDeviceNotOwned) {
        QMutexLocker hold(&stateLock_);
        deviceInUse_ = true;
        areaManager_->deviceInUse = true;
        areaManager_->stopDeviceSession();
        QTimer::singleShot(scaled(kCannotUseDelayMs), this, &MainWindow::showCannotUseMsg);
        if (type == EventDeviceRequested && switchHandler_) switchHandler_->acknowledge();
    }
}

void MainWindow::showCannotUseMsg() {
    QMutexLocker hold(&stateLock_);
    if (!deviceInUse_ || cannotUseBox_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tarnmix XH-LN4"),
                                tr("Cannot use USB port; it is being used by another application."),
                                QMessageBox::Yes, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    cannotUseBox_ = box;
    box->setModal(true);
    box->show();
}

}  // namespace xh::mixer
