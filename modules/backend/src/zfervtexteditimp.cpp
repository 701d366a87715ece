/*
 * Runs a text edit through one QLineEdit that is built once and then shown and hidden. mText holds
 * the kept text: Open copies it into the field, and Close copies it back only on commit after a
 * user's change. The field's signals and the Escape key do not close it themselves but report to
 * the owner through EndModal.
 */
#include "xhmodules/zfervtexteditimp.h"

#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "xhmodules/zferveventimp.h"

namespace Kestrafin::Module {

namespace {

constexpr int32_t kMaxText = kZTextEditTextSize - 1;  // 255 bytes
constexpr const char* kFieldFontFamily = "Arial";
constexpr int kFieldFontPixels = 11;
// The field reaches this far beyond the control on the left and on the right.
constexpr int kFieldMargin = 2;

// The limit leaves out the terminator, so the target needs limit + 1 bytes. A null text gives an
// empty one.
void CopyText(char* out, const char* text, size_t limit) {
    const size_t n = text ? strnlen(text, limit) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

ZFervTextEditImp::~ZFervTextEditImp() {
    // The pointer clears itself when the parent widget has already deleted the field.
    if (!mLineEdit) return;
    // The field may be the sender of the signal whose slot is deleting this object.
    mLineEdit->disconnect(this);
    mLineEdit->hide();
    mLineEdit->deleteLater();
}

QLineEdit* ZFervTextEditImp::lineEdit() const {
    return mLineEdit;
}

void ZFervTextEditImp::GetRect(ZRect& outRect) {
    if (!mLineEdit) {
        outRect = {};
        return;
    }
    const QRect g = mLineEdit->geometry();
    // Left plus width is the exclusive edge, while QRect::right() would be one less. A control
    // from x 10 to 50 is opened with the corners 8 and 52, and is reported here as 8 to 53.
    outRect = {g.left(), g.top(), ZClampToInt(int64_t(g.left()) + g.width()),
               ZClampToInt(int64_t(g.top()) + g.height())};
}

// Changes the kept text only; a field already open shows it at the next Open.
void ZFervTextEditImp::SetText(const char* inText) {
    CopyText(mText, inText, kMaxText);
}

void ZFervTextEditImp::GetText(char* outBuffer, int32_t inLength) {
    if (!outBuffer || inLength < 0) return;
    CopyText(outBuffer, mText, size_t(inLength));
}

void ZFervTextEditImp::Build(QWidget* inParent) {
    // The parent widget owns the field and may delete it before this object goes.
    mLineEdit = new QLineEdit(inParent);
    connect(mLineEdit, &QLineEdit::returnPressed, this, &ZFervTextEditImp::acceptEnterKey);
    connect(mLineEdit, &QLineEdit::editingFinished, this, &ZFervTextEditImp::acceptFocusOut);
    mLineEdit->setFrame(false);
    // Tab does not stop at the field; Open gives it the focus explicitly.
    mLineEdit->setFocusPolicy(Qt::ClickFocus);
    mLineEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont font = mLineEdit->font();
    font.setFamily(QString::fromLatin1(kFieldFontFamily));
    font.setPixelSize(kFieldFontPixels);
    mLineEdit->setFont(font);
    QPalette palette = mLineEdit->palette();
    // All three groups are set so that the colours stay the same when the window is inactive or
    // the field disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, mLineEdit->foregroundRole(), QColor(0, 0, 0, 255));
        palette.setColor(group, mLineEdit->backgroundRole(), QColor(255, 255, 255, 255));
    }
    mLineEdit->setPalette(palette);
}

bool ZFervTextEditImp::Open(ZEvent* inEvent, const ZPoint&, int32_t, int32_t, uint32_t) {
    const ZFervEventImp* eventImp = FervEventImpOf(inEvent);
    QWidget* host = eventImp ? eventImp->hostWidget() : nullptr;
    if (!mOwner || !host) return false;
    if (!mLineEdit) Build(host);

    // The control's rect in editor (widget) pixels, widened on both sides.
    const ZRect r = mOwner->GetRect();
    const ZPoint origin = mOwner->GetOrigin();
    const int64_t left = int64_t(r.left) + origin.x, right = int64_t(r.right) + origin.x;
    const int64_t top = int64_t(r.top) + origin.y, bottom = int64_t(r.bottom) + origin.y;
    mLineEdit->setGeometry(QRect(QPoint(ZClampToInt(left - kFieldMargin), ZClampToInt(top)),
                                 QPoint(ZClampToInt(right + kFieldMargin), ZClampToInt(bottom))));

    // setText also clears the modified flag, so in Close the flag stands for the user's typing
    // alone.
    mLineEdit->setText(QString::fromLatin1(mText));
    mLineEdit->selectAll();
    mLineEdit->show();
    mLineEdit->setCursor(Qt::IBeamCursor);
    mLineEdit->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ZFervTextEditImp::Close(bool inCommit) {
    if (!IsOpen()) return false;
    bool changed = false;
    if (inCommit && mLineEdit->isModified()) {
        // Characters outside Latin-1 do not survive this conversion.
        const QByteArray text = mLineEdit->text().toLatin1();
        CopyText(mText, text.constData(), size_t(std::min<qsizetype>(text.size(), kMaxText)));
        changed = true;
    }
    // Hiding takes the focus and can raise editingFinished at once; the flag makes Accept ignore
    // it, or the edit would end a second time.
    mClosing = true;
    mLineEdit->unsetCursor();
    mLineEdit->hide();
    mClosing = false;
    return changed;
}

bool ZFervTextEditImp::IsOpen() {
    // isHidden and not isVisible: a field inside a hidden window is not visible, yet its edit is
    // still open.
    return mLineEdit && !mLineEdit->isHidden();
}

bool ZFervTextEditImp::OnKeyDown(ZEvent*, char, int32_t, int32_t inKeyCode, uint32_t) {
    if (inKeyCode != kZKeyEscape || !mLineEdit) return false;
    // With the flag cleared, even a Close with commit leaves the kept text alone.
    mLineEdit->setModified(false);
    if (mOwner) mOwner->EndModal(false);
    return true;
}

// Qt emits returnPressed before editingFinished, so one press of Return arrives at Accept by both
// slots.
void ZFervTextEditImp::acceptEnterKey() {
    Accept();
}

void ZFervTextEditImp::acceptFocusOut() {
    Accept();
}

void ZFervTextEditImp::Accept() {
    // Return is followed by editingFinished, and hiding the field takes its focus: only the
    // first of them ends the edit.
    if (mClosing || !IsOpen() || !mOwner) return;
    mOwner->EndModal(true);
}

}  // namespace Kestrafin::Module
