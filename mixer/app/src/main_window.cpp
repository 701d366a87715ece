/*
 * Carries the program's window from its saved position to the settings written at close, and
 * passes the device between this program and others. init reads the settings, marks the device as
 * not owned and starts the switcher, whose callback does no more than post events. customEvent
 * turns these into the start or stop of the device session, under stateLock_ with the in-use flag.
 * Size and screen handling keep the window at the page's size or at what the screen can hold.
 */
#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QEvent>
#include <QTimer>

#include <cstdio>

#include "mixer_util.h"
#include "program_area_manager.h"
#include "scene_file.h"
#include "screen_fit.h"
#include "settings.h"
#include "timing.h"

namespace xh::mixer {

namespace {

constexpr int kNoPosition = 2147483647;  // "x" when no position was saved
constexpr int kSmallIconSize = 16;
const QString kEbm8Regular = QStringLiteral("Teskar EBM8 Regular");
const QString kEbm8Expanded = QStringLiteral("Teskar EBM8 Expanded");

// One of the main window's fonts when `widget` lies in it, else one made alike.
QFont windowFont(const QWidget* widget, QFont MainWindow::*font, const QString& family, int size) {
    // `font` is a pointer to member, so the caller gets a copy of the font as the window holds it
    // at that moment.
    if (auto* main = qobject_cast<const MainWindow*>(widget->window())) return main->*font;
    return makeFont(widget, family, size);
}

}  // namespace

// The fonts are made before the areas, because a widget that asks fontEbm8RegularOf while it is
// being built copies the member as it then stands.
MainWindow::MainWindow(const HandOverSetup& handOver)
    : switcher_(std::make_unique<nxsync::CNXSwitcherLow>(
          handOver.eventName.c_str(), handOver.mutexName.c_str(), handOver.times)),
      handOver_(handOver) {
    fontEbm7Bold = makeFont(this, QStringLiteral("Teskar EBM7 Bold"), 7);
    fontEbm7Regular = makeFont(this, QStringLiteral("Teskar EBM7 Regular"), 7);
    fontEbm8Expanded = makeFont(this, kEbm8Expanded, 8);
    fontEbm8Regular = makeFont(this, kEbm8Regular, 8);
    fontEbm10Bold = makeFont(this, QStringLiteral("Teskar EBM10 Bold"), 10);
    // No caption or sizing border: the areas drag the window; the system menu and the
    // minimise box stay.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Tarnmix XH-LN4"));
    QIcon icon(QStringLiteral(":/images/xhln4_icon_128.png"));
    icon.addPixmap(smallIcon());
    setWindowIcon(icon);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(83, 83, 83));
    setPalette(p);
    setAutoFillBackground(true);
    // The page fills the window where the screen holds it; elsewhere it scrolls.
    page_ = new QWidget;
    page_->resize(kWindowWidth, kWindowHeight);
    scroll_ = makePageScroller(this, page_);
    areaManager_ = new ProgramAreaManager(page_);
    areaManager_->createAreas();
    receiver_ = new SceneNameReceiver(handOver.programPath, this);
    connect(receiver_, &SceneNameReceiver::loadScene, this, &MainWindow::slotLoadScene);
    connect(receiver_, &SceneNameReceiver::activated, this, [this] {
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
    });
    // No sizing border and no maximise: the window keeps the page's size.
    setFixedSize(kWindowWidth, kWindowHeight);

    // The saved position, when it lies on one of the screens; a window that would run past
    // that screen's area from there is pulled back onto it.
    MySettings settings;
    const int x = settings.value(QStringLiteral("x"), kNoPosition).toInt();
    // An absent y reads as 0, which does no harm: x alone tells whether a position was saved.
    const int y = settings.value(QStringLiteral("y")).toInt();
    const QScreen* home = nullptr;
    if (x != kNoPosition) {
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->availableGeometry();
            // Only the top-left corner is tested, and QRect's right() is inclusive: on a 1920-wide
            // screen at 0, x = 1919 still counts as on it, while 1920 belongs to a neighbour.
            if (x >= area.left() && x <= area.right() && y >= area.top() && y <= area.bottom()) {
                home = screen;
                break;
            }
        }
    }
    if (home) {
        const QRect area = home->availableGeometry();
        // The size is settled before the move, since keptInside works with size().
        setFixedSize(fittedSize(page_->size(), area.size(), scrollBarExtent(scroll_)));
        move(keptInside(QPoint(x, y), size(), area));
    } else {
        fitToScreen();
    }
    setMouseTracking(true);
    setAcceptDrops(true);
    cannotUseTimer_.setSingleShot(true);
    cannotUseTimer_.setTimerType(Qt::PreciseTimer);
    connect(&cannotUseTimer_, &QTimer::timeout, this, &MainWindow::showCannotUseMsg);
}

QPixmap MainWindow::smallIcon() {
    const QPixmap icon(QStringLiteral(":/images/xhln4_icon_128.png"));
    if (icon.isNull()) return {};
    return icon.scaled(kSmallIconSize, kSmallIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

MainWindow::~MainWindow() {
    MySettings settings;
    settings.setValue(QStringLiteral("x"), pos().x());
    settings.setValue(QStringLiteral("y"), pos().y());
    // The handler belongs to the switcher, so it is used before the reset that destroys it. The
    // reset is explicit because switcher_ is declared first and would otherwise outlive the other
    // members.
    if (switchHandler_) switchHandler_->acknowledge();
    switcher_.reset();
}

bool MainWindow::init(const QString& scenePath) {
    scenePath_ = scenePath;
    QCoreApplication::processEvents();
    readSettingsFile();
    // Posted before the switcher starts, so it is handled ahead of an acquired event: the window
    // begins in the in-use state and the acquisition lifts it. When the switcher cannot start,
    // that state stays and the warning box follows after the delay.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(EventDeviceNotOwned)));
    auto* handler = new nxsync::CMySwitchHandler(&MainWindow::switchCallback, this,
                                                 handOver_.ackName.c_str(),
                                                 handOver_.times.ackLimitMs);
    // The switcher owns the handler even when its thread cannot start (it is not running).
    if (switcher_->start(handler)) switchHandler_ = handler;
    return true;
}

// Only posts, so the session work runs on the window's own thread; postEvent may be called from
// any thread and takes over the event. Other codes are dropped. The cast from `void*` straight to
// QObject needs QObject to stay the first base, as moc requires too.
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
        cannotUseTimer_.stop();
        // The model learns of the change before the session starts, so code run by
        // startDeviceSession finds the device marked as usable.
        areaManager_->setupData()->setDeviceInUse(false);
        // Deleting the box, not just closing it, empties the QPointer, so a later in-use period
        // can show a new one.
        if (cannotUseBox_) delete cannotUseBox_.data();
        areaManager_->startDeviceSession();
    } else if (type == EventDeviceRequested || type == EventDeviceNotOwned) {
        QMutexLocker hold(&stateLock_);
        deviceInUse_ = true;
        areaManager_->setupData()->setDeviceInUse(true);
        areaManager_->stopDeviceSession();
        areaManager_->closeEffectWindows();
        areaManager_->closeEffectDialogs();
        cannotUseTimer_.start(scaled(kCannotUseDelayMs));
        // The acknowledgement comes last, after the session has stopped, because it lets the other
        // program go on; sent earlier, both could hold the device at once. A not-owned event is
        // this window's own and needs no answer.
        if (type == EventDeviceRequested && switchHandler_) switchHandler_->acknowledge();
    }
}

void MainWindow::showCannotUseMsg() {
    QMutexLocker hold(&stateLock_);
    // A box that the user dismissed is hidden but not deleted and still counts here, so the
    // message comes at most once until the device is acquired.
    if (!deviceInUse_ || cannotUseBox_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tarnmix XH-LN4"),
                                tr("Cannot use USB port; it is being used by another application."),
                                QMessageBox::Yes, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    cannotUseBox_ = box;
    box->setModal(true);
    // show returns at once. An exec would run a nested event loop with stateLock_ held, and a
    // hand-over event handled there would lock the non-recursive mutex a second time on the same
    // thread.
    box->show();
}

void MainWindow::slotLoadScene(const QString& path) {
    // A scene that arrives while a modal dialog is open or the device is in use is dropped, not
    // kept for later.
    if (QApplication::activeModalWidget() || deviceInUse_) return;
    areaManager_->loadSceneFile(path);
}

QString MainWindow::settingsFilePath() {
    return appDataFolder() + QStringLiteral("/xh-ln4_setting.xml");
}

bool MainWindow::writeSettingsFile() {
    // Kept first and once: a write that then fails leaves a copy, not a second one next time.
    if (keepOldSettings_) {
        // The flag falls only after the old file has been kept, so a failed attempt blocks this
        // write and is made again at the next.
        if (!keepSettingsFileAside(settingsFilePath())) return false;
        keepOldSettings_ = false;
    }
    QSaveFile file(settingsFilePath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("XH-LN4SettingFile"));
    writer.writeTextElement(QStringLiteral("Version"), QStringLiteral("1.0.0"));
    writer.writeStartElement(QStringLiteral("Dev"));
    writer.writeAttribute(QStringLiteral("ID"), QStringLiteral("0"));
    // The area manager writes inside the open "Dev" element and must close whatever it opens, or
    // the end calls below would close its elements instead.
    areaManager_->writeViewSettings(writer);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer remembers an earlier failure, so one check here covers all the calls above.
    if (writer.hasError()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool MainWindow::readSettingsFile() {
    const QString path = settingsFilePath();
    keepOldSettings_ = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A file that does not exist is a plain first run with nothing to keep; one that exists
        // but cannot be opened must not be overwritten unseen.
        keepOldSettings_ = QFileInfo::exists(path);
        return false;
    }
    QXmlStreamReader reader(&file);
    if (!findSettingsDevice(reader)) {
        keepOldSettings_ = true;
        return false;
    }
    const bool whole = areaManager_->readViewSettings(reader);
    // The two results differ on purpose: a block read only in part still returns true, while the
    // flag makes the next write keep the old file.
    keepOldSettings_ = !whole || reader.hasError();
    return true;
}

bool MainWindow::keepSettingsFileAside(const QString& path) {
    // Names already taken are passed over, so earlier copies survive: with ".damaged" and
    // ".damaged-2" present, n = 3 gives ".damaged-3". With all 100 taken the loop ends and the
    // failure is reported.
    for (int n = 1; n <= 100; ++n) {
        const QString kept = path + QStringLiteral(".damaged") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        if (QFileInfo::exists(kept)) continue;
        // What cannot be copied (not a file, one this user may not read) is moved aside whole;
        // a file that can stays in place until the new one replaces it.
        const QFileInfo info(path);
        if (info.isFile() && info.isReadable() ? QFile::copy(path, kept) : QFile::rename(path, kept)) return true;
        // Only the first free name is tried; a cause such as a full disk would fail for the next
        // names as well.
        break;
    }
    std::fprintf(stderr, "Tarnmix_XH-LN4: %s was not read whole and cannot be kept aside; it is left as it is "
                 "and the settings are not saved\n", QFile::encodeName(path).constData());
    return false;
}

void MainWindow::closeWithoutSettings() {
    // close() runs closeEvent before it returns, so the flag is off for just that call. It is set
    // again because the area manager can refuse the close, and a later ordinary close must still
    // save.
    writeSettingsOnClose_ = false;
    close();
    writeSettingsOnClose_ = true;
}

void MainWindow::growBy(const QSize& delta) {
    const QSize target = size() + delta;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().width() : 0;
    // The fixed size is loosened before the resize. A target 685 wide gets minimum width 0 on a
    // 1920-wide screen but 685 on a 640-wide one; without a screen the available width is 0, so
    // the target is held.
    setMinimumSize(target.width() > available ? target.width() : 0, 0);
    setMaximumSize(target);
    resize(target);
    // Pins the size that the resize really gave, which need not be the target.
    setFixedSize(size());
}

void MainWindow::moveBy(const QPoint& delta) { move(pos() + delta); }

QScreen* MainWindow::currentScreen() const {
    // The centre decides first, so a window lying across two screens belongs to the one under its
    // middle. The corner and the native window's screen serve when the centre is off every screen;
    // the result is null only without any screen.
    if (QScreen* screen = QGuiApplication::screenAt(geometry().center())) return screen;
    if (QScreen* screen = QGuiApplication::screenAt(pos())) return screen;
    if (windowHandle() && windowHandle()->screen()) return windowHandle()->screen();
    return QGuiApplication::primaryScreen();
}

void MainWindow::fitToScreen() {
    const QScreen* screen = currentScreen();
    setFixedSize(screen ? fittedSize(page_->size(), screen->availableGeometry().size(),
                                     scrollBarExtent(scroll_))
                        : page_->size());
}

void MainWindow::watchScreen() {
    // The former screen's connection goes first, or changes of its area would still refit a window
    // that has left it.
    QObject::disconnect(screenArea_);
    if (QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr)
        screenArea_ = connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::fitToScreen);
    fitToScreen();
}

void MainWindow::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The native window is there by the time of the first show. A live screenArea_ means the watch
    // is already set up, so later shows skip this.
    if (QWindow* handle = windowHandle(); handle && !screenArea_) {
        // Queued: the platform reports the move that brought the window to the screen after
        // the screen, with the size from before, which would undo a refit made at once.
        connect(handle, &QWindow::screenChanged, this, &MainWindow::watchScreen,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        watchScreen();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    scroll_->setGeometry(rect());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The settings are written before the area manager is asked, so they are saved even if it
    // refuses and the window stays open. A failed write does not hold up the close.
    if (writeSettingsOnClose_) writeSettingsFile();
    if (isMinimized()) showNormal();
    if (!areaManager_->close()) event->ignore();
}

QWidget* pageOf(QWidget* widget) {
    // window() stops at the nearest top-level widget, so a dialog is its own page even with the
    // main window as parent. A null widget gives null.
    QWidget* top = widget ? widget->window() : nullptr;
    if (auto* main = qobject_cast<MainWindow*>(top)) return main->page();
    return top;
}

QFont fontEbm8RegularOf(const QWidget* widget) {
    return windowFont(widget, &MainWindow::fontEbm8Regular, kEbm8Regular, 8);
}

QFont fontEbm8ExpandedOf(const QWidget* widget) {
    return windowFont(widget, &MainWindow::fontEbm8Expanded, kEbm8Expanded, 8);
}

}  // namespace xh::mixer
