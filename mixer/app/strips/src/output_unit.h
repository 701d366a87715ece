// The output-mix selector beside the master strip: a column of mix tabs (this device has one,
// "MIX 1") that selects the setup model's output channel; a pressed tab shows the outline of
// its mix page over the main window. GUI thread only.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QWidget>

#include "buttons.h"

namespace xh::mixer {

class SetupData;

// The exclusive tab group, which also tells which of its tabs the mouse entered, left or
// dragged.
class OutputTabGroup : public ButtonGroup {
    Q_OBJECT
public:
    explicit OutputTabGroup(QObject* parent = nullptr) : ButtonGroup(parent) {}
    void addButton(ToggleButtonController* button) override;

signals:
    void mouseEntered(int);
    void mouseLeaved(int);
    void mouseDrag(int);

public slots:
    void slotMouseEntered();
    void slotMouseLeaved();
    void slotMouseDrag();
};

// The outline of a mix page, drawn over the main window while its tab is held.
class TabPage : public QWidget {
    Q_OBJECT
public:
    TabPage(QWidget* parent, const QRect& rect, const QPolygon& outline);
    const QPolygon& outline() const { return outline_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPolygon outline_;
};

class OutputUnit : public QWidget {
    Q_OBJECT
public:
    OutputUnit(QWidget* parent, SetupData* setupData);

    OutputTabGroup* group() const { return group_; }
    ToggleButtonController* tab(int index) const;
    TabPage* tabPage() const { return page_.data(); }
    bool isDragging() const { return dragging_; }

public slots:
    void slotOutputRadioButtonChanged(int index);
    void slotOutputRadioButtonPressed(int index);
    void slotOutputRadioButtonReleased(int index);
    void slotOutputRadioButtonMouseEntered(int index);
    void slotOutputRadioButtonMouseLeaved(int index);
    void slotOutputRadioButtonMouseDrag(int index);
    void selectOut1() { selectOut(0); }
    void selectOut2() { selectOut(1); }
    void selectOut3() { selectOut(2); }
    void selectOut4() { selectOut(3); }
    void slotOutputChannelChanged(int index);

private:
    void selectOut(int index);

    SetupData* setupData_;
    OutputTabGroup* group_ = nullptr;
    QPointer<TabPage> page_;
    QPoint pressGlobal_;
    bool dragging_ = false;
};

}  // namespace xh::mixer
