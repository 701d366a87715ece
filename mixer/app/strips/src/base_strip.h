// The strip bases shared by every strip of the mixer page: the strip's place in the channel
// layout, the keyboard-modifier shortcuts, and the mute, solo, send, pan and fader section.
// GUI thread only.
#pragma once

#include <QFont>
#include <QWidget>

#include "quorvel/client.h"
#include "strip_layout.h"

namespace xh::mixer {

class DialController;
class FaderController;
class IgnoreMouseWidget;
class LabelController;
class SendModule;
class SetupData;
class SimpleToggleButtonController;
class TextSliderController;

class BaseStrip : public QWidget {
    Q_OBJECT
public:
    // Kind and device channel from the setup model; both 0 without one.
    BaseStrip(QWidget* parent, int stripIndex, SetupData* setupData);
    BaseStrip(QWidget* parent, int stripIndex, int kind, int channel, SetupData* setupData);

    // Recomputes kind and channel from the strip index (nothing without a setup model).
    virtual void refreshChannel();

    SetupData* setupData() const { return setupData_; }
    int stripIndex() const { return stripIndex_; }
    // 0 to 3 inputs, 4 and 5 workstation return, 6 and 7 master, -1 none.
    int kind() const { return kind_; }
    int channel() const { return channel_; }
    bool isInput() const { return kind_ >= 0 && kind_ <= 3; }

    // Alt alone: the value also goes to this one channel through WriteValue.
    void altWriteFader(int channel, int value);
    void altWritePan(int channel, int value);
    // Shift+Control alone: every input's level of mix `mix` takes the value.
    void allInputsFader(int kind, int value, int mix);

protected:
    client::IXHQuorvel* memory() const;
    QFont stripFont() const;

private:
    void altWrite(const uint16_t (&elements)[3], int channel, int value);

    SetupData* setupData_;
    int stripIndex_;
    int kind_ = 0;
    int channel_ = 0;
};

class ChStripBase : public BaseStrip {
    Q_OBJECT
public:
    ChStripBase(QWidget* parent, int stripIndex, SetupData* setupData);
    ChStripBase(QWidget* parent, int stripIndex, int kind, int channel, SetupData* setupData);

    SimpleToggleButtonController* muteButton() const { return mute_; }
    SimpleToggleButtonController* soloButton() const { return solo_; }
    SendModule* sendModule() const { return send_; }
    DialController* panKnob() const { return pan_; }
    FaderController* fader() const { return fader_; }
    TextSliderController* faderValue() const { return faderValue_; }
    TextSliderController* panValue() const { return panValue_; }
    LabelController* nameLabel() const { return name_; }

public slots:
    void slotKnobMouseControlChanged(int val);
    void slotSliderMouseControlChanged(int val);
    void slotMuteButtonClicked(bool checked);
    void slotSoloButtonClicked(bool checked);
    void slotFaderValueChanged(int value);
    void slotPanValueChanged(int value);
    void slotFaderDoubleClicked();

protected:
    // Binds the mix-dependent controls to mix `mix` of the strip's channel.
    void bindMix(int mix);

private:
    void buildControls();

    SimpleToggleButtonController* mute_ = nullptr;
    SimpleToggleButtonController* solo_ = nullptr;
    SendModule* send_ = nullptr;
    DialController* pan_ = nullptr;
    FaderController* fader_ = nullptr;
    TextSliderController* faderValue_ = nullptr;
    TextSliderController* panValue_ = nullptr;
    LabelController* name_ = nullptr;
    IgnoreMouseWidget* panGuard_ = nullptr;
    IgnoreMouseWidget* faderGuard_ = nullptr;
};

}  // namespace xh::mixer
