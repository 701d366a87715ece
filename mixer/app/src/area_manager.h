// The main window's central widget: owns the device memory object and runs the device
// connection (connect, identify, first requests, disconnect) and the masks over the window.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

#include "quorvel/client.h"
#include "base_area.h"
#include "events.h"
#include "overlays.h"
#include "setup_data.h"

class QMimeData;

namespace xh::mixer {

class MainWindow;
class StatusObserver;

inline constexpr int kWindowWidth = 485;
inline constexpr int kWindowHeight = 504;
// The rows of the main window (top and bottom inclusive) that hold the mixer view's faders,
// their value fields and the channel names: the strips' rows 261 to 446 below the window's
// 2-pixel border and the 29 rows of the tool bar. Effect windows keep clear of them.
inline constexpr int kFaderRowsTop = 292;
inline constexpr int kFaderRowsBottom = 477;

// Views of the main window.
enum ViewType : int { ViewMixer = 0, ViewSetup = 1, ViewAbout = 2 };

// The area manager's cover: no device, or a veil while the device is not usable.
class DeviceMask : public MaskWidget {
    Q_OBJECT
public:
    DeviceMask(QWidget* parent, const QRect& rect, bool noDevice);
    bool noDevice() const { return noDevice_; }

private:
    bool noDevice_;
};

class AreaManager : public QWidget {
    Q_OBJECT
public:
    // With `memory`, the model works on that device memory object instead of creating one.
    explicit AreaManager(QWidget* mainWindow, client::IXHQuorvel* memory = nullptr);
    ~AreaManager() override;

    // The init step after construction: builds the tool, mixer and master areas through the
    // creation hooks. The main window calls it once; later calls change nothing.
    void createAreas();
    bool startDeviceSession();
    bool stopDeviceSession();
    void showMask(bool show, bool noDevice);
    // Veils the window and, with `message`, says that the device does not answer.
    void showDisable(bool message = true);
    void showArea(int type);
    // Opens a scene file; a missing file or another extension gives "Invalid file.".
    void loadSceneFile(const QString& path);
    // The scene file that drag data carries, or an empty path.
    static QString sceneFileFromDrop(const QMimeData* data);
    // True when a file name has the scene-file extension, in any case.
    static bool hasSceneExtension(const QString& path);
    // Posts a close to each open scene dialog that has no dialog of its own open.
    void closeEffectDialogs();
    // Posts a close to every channel effect window and the master effect window; each closes
    // through its own close path.
    void closeEffectWindows();
    // The view part of the settings file; it travels in the scene memory's block, so without
    // one nothing is written or read. Reading is false when something was left out.
    void writeViewSettings(QXmlStreamWriter& writer);
    bool readViewSettings(QXmlStreamReader& reader);
    int viewSettingsReads() const { return viewSettingsReads_; }

    client::IXHQuorvel* memory() const { return setupData_->memoryApi(); }
    client::IModelService* service() const { return setupData_->modelService(); }
    SetupData* setupData() const { return setupData_; }
    BaseArea* toolArea() const { return toolArea_; }
    BaseArea* mixerArea() const { return mixerArea_; }
    BaseArea* masterArea() const { return masterArea_; }
    // Status callbacks of the device memory service, on any thread.
    client::IStatusObserver* statusSink() const;
    DeviceMask* mask() const { return mask_; }
    QWidget* setupView() const { return setupView_; }
    QWidget* aboutView() const { return aboutView_; }
    bool startupSceneHandled() const { return startupSceneHandled_; }

public slots:
    void slotViewTypeChanged(int type);
    void slotChGtrFxTypeChanged(uint32_t value);

signals:
    // The device answered a scene store.
    void storeFinished();
    // The scene memory's list changed (a file was read).
    void sceneListChanged();

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Open effect windows follow the main window: hidden while it is minimised.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The page of a view other than the mixer, at (2, 29) on the main window.
    virtual QWidget* createView(int type);
    // The tool area, the mixer area and the workstation-and-master area, made on `parent`;
    // placed by the caller. Plain areas here.
    virtual BaseArea* createToolArea(QWidget* parent);
    virtual BaseArea* createMixerArea(QWidget* parent);
    virtual BaseArea* createMasterArea(QWidget* parent);
    // Whether a dropped scene may replace the current one.
    virtual bool mayReplaceScene() { return true; }
    // The scene-store and import-scene dialogs that are open.
    virtual QList<QWidget*> openSceneDialogs() const;

private:
    class GtrFxTypeWatch;
    // The page that the views and masks cover: the main window's, or the parent here.
    QWidget* mainWindow() const { return parentWidget(); }
    // The main window this lies in, or null.
    MainWindow* frame() const;
    // The window at the page's size (on a screen too small, as much of it as the screen holds).
    void fixWindowSize();

    SetupData* setupData_ = nullptr;
    QWidget* container_ = nullptr;
    BaseArea* toolArea_ = nullptr;
    BaseArea* mixerArea_ = nullptr;
    BaseArea* masterArea_ = nullptr;
    StatusObserver* statusSink_ = nullptr;
    QPointer<DeviceMask> mask_;
    QPointer<QWidget> setupView_;
    QPointer<QWidget> aboutView_;
    std::unique_ptr<GtrFxTypeWatch> gtrFxTypeWatch_;
    bool startupSceneHandled_ = false;
    int viewSettingsReads_ = 0;
};

}  // namespace xh::mixer
