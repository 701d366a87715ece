// The edit field of a framework text edit: a frameless QLineEdit over the control, made on the
// first opening as a child of the event's widget and hidden between edits. Return and leaving
// the field (editingFinished) end the edit as accepted; Escape, which the field passes on to
// the editor widget and the editor back to here as framework key 6, ends it as cancelled
// even when the user had typed. Texts are 8-bit (Latin-1), at most 255 bytes.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include <QObject>
#include <QPointer>

#include "controls/ztextedit.h"

class QLineEdit;

namespace Kestrafin::Module {

class ZFervTextEditImp : public QObject, public ZTextEditImp {
    Q_OBJECT

public:
    ZFervTextEditImp() = default;
    ~ZFervTextEditImp() override;

    // The field's geometry in widget pixels, right and bottom exclusive; zeros before the
    // first opening.
    void GetRect(ZRect& outRect) override;
    // At most 255 bytes are kept.
    void SetText(const char* inText) override;
    // At most inLength bytes, then a terminating 0 (the caller gives inLength + 1 bytes).
    void GetText(char* outBuffer, int32_t inLength) override;
    // Shows the field with the text, all selected, and gives it the keyboard focus; false
    // without an owner or without a Qt widget in the event.
    bool Open(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
              uint32_t inTime) override;
    // Hides the field. With commit and a text the user changed, that text is kept and the
    // answer is true; otherwise the kept text stays as it was.
    bool Close(bool inCommit) override;
    bool IsOpen() override;
    // Escape (framework key 6) cancels the edit; other keys reach the field directly.
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;

    QLineEdit* lineEdit() const;

public slots:
    void acceptEnterKey();
    void acceptFocusOut();

private:
    void Build(QWidget* inParent);
    void Accept();

    QPointer<QLineEdit> mLineEdit;
    char mText[kZTextEditTextSize] = {};
    // Set while Close hides the field: the focus it loses then ends nothing.
    bool mClosing = false;
};

}  // namespace Kestrafin::Module
