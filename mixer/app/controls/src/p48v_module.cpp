/*
 * Paints a background picture with an LED label on it, and shows or hides that label as a
 * NotificationController child reports the channel's value through slotParamChanged.
 */
#include "p48v_module.h"

#include <QPainter>

#include "setup_data.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {
}

P48VModule::P48VModule(QWidget* parent, int channel, SetupData* setupData) : QWidget(parent) {
    background_.load(QStringLiteral(":/images/xh_back_48v.png"));
    resize(15, 21);
    led_ = new LabelController(this, QPoint(3, 10), QStringLiteral(":/images/xh_led_48v_on.png"),
                               false);
    led_->hide();
    // Qt 4's connection type 3 was the automatic one; today's 3 would block on its own thread.
    new NotificationController(this, setupData ? setupData->memoryApi() : nullptr, this,
                               client::HaP48VOnf, uint16_t(channel), SLOT(slotParamChanged(UINT32)),
                               Qt::AutoConnection);
}

void P48VModule::slotParamChanged(UINT32 value) {
    const bool lit = value != 0;
    // The label starts hidden and lit_ false, so a first value of 0 changes nothing; any other
    // value, 1 or 2 alike, lights it.
    if (lit == lit_) return;
    lit_ = lit;
    led_->setVisible(lit);
    led_->update();
}

void P48VModule::paintEvent(QPaintEvent*) {
    if (background_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(rect(), background_);
}

}  // namespace xh::mixer
