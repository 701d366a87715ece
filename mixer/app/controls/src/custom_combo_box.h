// The drop-down selector whose pop-up is a fixed-size frame holding the rows in a scroll area
// beside an image scroll bar; everything else is the plain selector's. GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QWidget>

#include "combo_box.h"

namespace xh::mixer {

class CScrollBar;
class MenuBox;

// Scrolls only as the frame's scroll bar says: the list's navigation keys pass through it
// instead of scrolling the rows by pixels on their own.
class CustomScrollArea : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The pop-up window of the scrolling drop-down; deleted when closed.
class ComboBoxListFrame : public QWidget {
    Q_OBJECT
public:
    // Takes the presses sent to the frame itself; one outside closes it.
    class MyEventFilter : public QObject {
    public:
        explicit MyEventFilter(ComboBoxListFrame* frame) : QObject(frame), frame_(frame) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        ComboBoxListFrame* frame_;
    };

    // No scroll bar unless the scroll bar area is a valid rectangle.
    ComboBoxListFrame(QWidget* parent, const QSize& frameSize, const QRect& listRect, int rowPitch,
                      const QRect& scrollBarRect, const QString& upButtonPath,
                      const QString& downButtonPath, const QString& knobTopPath,
                      const QString& knobBottomPath, const QString& knobGripPath,
                      const QString& knobFillPath, int maxScrollPos, bool frameScrollBar,
                      const QColor& frameColor);

    // `extra` widens the list; `overflow` > 0 means the rows do not fit and need the scroll bar.
    void fitToItems(int extra, int overflow);
    // Scrolls as little as needed to show the row.
    void ensureItemVisible(int row);

    CustomScrollArea* scrollArea() const { return scrollArea_; }
    CScrollBar* scrollBar() const { return scrollBar_; }
    MenuBox* menuBox() const { return menuBox_; }

public slots:
    void slotScrollOffset(int);
    void slotItemSelected(int);
    void slotMouseWheelScrollUp();
    void slotMouseWheelScrollDown();
    void slotHighlighted(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomScrollArea* scrollArea_ = nullptr;
    CScrollBar* scrollBar_ = nullptr;
    MenuBox* menuBox_ = nullptr;
    int lastScrollPos_ = 0;
    int rowPitch_;
    QRect listRect_;
    QRect scrollBarRect_;
    QSize frameSize_;
    bool frameScrollBar_;
    QColor frameColor_;
};

class CustomComboBoxController : public ComboBoxController {
    Q_OBJECT
public:
    CustomComboBoxController(QWidget* parent, const QRect& geometry, const QPoint& buttonPos,
                             const QString& buttonImagePath, int itemHeight, int spacing,
                             bool fourFrameButton);

    // A fixed pop-up with its list and scroll bar areas (frame coordinates).
    void setListLayout(const QSize& popupSize, const QRect& listArea, const QRect& scrollBarArea,
                       const QString& upButtonPath, const QString& downButtonPath,
                       const QString& knobTopPath, const QString& knobBottomPath,
                       const QString& knobGripPath, const QString& knobFillPath,
                       bool frameScrollBar);

    void addItem(const QString& text, bool italic = false, const QVariant& data = {}) override;
    void openPopup() override;

    // The open frame, or null.
    ComboBoxListFrame* frame() const;

    QRect listRect;
    QRect scrollBarRect;
    QString upButtonImagePath;
    QString downButtonImagePath;
    QString knobTopImagePath;
    QString knobBottomImagePath;
    QString knobGripImagePath;
    QString knobFillImagePath;
    int rowPitch;
    bool frameScrollBar = true;
    QColor scrollBarBackgroundColor;
    QColor scrollBarFrameColor{92, 92, 92};
    bool customLayout = false;
    QRect defaultListRect;
};

}  // namespace xh::mixer
