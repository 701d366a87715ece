// The +48 V indicator of an input strip: lights while the device's phantom power of its
// channel is on. It only shows the device state.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

#include "notification_controller.h"

namespace xh::mixer {

class LabelController;
class SetupData;

class P48VModule : public QWidget {
    Q_OBJECT
public:
    P48VModule(QWidget* parent, int channel, SetupData* setupData);
    bool isLit() const { return lit_; }
    LabelController* led() const { return led_; }

public slots:
    void slotParamChanged(UINT32 value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
    LabelController* led_ = nullptr;
    QImage background_;
};

}  // namespace xh::mixer
