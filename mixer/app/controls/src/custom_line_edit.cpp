/*
 * Gives a QLineEdit a character filter, a way to abandon an edit, and its own edit menu, and opens
 * documents beside the program. The text saved on gaining focus is what Escape brings back. Escape
 * and Return both end the edit by passing the focus to the parent widget. The menu offers Paste
 * only if the validator would take the whole clipboard text.
 */
#include "custom_line_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QUrl>

#include "menu_style.h"
#include "overlays.h"

namespace xh::mixer {

namespace NS_XHUtilities {

// Built once and shared by all editors. Inside the class `+-.` is a range from plus to full stop,
// which is what lets the comma and the hyphen through.
const QRegularExpression& inputFilter() {
    // \s as Unicode white space, the way the old expression engine matched it.
    static const QRegularExpression filter(
        QStringLiteral("([A-Z]|[a-z]|[0-9]|[\\s]|[/!$%&*+-.,:;<=>?@^_'`]|[\\(]|[\\)]|[\\[]|[\\]]|"
                       "[\\x22]|[\\x23]|[\\x5C]|[\\x{221e}])*"),
        QRegularExpression::UseUnicodePropertiesOption);
    return filter;
}

CustomLineEdit::CustomLineEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(inputFilter(), this));
}

void CustomLineEdit::focusInEvent(QFocusEvent* e) {
    // Taken at every focus gain, so Escape goes back to the text at the latest one.
    textAtFocus_ = text();
    QLineEdit::focusInEvent(e);
}

void CustomLineEdit::keyReleaseEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Escape) {
        // The old text is back before abortEdit and the focus change, so a handler of either
        // signal reads the restored text.
        setText(textAtFocus_);
        emit abortEdit();
    }
    // Handing the focus back ends the edit, so editingFinished follows.
    if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    QLineEdit::keyReleaseEvent(e);
}

bool CustomLineEdit::clipboardAcceptable() const {
    const QString text = QGuiApplication::clipboard()->text();
    const QValidator* v = validator();
    if (auto* re = qobject_cast<const QRegularExpressionValidator*>(v)) {
        if (text.isEmpty()) return false;
        // The filter ends in `*` and so finds a match, if only an empty one, in any text. Anchored
        // at both ends it must cover the whole clipboard; the options go along so that \s keeps
        // its Unicode meaning.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(re->regularExpression().pattern()),
                                       re->regularExpression().patternOptions());
        return whole.match(text).hasMatch();
    }
    if (auto* dv = qobject_cast<const QDoubleValidator*>(v)) {
        QString copy = text;
        int pos = 0;
        // Judges the clipboard as a number on its own, not as it would read once inserted into the
        // present text.
        return dv->validate(copy, pos) == QValidator::Acceptable;
    }
    return true;
}

QMenu* CustomLineEdit::buildEditMenu() {
    QMenu* menu = createStandardContextMenu();
    menu->clear();
    menu->setFont(font());
    auto* style = new CMenuStyle;
    // setStyle does not take ownership, so the style is made a child of the menu and goes with it.
    style->setParent(menu);
    menu->setStyle(style);
    QAction* undoAction = menu->addAction(tr("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), this, &QLineEdit::undo);
    QAction* redoAction = menu->addAction(tr("&Redo"), QKeySequence(QStringLiteral("Ctrl+Y")), this, &QLineEdit::redo);
    QAction* cutAction = menu->addAction(tr("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")), this, &QLineEdit::cut);
    QAction* copyAction = menu->addAction(tr("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), this, &QLineEdit::copy);
    QAction* pasteAction = menu->addAction(tr("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), this, &QLineEdit::paste);
    menu->insertSeparator(cutAction);
    undoAction->setEnabled(isUndoAvailable());
    redoAction->setEnabled(isRedoAvailable());
    cutAction->setEnabled(hasSelectedText());
    copyAction->setEnabled(hasSelectedText());
    pasteAction->setEnabled(clipboardAcceptable());
    return menu;
}

void CustomLineEdit::contextMenuEvent(QContextMenuEvent* e) {
    // exec runs its own event loop, in which the editor may be deleted together with this menu,
    // its child. A null pointer afterwards means that no member may be touched.
    QPointer<QMenu> menu = buildEditMenu();
    setCursor(Qt::ArrowCursor);
    menu->exec(e->globalPos());
    if (menu) {
        setCursor(Qt::IBeamCursor);
        setFocus(Qt::OtherFocusReason);
        delete menu.data();
    }
}

}  // namespace NS_XHUtilities

bool openDocument(QWidget* parent, const QString& fileName, const QString&) {
    // The mixer's own program name never names a loaded library: the folder is the program's.
    Q_UNUSED(parent);
    const QString path =
        QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/') + fileName;
    // fromLocalFile keeps characters such as a number sign as part of the path. A missing file and
    // a refused opening both end in the warning.
    if (QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
    MyMessageBox::warning(nullptr, QCoreApplication::translate("xh::mixer", "Failed to load \"%1\" document.").arg(path),
                          QMessageBox::Ok);
    return false;
}

}  // namespace xh::mixer
