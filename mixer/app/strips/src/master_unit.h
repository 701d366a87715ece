// The strips beside the input units: the workstation return, the master with its reverb
// section, and the headphone indicator. GUI thread only.
#pragma once

#include "base_strip.h"
#include "notification_controller.h"

namespace xh::mixer {

class IgnoreMouseWidget;
class MeterController;
class PopupMenuBoxController2;
class ToggleButtonController;

// Has two meters of its own and takes the rest of its controls from ChStripBase, whose mix binding
// it switches when the output changes.
class DawUnit : public ChStripBase {
    Q_OBJECT
public:
    DawUnit(QWidget* parent, SetupData* setupData);

    // An index other than 0 or 1 gives null, so callers that compute the index must test the
    // result.
    MeterController* meter(int index) const { return index == 0 || index == 1 ? meters_[index] : nullptr; }

public slots:
    void slotOutputChannelChanged(int index);

private:
    MeterController* meters_[2] = {};
};

// Its controls fall into two groups: reverb type and time belong to the device as a whole, while
// fader, mute, balance and reverb return follow the selected output and are rebound by bindOutput.
class MasterUnit : public BaseStrip {
    Q_OBJECT
public:
    MasterUnit(QWidget* parent, SetupData* setupData);

    MeterController* meter(int index) const { return index == 0 || index == 1 ? meters_[index] : nullptr; }
    // The accessors hand out the strip's own child widgets; callers must not delete them or keep
    // them beyond the strip's life.
    ToggleButtonController* sendButton() const { return send_; }
    ToggleButtonController* effectButton() const { return effect_; }
    PopupMenuBoxController2* reverbTypeSelector() const { return reverbType_; }
    DialController* reverbTimeKnob() const { return reverbTime_; }
    TextSliderController* reverbTimeValue() const { return reverbTimeValue_; }
    DialController* reverbReturnKnob() const { return reverbReturn_; }
    TextSliderController* reverbReturnValue() const { return reverbReturnValue_; }
    DialController* balanceKnob() const { return balance_; }
    TextSliderController* balanceValue() const { return balanceValue_; }
    SimpleToggleButtonController* muteButton() const { return mute_; }
    FaderController* fader() const { return fader_; }
    TextSliderController* faderValue() const { return faderValue_; }
    LabelController* nameLabel() const { return name_; }

public slots:
    void slotViewTypeChanged(int) {}
    void slotReverbSendButtonClicked(bool isOn);
    void slotOutputChannelChanged(int index);
    // Must remain a slot with no parameters, because the notification controller finds it by name.
    // It only reads the device and sets the button, so it may be called at any time.
    void updateReverbSendButton();
    void slotMuteButtonClicked(bool toggle);
    void slotFaderValueChanged(int value);
    void slotPanValueChanged(int value);
    void slotEffectButtonClicked(bool on);
    void slotKnobMouseControlChanged(int val);
    void slotSliderMouseControlChanged(int val);
    void slotEffectEditValueChanged(int stripCh, int buttonStatus);
    void slotFaderDoubleClicked();
    void slotReverbReturnValueChanged(int val);

private:
    // Expects a valid output index; the public slot checks it before calling.
    void bindOutput(int index);
    // The device memory when a write may go to the device now, else null.
    client::IXHQuorvel* writableMemory() const;

    MeterController* meters_[2] = {};
    // These are created once in the constructor with this strip as their parent, so Qt deletes
    // them with it and no destructor is needed.
    ToggleButtonController* send_ = nullptr;
    ToggleButtonController* effect_ = nullptr;
    PopupMenuBoxController2* reverbType_ = nullptr;
    DialController* reverbTime_ = nullptr;
    TextSliderController* reverbTimeValue_ = nullptr;
    DialController* reverbReturn_ = nullptr;
    TextSliderController* reverbReturnValue_ = nullptr;
    DialController* balance_ = nullptr;
    TextSliderController* balanceValue_ = nullptr;
    SimpleToggleButtonController* mute_ = nullptr;
    FaderController* fader_ = nullptr;
    TextSliderController* faderValue_ = nullptr;
    LabelController* name_ = nullptr;
    // In order, the guards lie behind the reverb time knob, the reverb return knob, the balance
    // knob and the fader.
    IgnoreMouseWidget* guards_[4] = {};
};

// Shows a single image label and connects to no signal.
class HeadPhoneUnit : public QWidget {
    Q_OBJECT
public:
    HeadPhoneUnit(QWidget* parent, SetupData* setupData);
    LabelController* indicator() const { return indicator_; }

private:
    LabelController* indicator_ = nullptr;
    SetupData* setupData_;
};

}  // namespace xh::mixer
