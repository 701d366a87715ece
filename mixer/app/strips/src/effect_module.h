// The insert-effect slot of an analog input strip: on/off, the edit button that opens the
// channel's effect window, and the effect type selector, kept in step with the effect
// manager, the setup model and the device's insert elements. GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include "base_strip.h"
#include "events.h"
#include "notification_controller.h"

namespace xh::mixer {

class EffectManager;
class PopupMenuBoxController2;
class ToggleButtonController;

class EffectModule : public BaseStrip {
    Q_OBJECT
public:
    // channel: the input 0 to 3; any other gives a slot that acts on no channel.
    EffectModule(QWidget* parent, const QRect& geometry, int channel, SetupData* setupData,
                 const QString& backgroundPath, const QPoint& buttonOrigin);

    void refreshChannel() override;
    void refresh();
    void refreshOnOff();
    // "Ch.Strip" alone while linked, else all five types; nothing is written.
    void fillTypeSelector(bool linked);
    void selectType(int index);

    ToggleButtonController* onOffButton() const { return onOff_; }
    ToggleButtonController* editButton() const { return edit_; }
    PopupMenuBoxController2* typeSelector() const { return type_; }

public slots:
    void slotChFxInsPrePatchChanged(UINT32);
    void slotChFxInsPostPatchChanged(UINT32);
    void slotOnOffBtnClicked(bool on);
    void slotEditBtnClicked(bool on);
    void slotEffectOnOffValueChanged(int stripCh, bool on);
    void slotEffectEditValueChanged(int ch, int buttonStatus);
    void slotEffectTypeSelected(int t);
    void slotUpdateChFxType(int stripCh, int t);

protected:
    void customEvent(QEvent* event) override;

private:
    bool hasChannel() const { return kind() >= 0 && kind() <= 3; }
    // The channel's effect type index 0 to 4 from the setup model.
    int typeIndex() const;
    EffectManager* manager() const;

    ToggleButtonController* onOff_ = nullptr;
    ToggleButtonController* edit_ = nullptr;
    PopupMenuBoxController2* type_ = nullptr;
};

}  // namespace xh::mixer
