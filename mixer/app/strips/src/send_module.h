// The reverb send section of an input strip: a knob and a value field for the channel's send
// level, which a half-transparent cover greys out while the send goes to another output.
// GUI thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include "quorvel/client.h"

namespace xh::mixer {

class DialController;
class IgnoreMouseWidget;
class SetupData;
class TextSliderController;

class SendModule : public QWidget {
    Q_OBJECT
public:
    class MaskWindow : public QWidget {
    public:
        MaskWindow(QWidget* parent, const QColor& colour);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QColor colour_;
    };

    SendModule(QWidget* parent, int channel, SetupData* setupData);

    // Binds the knob and the value field to (element, channel) of the setup model's memory.
    void setAddress(uint16_t element, uint16_t channel);
    // True hides the cover (the send is usable), false shows it.
    void mask(bool usable);

    DialController* knob() const { return knob_; }
    TextSliderController* value() const { return value_; }
    MaskWindow* cover() const { return cover_; }
    IgnoreMouseWidget* frame() const { return frame_; }
    int channel() const { return channel_; }

private:
    int channel_;
    SetupData* setupData_;
    uint16_t element_ = 0;
    IgnoreMouseWidget* frame_ = nullptr;
    DialController* knob_ = nullptr;
    TextSliderController* value_ = nullptr;
    MaskWindow* cover_ = nullptr;
};

}  // namespace xh::mixer
