/*
 * A small send control whose knob and value field are bound to the same device element, with a
 * translucent cover that dims both when the send is not usable. The owner has to call setAddress
 * before the controls act on the device.
 */
#include "send_module.h"

#include <QPainter>

#include "abstract_controller.h"
#include "cdial.h"
#include "main_window.h"
#include "overlays.h"
#include "setup_data.h"
#include "strip_layout.h"
#include "text_slider.h"

namespace xh::mixer {

SendModule::MaskWindow::MaskWindow(QWidget* parent, const QColor& colour)
    : QWidget(parent), colour_(colour) {
    // The size is taken once, so the parent must already have its final size; SendModule therefore
    // resizes itself before it creates the cover.
    setGeometry(parent->rect());
}

void SendModule::MaskWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
}

SendModule::SendModule(QWidget* parent, int channel, SetupData* setupData)
    : QWidget(parent), channel_(channel), setupData_(setupData) {
    resize(48, 51);
    frame_ = new IgnoreMouseWidget(this, QRect(4, -1, 43, 38));
    knob_ = makeKnob(this, corners(10, 5, 37, 32), QStringLiteral(":/images/xh_knob_wh.png"), 0, 127,
                     150, QStringLiteral("Reverb Send"));
    value_ = makeValueField(this, corners(1, 38, 46, 47), QColor(60, 60, 60), fontEbm8RegularOf(this));
    value_->disabledTextColor = Qt::darkGray;
    cover_ = new MaskWindow(this, QColor(60, 60, 60, 127));
    cover_->hide();
}

void SendModule::setAddress(uint16_t element, uint16_t channel) {
    element_ = element;
    client::IXHQuorvel* memory = setupData_ ? setupData_->memoryApi() : nullptr;
    knob_->bind(element, channel, memory);
    value_->bind(element, channel, memory);
}

void SendModule::mask(bool usable) {
    cover_->setVisible(!usable);
    // Raised each time it is shown, so that it lies above the knob and the field whatever the
    // stacking was before.
    if (!usable) cover_->raise();
}

}  // namespace xh::mixer
