#include "send_module.h"

#include <QPainter>

#include "abstract_controller.h"
#include "cdial.h"
#include "main_window.h"
#include "setup_data.h"
#include "strip_layout.h"
#include "text_slider.h"

namespace xh::mixer {

SendModule::MaskWindow::MaskWindow(QWidget* parent, const QColor& colour)
    : QWidget(parent), colour_(colour) {
    setGeometry(parent->rect());
}

void SendModule::MaskWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
}

SendModule::SendModule(QWidget* parent, int channel, SetupData* setupData)
    : QWidget(parent), channel_(channel), setupData_(setupData) {
    resize(48, 51);
    knob_ = new DialController(this, corners(10, 5, 37, 32),
                               QStringLiteral(":/images/xh_knob_wh.png"));
    knob_->dial()->setRange(0, 127);
    knob_->dial()->setMinimumDegree(-150);
    knob_->dial()->setMaximumDegree(150);
    knob_->dial()->setNSubImages(121);
    knob_->setToolTip(QStringLiteral("Reverb Send"));
    knob_->show();
    value_ = new TextSliderController(this, corners(1, 38, 46, 47));
    value_->backgroundColor = QColor(60, 60, 60);
    value_->textColor = Qt::white;
    value_->disabledTextColor = Qt::darkGray;
    value_->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    value_->setFont(fontEbm8RegularOf(this));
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
    if (!usable) cover_->raise();
}

}  // namespace xh::mixer
