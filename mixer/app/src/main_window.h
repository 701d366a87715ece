// The mixer's only top-level window: chrome, fonts, the device hand-over and the
// device-in-use state of the whole program.
#pragma once

#include <QFrame>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

#include "area_manager.h"
#include "scene_name.h"
#include "nxsync/my_switch_handler.h"
#include "nxsync/nx_switcher.h"

class QScreen;
class QScrollArea;

namespace xh::mixer {

// The shared objects of the device hand-over and its intervals; tests use names of their own.
struct HandOverSetup {
    std::string eventName = xh::ids::kDeviceSwitchEventName;
    std::string mutexName = xh::ids::kDeviceSwitchMutexName;
    std::string ackName = xh::ids::kSwitchAckEventName;
    nxsync::NXSwitchTimes times;
    // The program file whose later starts hand their scene files to this window (empty:
    // this program's own).
    QString programPath;
};

class MainWindow : public QFrame {
    Q_OBJECT
public:
    explicit MainWindow(const HandOverSetup& handOver = {});
    ~MainWindow() override;

    bool init(const QString& scenePath);
    // The settings file "xh-ln4_setting.xml" in the application-data folder.
    static QString settingsFilePath();
    // Written through a save file: a failed write keeps the old file. True when written. A file
    // that the last read did not take in whole is first copied, once, to the first free name of
    // "<file>.damaged", "<file>.damaged-2", ... (moved there when it cannot be read); when
    // that fails nothing is written and a line on the error output says so.
    bool writeSettingsFile();
    // True when a "Dev" block inside the root element reached the area manager.
    bool readSettingsFile();
    void closeWithoutSettings();
    // The size grows by `delta` with the top-left corner kept; a width past the primary
    // screen's available width is held as the minimum so the window is not cut to it.
    virtual void growBy(const QSize& delta);
    virtual void moveBy(const QPoint& delta);
    AreaManager* areaManager() const { return areaManager_; }
    // The page (485 x 504) that holds the area manager, the views and the masks; it scrolls
    // inside the window on a screen too small for it.
    QWidget* page() const { return page_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Fixes the window at the page's size, or at the part of it that the available area of
    // the window's screen holds, with scroll bars for the rest.
    void fitToScreen();
    QMessageBox* cannotUseBox() const { return cannotUseBox_; }
    bool deviceInUse() const { return deviceInUse_; }
    SceneNameReceiver* sceneNameReceiver() const { return receiver_; }
    // The scene file of the command line; empty when none was given.
    const QString& scenePath() const { return scenePath_; }
    // The program's icon at the small size of title bars and task lists.
    static QPixmap smallIcon();

    // The program's five fonts.
    QFont fontEbm7Bold, fontEbm7Regular, fontEbm8Expanded, fontEbm8Regular, fontEbm10Bold;

public slots:
    void showCannotUseMsg();
    void slotLoadScene(const QString& path);

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static void switchCallback(int code, void* userData);
    static bool keepSettingsFileAside(const QString& path);
    QScreen* currentScreen() const;
    // Refits the window when it reaches another screen or its screen's area changes.
    void watchScreen();

    std::unique_ptr<nxsync::CNXSwitcherLow> switcher_;
    nxsync::CMySwitchHandler* switchHandler_ = nullptr;  // owned by the switcher
    QPointer<QMessageBox> cannotUseBox_;
    // Started again by each in-use notice, so the box comes the full delay after the latest
    // one and never from the timer of an earlier period.
    QTimer cannotUseTimer_;
    QMutex stateLock_;
    bool deviceInUse_ = false;
    // The settings file is there but was not read whole (damaged, cut, unreadable): its
    // scenes are not in the mixer, so it is kept aside before it is replaced.
    bool keepOldSettings_ = false;
    bool writeSettingsOnClose_ = true;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    AreaManager* areaManager_ = nullptr;
    QMetaObject::Connection screenArea_;
    SceneNameReceiver* receiver_ = nullptr;
    QString scenePath_;
    HandOverSetup handOver_;
};

// The main window's page when `widget` lies in one, else its top-level window: pictures
// drawn over the page scroll with it.
QWidget* pageOf(QWidget* widget);
// The strip font: the main window's own when `widget` lies in it, else one made alike.
QFont fontEbm8RegularOf(const QWidget* widget);
// The tab font, found the same way.
QFont fontEbm8ExpandedOf(const QWidget* widget);

}  // namespace xh::mixer
