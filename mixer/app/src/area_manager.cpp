/*
 * Runs the mixer's page: it owns the setup model, holds the tool, mixer and master areas, opens
 * the setup and about views, and keeps the device session in step with the device. Device news
 * arrives as posted events in customEvent, which starts or stops the session and puts up or
 * removes a mask over the controls. The mask and the model's blind state change together in
 * showMask. The constructor does not build the areas; createAreas has to be called for that. Scene
 * files come in by drop or from the command line and both end in loadSceneFile.
 */
#include "area_manager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPalette>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "effect_manager.h"
#include "effect_window.h"
#include "main_window.h"
#include "mixer_util.h"
#include "observers.h"
#include "scene_recall.h"
#include "scene_memory.h"
#include "timing.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {

int gTimeScalePercent = 100;

constexpr int kViewTop = 29;  // views and masks start below the tool bar

// The mixer's identification: "EDITOR", a line feed, "1.0.1" and a terminating zero.
constexpr char kClientId[] = "EDITOR\n1.0.1";
// Six letters, the line feed, five characters and the terminating zero make 13; the whole array is
// sent, zero included.
static_assert(sizeof kClientId == 13);

}  // namespace

// Zero and negative values fall back to 100, so a delay never turns negative or vanishes through
// the scale.
void setTimeScalePercent(int percent) { gTimeScalePercent = percent > 0 ? percent : 100; }
// Multiplies first, because the division drops the remainder: 50 ms at 10 percent gives 500 / 100
// = 5, while 10 / 100 alone would be 0. The product has to fit in an int.
int scaled(int ms) { return ms * gTimeScalePercent / 100; }

// Without a device the mask is opaque and carries a text; otherwise it is a half-transparent grey
// that leaves the controls visible. The kind is kept so that showMask can tell whether a mask has
// to be exchanged.
DeviceMask::DeviceMask(QWidget* parent, const QRect& rect, bool noDevice)
    : MaskWidget(parent, rect, noDevice ? QColor(17, 17, 17, 255) : QColor(64, 64, 64, 128),
                 noDevice ? QStringLiteral("No device found.") : QString()),
      noDevice_(noDevice) {}

// Follows the amp model (element 88, channel 0): each change reaches the area manager on
// the GUI thread, the first one right away with the current value.
class AreaManager::GtrFxTypeWatch : public QObject, public ParamTarget {
public:
    explicit GtrFxTypeWatch(AreaManager* owner) : owner_(owner), sink_(this) {
        auto* memory = owner->memory();
        if (!memory) return;
        int32_t value = 0;
        memory->GetValue(client::GtrFxType, 0, &value, 0);
        // The memory is remembered only if the registration succeeded, so the destructor takes
        // back nothing that was never registered.
        if (memory->AdviseValueObserver(client::GtrFxType, 0, &sink_) == S_OK) memory_ = memory;
        owner->slotChGtrFxTypeChanged(uint32_t(value));
    }
    ~GtrFxTypeWatch() override {
        if (memory_) memory_->UnadviseValueObserver(client::GtrFxType, 0, &sink_);
    }
    void postParamChange(int32_t value, const char16_t*) override {
        // Only queues the value, so it may be called from another thread; customEvent picks it up
        // on this object's thread. Qt drops events still queued when the watch is destroyed, so
        // none reaches the owner afterwards.
        QCoreApplication::postEvent(this, new ParamChangeEvent(value, QString()));
    }

protected:
    void customEvent(QEvent* event) override {
        if (int(event->type()) == EventParamChange)
            owner_->slotChGtrFxTypeChanged(uint32_t(static_cast<ParamChangeEvent*>(event)->value));
    }

private:
    AreaManager* owner_;
    MemObserver sink_;
    client::IXHQuorvel* memory_ = nullptr;
};

AreaManager::AreaManager(QWidget* mainWindow, client::IXHQuorvel* memory) : QWidget(mainWindow) {
    resize(kWindowWidth, kWindowHeight);
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setPalette(p);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);

    setupData_ = memory ? new SetupData(this, memory) : new SetupData(this);
    // The page: tool bar on top, the mixer and the workstation-master areas below.
    container_ = new QWidget(this);
    container_->setObjectName(QStringLiteral("container"));
    container_->setStyleSheet(
        QStringLiteral("#container { background-image: url(:/images/xh_ln4_back.png); }"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 1);
    layout->addWidget(container_);
    connect(setupData_, &SetupData::viewTypeChanged, this, &AreaManager::slotViewTypeChanged);
    // The signal reports later changes only, so the view type the model already has is applied
    // here.
    showArea(setupData_->viewType());
    if (auto* service = setupData_->modelService()) {
        statusSink_ = new StatusObserver(this);
        service->AddStatusObserver(statusSink_);
        // A device that is absent from the start may send no event, so the mask is put up at once.
        if (service->IsDevicePresent() != S_OK) showMask(true, true);
    }
    // Made last: its constructor calls back into this object at once and needs the setup model in
    // place.
    gtrFxTypeWatch_ = std::make_unique<GtrFxTypeWatch>(this);
}

client::IStatusObserver* AreaManager::statusSink() const { return statusSink_; }

// May be called again: only areas still missing are made, and a create function may return null.
// The mixer area, 306 wide, and the master area, 175 wide, stand side by side under the tool bar's
// 481.
void AreaManager::createAreas() {
    if (!toolArea_) {
        toolArea_ = createToolArea(container_);
        if (toolArea_) {
            toolArea_->setGeometry(0, 0, 481, 27);
            toolArea_->setAutoFillBackground(true);
        }
    }
    if (!mixerArea_) {
        mixerArea_ = createMixerArea(container_);
        if (mixerArea_) mixerArea_->setGeometry(0, kViewTop, 306, 448);
    }
    if (!masterArea_) {
        masterArea_ = createMasterArea(container_);
        if (masterArea_) masterArea_->setGeometry(306, kViewTop, 175, 472);
    }
}

BaseArea* AreaManager::createToolArea(QWidget* parent) { return new BaseArea(parent, setupData_); }

BaseArea* AreaManager::createMixerArea(QWidget* parent) { return new BaseArea(parent, setupData_); }

BaseArea* AreaManager::createMasterArea(QWidget* parent) { return new BaseArea(parent, setupData_); }

AreaManager::~AreaManager() {
    // The watch is registered with the device memory and calls into the setup model, so it goes
    // before either of them.
    gtrFxTypeWatch_.reset();
    // The areas' controls use the setup model and leave the device memory first.
    delete toolArea_;
    delete mixerArea_;
    delete masterArea_;
    if (auto* service = setupData_->modelService()) {
        service->SendControlSwitchOff();
        // The sink goes before the service and this widget do.
        service->RemoveStatusObserver(statusSink_);
    }
    delete statusSink_;
    // A session is ended only if one is open. The model is deleted last because the service and
    // the memory are reached through it.
    if (auto* memory = setupData_->memoryApi(); memory && memory->IsConnected() == S_OK)
        memory->Disconnect();
    delete setupData_;
}

void AreaManager::slotViewTypeChanged(int type) {
    // Both pages go, whichever was open; their guarded pointers turn null and showArea then builds
    // a fresh one.
    delete aboutView_.data();
    delete setupView_.data();
    showArea(type);
}

QWidget* AreaManager::createView(int) {
    // An empty page under the tool bar until the view has controls of its own.
    auto* view = new BaseArea(mainWindow() ? mainWindow() : this, setupData_);
    // Two pixels stay free on each side, matching the x of 2 at which showArea places the view,
    // and three at the bottom.
    view->resize(kWindowWidth - 4, kWindowHeight - kViewTop - 3);
    return view;
}

void AreaManager::fixWindowSize() {
    // A main window of the mixer's own kind works out its size itself; any other window simply
    // gets the page's fixed size.
    if (MainWindow* main = frame()) {
        main->fitToScreen();
    } else if (QWidget* window = mainWindow()) {
        window->setFixedSize(kWindowWidth, kWindowHeight);
    }
}

MainWindow* AreaManager::frame() const { return qobject_cast<MainWindow*>(window()); }

void AreaManager::showArea(int type) {
    if (type == ViewMixer) {
        // Fixed again: a window grown for another page returns to the page's size.
        fixWindowSize();
        resize(kWindowWidth, kWindowHeight);
        return;
    }
    // Other view types are ignored. A view that is already open is kept as it is.
    if (type != ViewSetup && type != ViewAbout) return;
    QPointer<QWidget>& view = type == ViewSetup ? setupView_ : aboutView_;
    if (view) return;
    view = createView(type);
    if (!view) return;
    view->move(2, kViewTop);
    view->show();
    fixWindowSize();
}

void AreaManager::slotChGtrFxTypeChanged(uint32_t value) { setupData_->slotChGtrFxTypeChanged(value); }

// Returns true only if this call opened the session: being already connected counts as false, just
// as a failed connection does.
bool AreaManager::startDeviceSession() {
    if (isDeviceless()) return false;
    auto* memory_ = memory();
    auto* service_ = service();
    if (!memory_ || memory_->IsConnected() == S_OK) return false;
    if (FAILED(memory_->Connect())) {
        // The warning comes later and from the event loop, so the caller is not held up by a modal
        // box. With `this` as the context, the timer does nothing once the widget is gone.
        QTimer::singleShot(scaled(kConnectFailDelayMs), this, [this] { showDisable(true); });
        return false;
    }
    if (service_) {
        uint32_t rate = 0;
        // A rate that cannot be read or is not in the table gives a negative index, and index 3 is
        // used instead.
        int index = service_->GetSampleRate(&rate) == S_OK ? SetupData::samplingFrequencyIndex(rate) : -1;
        setupData_->setSamplingFrequency(index < 0 ? 3 : index);
        service_->SendRequest(13, nullptr, 0);
        service_->SendRequest(11, kClientId, sizeof kClientId);
        service_->SendRequest(12, nullptr, 0);
        service_->SendRequest(9, nullptr, 0);
        const int output = setupData_->outputChannel();
        // The two meters follow the selected output; a number that is no output channel is not
        // sent to the device.
        if (SetupData::isOutputChannel(output)) {
            memory_->SetValue(client::PatchMasterMeter, 0, output, 0, 0, true);
            memory_->SetValue(client::PatchDawMeter, 0, output, 0, 0, true);
        }
        service_->SendControlSwitchOn();
    }
    // The mask is lifted only here, after the connection has succeeded, so a failed attempt leaves
    // it up.
    if (mask_) {
        setupData_->setBlind(false);
        delete mask_.data();
    }
    return true;
}

bool AreaManager::stopDeviceSession() {
    // A no-device mask stays, since asking for the other kind would replace it. The mask goes up
    // even if no session is open; the result tells only whether one was closed.
    if (!mask_ || !mask_->noDevice()) showMask(true, false);
    auto* memory_ = memory();
    if (!memory_ || memory_->IsConnected() != S_OK) return false;
    return SUCCEEDED(memory_->Disconnect());
}

void AreaManager::showMask(bool show, bool noDevice) {
    if (isDeviceless()) return;
    // A mask of the other kind is removed first, so that the one built below has the right look
    // and text.
    if (mask_ && mask_->noDevice() != noDevice) delete mask_.data();
    if (!show) {
        if (mask_) delete mask_.data();
    } else {
        if (!mask_) {
            // From below the tool bar to this widget's right and bottom edges.
            QWidget* cover = mainWindow() ? mainWindow() : this;
            // The mask's coordinates are those of the widget it covers: rect() if that is this
            // widget, geometry() if it is the main window.
            const QRect mine = cover == this ? rect() : geometry();
            const QRect area(QPoint(0, kViewTop), mine.bottomRight());
            mask_ = new DeviceMask(cover, area, noDevice);
        }
        mask_->show();
        // Views opened after the mask are its siblings in the main window and would lie above it.
        mask_->raise();
    }
    // Follows the request even if the mask was already up or already gone.
    setupData_->setBlind(show);
}

void AreaManager::showDisable(bool message) {
    // The no-device mask already tells why; no warning over it.
    if (mask_ && mask_->noDevice()) return;
    // Masked before the warning, because the box blocks here while the controls would still be in
    // reach.
    showMask(true, false);
    if (message)
        MyMessageBox::warning(this,
                              tr("Failed to communicate to %1.\nPlease restart %1 and Tarnmix.")
                                  .arg(QStringLiteral("XH-LN4")),
                              QMessageBox::Ok);
}

// Looks at the last part of the path only and ignores case, so "a.xh-ln4" passes.
bool AreaManager::hasSceneExtension(const QString& path) {
    return QFileInfo(path).fileName().endsWith(QStringLiteral(".XH-LN4"), Qt::CaseInsensitive);
}

void AreaManager::loadSceneFile(const QString& path) {
    // An empty path is an ordinary case, not a mistake: a drop without a scene file and a start
    // without one both end here, and neither should warn.
    if (path.isEmpty()) return;
    if (QFileInfo(path).isFile() && hasSceneExtension(path)) {
        if (SceneMemory* scenes = setupData_->sceneMemory()) {
            scenes->readSceneFile(this, path, false);
            // Sent whatever the read returned, so the lists are refreshed after a failed read as
            // well.
            emit sceneListChanged();
        }
        return;
    }
    MyMessageBox::warning(this, tr("Invalid file."), QMessageBox::Ok);
}

QString AreaManager::sceneFileFromDrop(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
    // Only the first of several dropped files counts. A URL that is not a local file gives an
    // empty path and is refused below.
    const QString path = data->urls().first().toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !hasSceneExtension(path)) return {};
    return path;
}

void AreaManager::dragEnterEvent(QDragEnterEvent* event) {
    // Left unaccepted, the drag shows as refused and Qt delivers no drop here.
    if (!sceneFileFromDrop(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void AreaManager::dropEvent(QDropEvent* event) {
    if (mayReplaceScene()) loadSceneFile(sceneFileFromDrop(event->mimeData()));
    event->acceptProposedAction();
}

void AreaManager::closeEvent(QCloseEvent* event) {
    if (auto* memory_ = memory()) memory_->ClearModified();
    // While the main window is closing itself this closes nothing more.
    if (MainWindow* main = frame()) main->closeWithoutSettings();
    event->accept();
}

QList<QWidget*> AreaManager::openSceneDialogs() const { return {}; }

// The effect windows are separate from the page, so they are shown and hidden along with it.
void AreaManager::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (EffectManager* effects = setupData_->effectManager()) effects->showWindows();
    if (MasterEffectManager* master = setupData_->masterEffectManager()) master->showWindow();
}

void AreaManager::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (EffectManager* effects = setupData_->effectManager()) effects->hideWindows();
    if (MasterEffectManager* master = setupData_->masterEffectManager()) master->hideWindow();
}

void AreaManager::closeEffectDialogs() {
    for (QWidget* dialog : openSceneDialogs()) {
        if (!dialog) continue;
        // A dialog that has dialogs of its own is left open. For the others the close is queued
        // and runs only after this function has returned.
        if (dialog->findChildren<QDialog*>().isEmpty())
            QCoreApplication::postEvent(dialog, new QCloseEvent());
    }
}

void AreaManager::closeEffectWindows() {
    if (EffectManager* effects = setupData_->effectManager()) effects->closeWindows();
    if (MasterEffectManager* master = setupData_->masterEffectManager()) master->closeWindow();
}

void AreaManager::writeViewSettings(QXmlStreamWriter& writer) {
    SceneMemory* scenes = setupData_->sceneMemory();
    if (!scenes) return;
    // A reference into the scene memory: what is set below is what writeViewSettings writes at the
    // end.
    ViewSettings& view = scenes->viewSettings();
    // The windows still open; those closed before stored their places as they closed.
    if (EffectManager* effects = setupData_->effectManager()) {
        for (int type = 0; type < kEffectTypeCount; ++type)
            if (EffectWindow* w = effects->window(type)) view.setFxWindowPos(w->kind(), w->pos());
    }
    if (MasterEffectManager* master = setupData_->masterEffectManager()) {
        if (EffectWindow* w = master->currentWindow()) {
            view.sorvoX = w->pos().x();
            view.sorvoY = w->pos().y();
        }
    }
    view.mode = setupData_->mode();
    view.outCh = setupData_->outputChannel();
    view.knob = setupData_->knobMouseControl();
    view.slider = setupData_->sliderMouseControl();
    view.digitalMode = SetupData::digitalLayout();
    view.fs = setupData_->samplingFrequency();
    scenes->writeViewSettings(writer);
}

bool AreaManager::readViewSettings(QXmlStreamReader& reader) {
    // Counts the calls, including those that end at the check below.
    ++viewSettingsReads_;
    SceneMemory* scenes = setupData_->sceneMemory();
    if (!scenes || reader.atEnd()) return false;
    // A partial read returns false, yet the settings are still applied below; the caller learns of
    // it from the result only.
    const bool whole = scenes->readSceneElements(reader);
    const ViewSettings& view = scenes->viewSettings();
    // A value that names no setting (a damaged or foreign file) keeps the mixer's own.
    if (const int fs = recall::samplingFrequencyIndex(view.fs); fs != recall::kKeep)
        setupData_->setSamplingFrequency(fs);
    emit sceneListChanged();
    if (const int knob = recall::mouseControl(view.knob); knob != recall::kKeep) setupData_->setKnobMouseControl(knob);
    if (const int slider = recall::mouseControl(view.slider); slider != recall::kKeep)
        setupData_->setSliderMouseControl(slider);
    // An output this device lacks (a file holding 1) leaves output 0 selected.
    setupData_->setOutputChannel(view.outCh);
    return whole;
}

void AreaManager::customEvent(QEvent* event) {
    const int type = event->type();
    if (type == EventStoreFinished) {
        emit storeFinished();
    } else if (type == EventFirmwareVersion) {
        // The scene file of the command line, after the first answer only.
        if (startupSceneHandled_) return;
        // Set before loading, because a message box during the load runs an event loop in which a
        // second answer could arrive and load the file again.
        startupSceneHandled_ = true;
        if (MainWindow* main = frame()) loadSceneFile(main->scenePath());
    } else if (type == EventSampleRate) {
        setupData_->setSamplingFrequency(int(static_cast<StatusObserverEvent*>(event)->value));
    } else if (type == EventDeviceAttached) {
        if (static_cast<StatusObserverEvent*>(event)->value) {
            // If the device is in use, nothing changes: the mask stays and no session is started.
            if (setupData_->deviceInUse()) return;
            // Set here as well, since showMask returns early without touching the blind state when
            // the mixer runs deviceless.
            setupData_->setBlind(false);
            showMask(false, true);
            startDeviceSession();
        } else {
            setupData_->setBlind(true);
            // The no-device mask has to be up before the session is stopped; stopDeviceSession
            // then finds it and does not put up the grey one.
            showMask(true, true);
            stopDeviceSession();
            closeEffectWindows();
            closeEffectDialogs();
        }
    }
}

}  // namespace xh::mixer
