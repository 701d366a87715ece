// The analog input strip: the shared strip section plus source icon, HPF, phase, insert
// point, level meter, effect slot and +48V, and the insert-patch logic. GUI thread only.
#pragma once

#include <QImage>

#include "base_strip.h"
#include "notification_controller.h"

namespace xh::mixer {

class EffectModule;
class MeterController;
class P48VModule;
class PopupMenuBoxController2;
class ToggleButtonController;

class ChStrip : public ChStripBase {
    Q_OBJECT
public:
    ChStrip(QWidget* parent, int stripIndex, SetupData* setupData);

    // The second strip of a linked pair takes the first one's insert point and effect type.
    void setPaired(bool paired);
    // The picture of the kind's input source; null for none.
    static const QImage* sourceIcon(int kind);

    LabelController* sourceLabel() const { return source_; }
    ToggleButtonController* hpfButton() const { return hpf_; }
    ToggleButtonController* phaseButton() const { return phase_; }
    PopupMenuBoxController2* insertPointSelector() const { return insertPoint_; }
    MeterController* meter() const { return meter_; }
    EffectModule* effectSlot() const { return effect_; }
    P48VModule* p48v() const { return p48v_; }

public slots:
    void slotDigitalLayoutChanged() {}
    void slotReassignPrmCh() {}
    void slotOutputChannelChanged(int index);
    void slotUpdateReverbSend();
    void slotChFxInsPrePatchChanged(UINT32 val);
    void slotChFxInsPostPatchChanged(UINT32 val);
    void slotChGtrFxInsPrePatchChanged(UINT32 val);
    void slotChGtrFxInsPostPatchChanged(UINT32 val);
    void slotEffectInsertPointChanged(int insPoint);
    void slotUpdateEffectInsertPoint(int ch, int val);

private:
    // A strip insert patch of the device is set or cleared at `point`; `amp` for the amp unit.
    void insertPatchChanged(UINT32 val, int point, bool amp);

    static QImage icons_[2];

    LabelController* source_ = nullptr;
    ToggleButtonController* hpf_ = nullptr;
    ToggleButtonController* phase_ = nullptr;
    PopupMenuBoxController2* insertPoint_ = nullptr;
    MeterController* meter_ = nullptr;
    EffectModule* effect_ = nullptr;
    P48VModule* p48v_ = nullptr;
};

}  // namespace xh::mixer
