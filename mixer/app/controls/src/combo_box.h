// The mixer's drop-down selector: draws its current text beside a button from an image strip
// and opens a MenuBox pop-up of pre-computed rows. Bound, the row index is the device value;
// unbound it is a plain selector whose current text may be edited in place. GUI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include "abstract_controller.h"

namespace xh::mixer {

class MenuBox;

namespace NS_XHUtilities {
class CustomLineEdit;
}

// One row; rectangles in pop-up coordinates, null until the control lays the row out.
struct ComboItem {
    QString text;
    QRect rowRect;
    QRect numberRect;  // null: the row shows no number
    QRect textRect;
    bool italic = false;
    QVariant data;
};

class ComboBoxController : public AbstractController {
    Q_OBJECT
public:
    // Rows sized by the item height (below 1: by the font); the pop-up size is automatic.
    ComboBoxController(QWidget* parent, const QRect& geometry, const QPoint& buttonPos,
                       const QString& buttonImagePath, int itemHeight, int spacing,
                       bool fourFrameButton);
    // Picture rows: each row is one frame of the row picture (normal above highlighted).
    ComboBoxController(QWidget* parent, const QRect& geometry, const QPoint& buttonPos,
                       const QString& buttonImagePath, const QSize& popupSize,
                       const QPoint& itemOrigin, const QString& itemImagePath,
                       const QRect& numberRect, const QRect& itemTextRect, int spacing,
                       bool fourFrameButton);
    ~ComboBoxController() override;

    virtual void addItem(const QString& text, bool italic = false, const QVariant& data = {});
    virtual void startEditing();
    virtual void openPopup();
    // Called with the sized pop-up right before it is shown.
    virtual void placePopup(QWidget* popup);

    void setMargins(int horizontal, int vertical);
    // Null text / invalid data for an index that is not a row.
    QString itemText(int index) const;
    QVariant itemData(int index) const;
    // -1 or a row; writes the bound value only when `notify` is set.
    void setCurrentIndex(int index, bool notify);
    void setItemText(int index, const QString& text);
    void clear();
    void commitEditing();

    int currentIndex() const { return currentIndex_; }
    int count() const { return int(items_.size()); }
    const QList<ComboItem*>& items() const { return items_; }
    QWidget* popup() const { return popup_.data(); }
    NS_XHUtilities::CustomLineEdit* editor() const { return editor_; }
    bool isPressed() const { return pressed_; }
    const QString& displayText() const { return displayText_; }
    int widestText() const { return widestText_; }
    int marginH() const { return marginH_; }
    int marginV() const { return marginV_; }
    int itemHeight() const { return itemHeight_; }
    int spacing() const { return spacing_; }
    int buttonFrameHeight() const;
    bool autoPopupSize() const;

    // Set by the owner after construction.
    QWidget* popupParent;
    QPixmap popupBackground;
    QImage buttonImage;
    QImage* backgroundImage = nullptr;  // not owned; a second frame below is the enabled look
    QRect buttonRect;
    QRect textRect;
    QSize popupSize{-1, -1};
    QPoint popupOffset;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool editable = false;
    int maxLength = 0;  // below 1: no limit
    QColor backgroundColor;
    QColor textColor;
    QColor disabledTextColor;
    QColor itemBackgroundColor;
    QColor disabledBackgroundColor;
    QColor highlightBackgroundColor;
    QColor itemTextColor;
    QColor highlightTextColor;
    QColor popupBackgroundColor;
    QPoint itemOrigin;
    QString itemImagePath;
    QRect numberRect;
    QRect itemTextRect;
    int itemImageWidth = -1;
    int itemImageHalfHeight = -1;
    bool fourFrameButton;
    QPoint buttonPos;
    int firstNumber = 0;
    QColor pressedTextColor;
    bool autoWidth = true;
    int itemTextInsetH = 3;
    int itemTextInsetV = 1;
    int textInsetH = 3;
    int textInsetV = 1;

signals:
    void selected(int);
    void editTextChanged(QString);

public slots:
    void slotOpenPopup();
    void slotItemSelected(int index);
    void slotEditingFinished();
    void slotDestroyMenuBox();

protected:
    void paint(QPainter& painter) override;
    void paramChanged(ParamChangeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The pressed area: the button of an editable control, else the whole control.
    QRect hitRect() const;
    // Widens the widest text by this row's text when the pop-up follows it.
    void noteTextWidth(const QString& text);
    // Gives the pop-up's rows this control's row picture, alignment and colours.
    void giveRowLook(MenuBox* box) const;
    // A row's text rectangle: `rect` inside the text insets.
    QRect insetText(const QRect& rect) const {
        return rect.adjusted(itemTextInsetH, itemTextInsetV, -itemTextInsetH, -itemTextInsetV);
    }
    // Takes the item, placed, as the last row with its text, italics and data.
    void appendItem(ComboItem* item, const QString& text, bool italic, const QVariant& data);

    QList<ComboItem*> items_;
    QPointer<QWidget> popup_;
    int spacing_;
    int itemHeight_;
    int widestText_ = 0;
    int marginH_ = 1;
    int marginV_ = 1;

private:
    void deriveRects();

    NS_XHUtilities::CustomLineEdit* editor_ = nullptr;
    bool pressed_ = false;
    QString displayText_;
    int currentIndex_ = -1;
};

// The rows of the drawn selectors' pop-up lists: light text on a dark row, so an enabled row
// never looks like a disabled one (grey on grey).
inline const QColor kSelectorItemBackground(58, 58, 58);
inline const QColor kSelectorItemText(224, 224, 224);

// The mixer's selector look: its seven colours and text aligned left, vertically centred.
void applySelectorLook(ComboBoxController* selector);

}  // namespace xh::mixer
