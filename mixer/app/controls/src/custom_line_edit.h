// The line editor under every editable text of the mixer, with its input filter and its own
// edit menu, and the opener of documents that lie beside the program. GUI thread only.
#pragma once

#include <QLineEdit>
#include <QRegularExpression>
#include <QString>

class QMenu;

namespace xh::mixer {

namespace NS_XHUtilities {

// Letters, digits, white space, / ! $ % & * + , - . : ; < = > ? @ ^ _ ' `, parentheses,
// square brackets, double quote, number sign, backslash and the infinity sign.
const QRegularExpression& inputFilter();

class CustomLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget* parent);
    const QString& textAtFocus() const { return textAtFocus_; }
    // The edit menu as the context menu shows it; the caller owns it.
    QMenu* buildEditMenu();

signals:
    void abortEdit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool clipboardAcceptable() const;

    QString textAtFocus_;
};

}  // namespace NS_XHUtilities

// Opens `fileName` from the folder of the running program with the desktop's handler; on
// failure warns with the document's path and returns false.
bool openDocument(QWidget* parent, const QString& fileName, const QString& moduleName);

}  // namespace xh::mixer
