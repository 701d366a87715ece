#include "xhmodules/zfervmatrixmenuimp.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "xhmodules/zferveventimp.h"

namespace Kestrafin::Module {

ZFervMatrixMenuImp::~ZFervMatrixMenuImp() = default;

bool ZFervMatrixMenuImp::Popup(ZEvent* inEvent, const ZPoint& inMousePoint) {
    if (!mMatrixMenu) return false;
    const ZFervEventImp* eventImp = FervEventImpOf(inEvent);
    const QPointer<QWidget> host = eventImp ? eventImp->hostWidget() : nullptr;
    if (!host) {
        mMatrixMenu->EndModal(false);
        return false;
    }

    // Owned here; the pointer learns if the widget takes the menu with it meanwhile.
    QPointer<QMenu> menu = new QMenu(host);
    for (const ZMatrixMenuItem& item : mItems) {
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setCheckable(true);
        action->setChecked(item.checked != 0);
        action->setEnabled(item.enabled != 0);
    }
    const ZPoint at = GetPopupPosition(inMousePoint);
    const std::weak_ptr<char> alive = mAlive;
    QAction* chosen = menu->exec(host->mapToGlobal(QPoint(at.x, at.y)));

    // The pop-up runs an event loop: this object, its widget or the menu may have gone.
    const int32_t index = (menu && chosen) ? int32_t(menu->actions().indexOf(chosen)) : -1;
    delete menu;
    if (alive.expired()) return false;
    // The owner hears last: a listener of the chosen value may take the editor, and with it
    // this object, away.
    if (host) {
        host->hide();
        host->show();
    }
    if (chosen) {
        mSelectedIndex = index;
        mMatrixMenu->EndModal(true);
    } else {
        mMatrixMenu->EndModal(false);
    }
    return false;
}

}  // namespace Kestrafin::Module
