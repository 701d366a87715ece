// A hidden control that tells a receiver every change of one device address, the first time
// right after construction (on the next event-loop pass) with the current value.
#pragma once

#include <cstdint>

#include "abstract_controller.h"

// The device-value type of the notification slots; receivers name it in their slot
// signature to get the value.
using UINT32 = uint32_t;

namespace xh::mixer {

class SetupData;

class NotificationController : public AbstractController {
    Q_OBJECT
public:
    // `slot` as SLOT(...) gives it: with "UINT32" in it the receiver gets the value, otherwise
    // the plain notification. Without a memory interface nothing is connected or bound.
    NotificationController(QWidget* parent, client::IXHQuorvel* memory, QObject* receiver,
                           uint16_t element, uint16_t channel, const char* slot,
                           Qt::ConnectionType type = Qt::AutoConnection);
    bool isConnected() const { return connected_; }

signals:
    void notification(UINT32);
    void notification();

protected:
    void paramChanged(ParamChangeEvent* event) override;

private:
    bool connected_ = false;
};

// The area manager's watcher of the amp model (element 88, channel 0): every change reaches
// SetupData::slotChGtrFxTypeChanged. Owned by `owner`.
NotificationController* watchAmpModel(QWidget* owner, SetupData* setupData);

}  // namespace xh::mixer
