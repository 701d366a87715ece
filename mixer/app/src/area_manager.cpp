#include "area_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include "quorvel/quorvel_object.h"
#include "timing.h"

namespace xh::mixer {

namespace {

int gTimeScalePercent = 100;

constexpr uint16_t kPatchDawMeter = 83;
constexpr uint16_t kPatchMasterMeter = 84;

// The mixer's identification: "EDITOR", a line feed, "1.0.1" and a terminating zero.
constexpr char kClientId[] = "EDITOR\n1.0.1";
static_assert(sizeof kClientId == 13);

class PresenceEvent : public QEvent {
public:
    explicit PresenceEvent(bool present)
        : QEvent(QEvent::Type(EventStatusPresence)), present(present) {}
    bool present;
};

}  // namespace

void setTimeScalePercent(int percent) { gTimeScalePercent = percent > 0 ? percent : 100; }
int scaled(int ms) { return ms * gTimeScalePercent / 100; }

// Status callbacks arrive on the service's threads; they only post to the area manager.
class StatusSink final : public client::IStatusObserver {
public:
    explicit StatusSink(QObject* target) : target_(target) {}
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code, void*, uint32_t value) override {
        if (code == client::kStatusPresence)
            QCoreApplication::postEvent(target_, new PresenceEvent(value != 0));
        else if (code == client::kStatusVersions)
            QCoreApplication::postEvent(target_, new QEvent(QEvent::Type(EventFirmVersion)));
        return S_OK;
    }

private:
    QObject* target_;
};

MaskWidget::MaskWidget(QWidget* parent, bool noDevice) : QWidget(parent), noDevice_(noDevice) {
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, noDevice ? 255 : 160));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setGeometry(parent->rect());
    if (noDevice) {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(tr("No device found."), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
}

AreaManager::AreaManager(QWidget* mainWindow) : QWidget(mainWindow) {
    resize(kWindowWidth, kWindowHeight);
    QPalette p = palette();
    p.setBrush(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);

    void* object = nullptr;
    if (quorvel::Quorvel::Create(nullptr, client::kIID_IXHQuorvel, &object) == S_OK) {
        memory_ = static_cast<client::IXHQuorvel*>(object);
        if (memory_->Initialize() != S_OK) {
            memory_->Release();
            memory_ = nullptr;
        }
    }
    if (memory_ &&
        memory_->QueryInterface(client::kIID_IModelService, reinterpret_cast<void**>(&service_)) != S_OK)
        service_ = nullptr;
    if (service_) {
        statusSink_ = new StatusSink(this);
        service_->AddStatusObserver(statusSink_);
        if (service_->IsDevicePresent() != S_OK) showMask(true, true);
    }
}

AreaManager::~AreaManager() {
    // The sink goes before anything it could post to.
    if (service_) {
        service_->RemoveStatusObserver(statusSink_);
        service_->Release();
    }
    delete statusSink_;
    if (memory_) {
        if (memory_->IsConnected() == S_OK) memory_->Disconnect();
        memory_->Release();
    }
}

bool AreaManager::startDeviceSession() {
    if (!memory_ || memory_->IsConnected() == S_OK) return false;
    if (FAILED(memory_->Connect())) {
        QTimer::singleShot(scaled(kConnectFailDelayMs), this, &AreaManager::showDisable);
        return false;
    }
    if (service_) {
        service_->SendRequest(13, nullptr, 0);
        service_->SendRequest(11, kClientId, sizeof kClientId);
        service_->SendRequest(12, nullptr, 0);
        service_->SendRequest(9, nullptr, 0);
        if (outputChannel_ == 0 || outputChannel_ == 1) {
            memory_->SetValue(kPatchMasterMeter, 0, outputChannel_, 0, 0, true);
            memory_->SetValue(kPatchDawMeter, 0, outputChannel_, 0, 0, true);
        }
        service_->SendControlSwitchOn();
    }
    if (mask_) delete mask_.data();
    return true;
}

bool AreaManager::stopDeviceSession() {
    if (!mask_ || !mask_->noDevice()) showMask(true, false);
    if (!memory_ || memory_->IsConnected() != S_OK) return false;
    return SUCCEEDED(memory_->Disconnect());
}

void AreaManager::showMask(bool show, bool noDevice) {
    if (mask_ && mask_->noDevice() != noDevice) delete mask_.data();
    if (!show) {
        if (mask_) delete mask_.data();
        return;
    }
    if (!mask_) mask_ = new MaskWidget(parentWidget() ? parentWidget() : this, noDevice);
    mask_->show();
    mask_->raise();
}

void AreaManager::showDisable() {
    // The no-device mask already tells why; no warning over it.
    if (mask_ && mask_->noDevice()) return;
    showMask(true, false);
}

void AreaManager::writeViewSettings(QXmlStreamWriter&) {}

void AreaManager::readViewSettings(QXmlStreamReader&) { ++viewSettingsReads_; }

void AreaManager::customEvent(QEvent* event) {
    if (event->type() != QEvent::Type(EventStatusPresence)) return;
    if (static_cast<PresenceEvent*>(event)->present) {
        showMask(false, true);
        if (deviceInUse) showMask(true, false);
        else startDeviceSession();
    } else {
        showMask(true, true);
        if (memory_ && memory_->IsConnected() == S_OK) memory_->Disconnect();
    }
}

}  // namespace xh::mixer
