// A MenuBox kept open as an ordinary child list of a dialog: a click selects and reports a
// row, keys move the highlight, a double click renames a row in place. GUI thread only.
#pragma once

#include <QColor>

#include "menu_box.h"

namespace xh::mixer {

namespace NS_XHUtilities {
class CustomLineEdit;
}

class ListBox : public MenuBox {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);
    ~ListBox() override;

    virtual void startEditing(int row);
    virtual void selectItem(int row);
    virtual void commitEditing();
    void setItemText(int row, const QString& text);

    NS_XHUtilities::CustomLineEdit* editor() const { return editor_; }

    // Set by the owner after construction.
    bool editable = false;
    int maxLength = 16;  // below 1: no limit
    QColor editorBackgroundColor;
    QColor editorTextColor;

public slots:
    void slotEditingFinished();

protected:
    void drawItems(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    NS_XHUtilities::CustomLineEdit* editor_ = nullptr;
};

}  // namespace xh::mixer
