// A scripted pop-up for matrix menus without a window system. Each pop-up takes the next
// answer of the script (an item index to choose, anything else dismisses; no answer left
// dismisses too), records what it showed, and ends through the owner's EndModal as the
// native pop-up does. A greyed item cannot be chosen. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "controls/zmatrixmenu.h"

class ZHeadlessMatrixMenuImp : public ZMatrixMenuImp {
public:
    struct Shown {
        ZPoint position;  // editor coordinates
        bool centred;     // placement 5 or 6
        std::vector<std::string> texts;
    };

    bool Popup(ZEvent* inEvent, const ZPoint& inMousePoint) override;
    bool ClosePopup(bool inCommit) override;

    std::deque<int32_t> answers;
    std::vector<Shown> shown;
    std::vector<bool> closes;  // the commit flag of every ClosePopup
};
