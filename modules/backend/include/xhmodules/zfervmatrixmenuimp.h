// A framework matrix menu shown as a QMenu: one checkable action per item, in order, with the
// item's text, check mark and enabled state. The menu runs to its end inside Popup and ends
// the framework's modal state through the owner's EndModal: with the chosen item as the new
// selection, or cancelled (selection unchanged) when dismissed. GUI thread only.
#pragma once

#include <memory>

#include "controls/zmatrixmenu.h"

namespace Kestrafin::Module {

class ZFervMatrixMenuImp : public ZMatrixMenuImp {
public:
    ZFervMatrixMenuImp() = default;
    ~ZFervMatrixMenuImp() override;

    // Opens at the placement's point, mapped from the event's widget to the screen. An event
    // without a Qt widget opens nothing and cancels. Always false.
    bool Popup(ZEvent* inEvent, const ZPoint& inMousePoint) override;
    // Popup ends on its own.
    bool ClosePopup(bool /*inCommit*/) override { return false; }

private:
    // Tells a pop-up in progress whether this object still exists when its menu returns.
    std::shared_ptr<char> mAlive = std::make_shared<char>(0);
};

}  // namespace Kestrafin::Module
