#include "area_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include "mixer_util.h"
#include "observers.h"
#include "timing.h"

namespace xh::mixer {

namespace {

int gTimeScalePercent = 100;

constexpr uint16_t kPatchDawMeter = 83;
constexpr uint16_t kPatchMasterMeter = 84;

// The mixer's identification: "EDITOR", a line feed, "1.0.1" and a terminating zero.
constexpr char kClientId[] = "EDITOR\n1.0.1";
static_assert(sizeof kClientId == 13);

}  // namespace

void setTimeScalePercent(int percent) { gTimeScalePercent = percent > 0 ? percent : 100; }
int scaled(int ms) { return ms * gTimeScalePercent / 100; }

DeviceMask::DeviceMask(QWidget* parent, bool noDevice)
    : MaskWidget(parent, parent->rect(), QColor(0, 0, 0, noDevice ? 255 : 160),
                 noDevice ? tr("No device found.") : QString()),
      noDevice_(noDevice) {}

AreaManager::AreaManager(QWidget* mainWindow) : QWidget(mainWindow) {
    resize(kWindowWidth, kWindowHeight);
    QPalette p = palette();
    p.setBrush(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);

    setupData_ = new SetupData(this);
    // The page: tool bar on top, the mixer and the workstation-master areas below.
    container_ = new QWidget(this);
    container_->setObjectName(QStringLiteral("container"));
    container_->setStyleSheet(
        QStringLiteral("#container { background-image: url(:/images/xh_ln4_back.png); }"));
    toolArea_ = new BaseArea(container_, setupData_);
    toolArea_->setGeometry(0, 0, 481, 27);
    toolArea_->setAutoFillBackground(true);
    mixerArea_ = new BaseArea(container_, setupData_);
    mixerArea_->setGeometry(0, 29, 306, 448);
    masterArea_ = new BaseArea(container_, setupData_);
    masterArea_->setGeometry(306, 29, 175, 472);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 1);
    layout->addWidget(container_);
    if (auto* service = setupData_->modelService()) {
        statusSink_ = new StatusObserver(this);
        service->AddStatusObserver(statusSink_);
        if (service->IsDevicePresent() != S_OK) showMask(true, true);
    }
}

client::IStatusObserver* AreaManager::statusSink() const { return statusSink_; }

AreaManager::~AreaManager() {
    // The sink goes before the service and this widget do.
    if (statusSink_) setupData_->modelService()->RemoveStatusObserver(statusSink_);
    delete statusSink_;
    if (auto* memory = setupData_->memoryApi(); memory && memory->IsConnected() == S_OK)
        memory->Disconnect();
}

bool AreaManager::startDeviceSession() {
    if (isDeviceless()) return false;
    auto* memory_ = memory();
    auto* service_ = service();
    if (!memory_ || memory_->IsConnected() == S_OK) return false;
    if (FAILED(memory_->Connect())) {
        QTimer::singleShot(scaled(kConnectFailDelayMs), this, &AreaManager::showDisable);
        return false;
    }
    if (service_) {
        uint32_t rate = 0;
        int index = service_->GetSampleRate(&rate) == S_OK ? SetupData::samplingFrequencyIndex(rate) : -1;
        setupData_->setSamplingFrequency(index < 0 ? 3 : index);
        service_->SendRequest(13, nullptr, 0);
        service_->SendRequest(11, kClientId, sizeof kClientId);
        service_->SendRequest(12, nullptr, 0);
        service_->SendRequest(9, nullptr, 0);
        const int output = setupData_->outputChannel();
        if (output == 0 || output == 1) {
            memory_->SetValue(kPatchMasterMeter, 0, output, 0, 0, true);
            memory_->SetValue(kPatchDawMeter, 0, output, 0, 0, true);
        }
        service_->SendControlSwitchOn();
    }
    if (mask_) {
        setupData_->setBlind(false);
        delete mask_.data();
    }
    return true;
}

bool AreaManager::stopDeviceSession() {
    if (!mask_ || !mask_->noDevice()) showMask(true, false);
    auto* memory_ = memory();
    if (!memory_ || memory_->IsConnected() != S_OK) return false;
    return SUCCEEDED(memory_->Disconnect());
}

void AreaManager::showMask(bool show, bool noDevice) {
    if (isDeviceless()) return;
    if (mask_ && mask_->noDevice() != noDevice) delete mask_.data();
    if (!show) {
        if (mask_) delete mask_.data();
    } else {
        if (!mask_) mask_ = new DeviceMask(parentWidget() ? parentWidget() : this, noDevice);
        mask_->show();
        mask_->raise();
    }
    setupData_->setBlind(show);
}

void AreaManager::showDisable() {
    // The no-device mask already tells why; no warning over it.
    if (mask_ && mask_->noDevice()) return;
    showMask(true, false);
}

void AreaManager::writeViewSettings(QXmlStreamWriter&) {}

void AreaManager::readViewSettings(QXmlStreamReader&) { ++viewSettingsReads_; }

void AreaManager::customEvent(QEvent* event) {
    const int type = event->type();
    if (type == EventSampleRate) {
        setupData_->setSamplingFrequency(int(static_cast<StatusObserverEvent*>(event)->value));
    } else if (type == EventDeviceAttached) {
        if (static_cast<StatusObserverEvent*>(event)->value) {
            if (setupData_->deviceInUse()) return;
            showMask(false, true);
            startDeviceSession();
        } else {
            showMask(true, true);
            stopDeviceSession();
        }
    }
}

}  // namespace xh::mixer
