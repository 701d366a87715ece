// The pop-up selector's header stands on its own: nothing else is included before it.
#include "popup_menu_box.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupSelectorHeader, SelectorWithoutEntriesOpensNoPopup) {
    xh::mixer::PopupMenuBoxController2 selector(nullptr, QRect(0, 0, 40, 10), 15, 1);
    selector.slotOpenPopup();
    EXPECT_EQ(selector.popup(), nullptr);
}

}  // namespace
