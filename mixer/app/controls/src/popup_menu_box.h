// A pull-down selector: shows the current item's text and opens a MenuBox pop-up below
// itself; the chosen index is written to the bound address. GUI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>

#include "abstract_controller.h"
#include "menu_box.h"

namespace xh::mixer {

class PopupMenuBoxController2 : public AbstractController {
    Q_OBJECT
public:
    struct Item {
        QString text;
        int style = 0;  // 1: italics
        QVariant data;
        QRect rect;     // in the pop-up
    };

    // An item height of 0 or less takes the font height + 2 and no gap.
    PopupMenuBoxController2(QWidget* parent, const QRect& geometry, int itemHeight, int itemGap);
    ~PopupMenuBoxController2() override;

    void addItem(const QString& text, int style = 0, const QVariant& data = {});
    void clearItems();
    void setCurrentIndex(int index, bool write);
    int currentIndex() const { return current_; }
    const QList<Item>& items() const { return items_; }
    void setOpenWithSingleItem(bool on) { openWithSingleItem_ = on; }
    MenuBox* popup() const { return popup_.data(); }
    const QString& displayText() const { return text_; }

    // Set by the owner after construction.
    int topMargin = 1;
    bool widthFollowsText = true;
    QSize popupSize;  // invalid: computed
    QPoint popupOffset;
    QColor backgroundColor;
    QColor disabledBackgroundColor;
    QColor textColor;
    QColor disabledTextColor;
    QColor popupWindowColor;
    QColor popupTextColor;
    QColor popupItemColor;
    QImage backgroundImage;  // row 0 disabled look, row 1 enabled look
    QImage popupImage;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;

signals:
    void selected(int);

public slots:
    void slotOpenPopup();
    void slotItemSelected(int index);
    void slotDestroyMenuBox();

protected:
    void paint(QPainter& painter) override;
    void paramChanged(ParamChangeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void openPopup();

    QList<Item> items_;
    int current_ = -1;
    int itemHeight_;
    int itemGap_;
    int longestText_ = 0;
    bool openWithSingleItem_ = true;
    bool pressed_ = false;
    QString text_;
    QPointer<MenuBox> popup_;
};

}  // namespace xh::mixer
