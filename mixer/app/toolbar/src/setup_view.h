// The setup page: the device settings that are not on the strips (input high-pass frequency,
// input 3/4 level, loop-back), the knob and slider mouse behaviour, and a button that starts
// the driver's control panel program. GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "base_area.h"

namespace xh::mixer {

class AreaManager;
class ComboBoxController;
class PushButtonController;
class SimpleToggleButtonController;

class SetupView : public BaseArea {
    Q_OBJECT
public:
    SetupView(QWidget* parent, SetupData* setupData, AreaManager* areaManager);

    // The control panel program in the folder that the per-machine "Path" names, with or
    // without its trailing separator; empty without the value. The button starts it only
    // when it is an absolute path.
    static QString controlPanelProgram();

    // In creation order: high-pass, knob, slider, input 3/4 level.
    const QList<ComboBoxController*>& selectors() const { return selectors_; }
    PushButtonController* controlPanelButton() const { return controlPanelButton_; }
    SimpleToggleButtonController* loopbackSwitch() const { return loopbackSwitch_; }

public slots:
    void slotControlPanelButtonClicked();
    void slotSelectedHpf(int index);
    void slotSelectedKnobMouseControl(int index);
    void slotSelectedSliderMouseControl(int index);
    void slotSelectedInput34Level(int index);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ComboBoxController* addSelector(const QPoint& at, const QStringList& texts);

    AreaManager* areaManager_;
    QList<ComboBoxController*> selectors_;
    PushButtonController* controlPanelButton_ = nullptr;
    SimpleToggleButtonController* loopbackSwitch_ = nullptr;
};

}  // namespace xh::mixer
