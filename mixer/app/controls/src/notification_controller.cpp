/*
 * Turns the changes of one device address into Qt signals. The constructor connects the receiver
 * to the signal overload that fits its slot and then binds the address; paramChanged emits both
 * overloads for each change. watchAmpModel uses this with a relay object that passes the value on
 * to SetupData.
 */
#include "notification_controller.h"

#include <cstring>

#include "setup_data.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {


// Hands the amp model to the setup model.
class AmpModelRelay : public QObject {
    Q_OBJECT
public:
    AmpModelRelay(QObject* parent, SetupData* setupData) : QObject(parent), setupData_(setupData) {}

public slots:
    void slotChGtrFxTypeChanged(UINT32 value) { setupData_->slotChGtrFxTypeChanged(value); }

private:
    SetupData* setupData_;
};

}  // namespace

NotificationController::NotificationController(QWidget* parent, client::IXHQuorvel* memory,
                                               QObject* receiver, uint16_t element,
                                               uint16_t channel, const char* slot,
                                               Qt::ConnectionType type)
    : AbstractController(parent) {
    hide();
    if (!memory) return;
    if (receiver && slot) {
        // String-based connections compare signatures as text, so the slot must spell the type as
        // UINT32 to get the value.
        const bool withValue = std::strstr(slot, "UINT32") != nullptr;
        connected_ = withValue ? bool(connect(this, SIGNAL(notification(UINT32)), receiver, slot, type))
                               : bool(connect(this, SIGNAL(notification()), receiver, slot, type));
    }
    bind(element, channel, memory);
}

void NotificationController::paramChanged(ParamChangeEvent* e) {
    emit notification(UINT32(e->value));
    emit notification();
}

NotificationController* watchAmpModel(QWidget* owner, SetupData* setupData) {
    auto* relay = new AmpModelRelay(owner, setupData);
    auto* watcher = new NotificationController(owner, setupData->memoryApi(), relay, client::GtrFxType,
                                               0, SLOT(slotChGtrFxTypeChanged(UINT32)));
    // The watcher's constructor needs the relay first; from here on the relay is deleted with the
    // watcher.
    relay->setParent(watcher);
    return watcher;
}

}  // namespace xh::mixer

#include "notification_controller.moc"
