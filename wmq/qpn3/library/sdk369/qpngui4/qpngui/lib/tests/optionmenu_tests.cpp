/*
 * Tests the option menu from its single items to the value a choice leaves behind, then the
 * planning functions for native menus, edit fields and key codes. The popup tests first give the
 * window a prepared PlatformOptionMenuResult, then trigger the popup by a click, a key or a direct
 * call, and read back the value, the last result and the recorded events. The plan tests need no
 * window: they call a function and compare the structure it returns. Listener and observer keep
 * strings in arrival order, so comparing a whole vector also fixes the order of the calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/cmenuitem.h"
#include "qpngui/lib/controls/coptionmenu.h"
#include "qpngui/lib/kitmessages.h"
#include "qpngui/lib/platform/nativemenuplan.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// Turns each callback into one string, so a complete edit reads "begin", "value 4", "end". Tests
// clear events between steps when they want just the newest edit.
struct MenuListener : IControlListener {
  void valueChanged(CControl* c) override { events.push_back("value " + num(c->getValue())); }
  void controlBeginEdit(CControl*) override { events.push_back("begin"); }
  void controlEndEdit(CControl*) override { events.push_back("end"); }
  std::vector<std::string> events;
};

// Records what it is told: "<message> <sender title or menu>".
struct Observer : CBaseObject {
  // The item test comes first and the menu test second; a sender that is neither leaves the name
  // empty, and the entry then ends in a blank.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
    std::string who;
    if (auto* item = dynamic_cast<CMenuItem*>(sender))
      who = item->getTitle().getString();
    else if (dynamic_cast<COptionMenu*>(sender))
      who = "menu";
    log.push_back(std::string(message) + " " + who);
    return kMessageNotified;
  }
  std::vector<std::string> log;
};

// Builds a detached menu with tag 7 and no listener. owned takes over the reference made by new,
// and each title goes through addEntry, so "-" becomes a separator here too.
SharedPointer<COptionMenu> menuOf(std::initializer_list<const char*> titles) {
  auto menu = owned(new COptionMenu(CRect(0, 0, 100, 20), nullptr, 7));
  for (const char* t : titles)
    menu->addEntry(t);
  return menu;
}

TEST(MenuItem, KeysFlagsAndCommandNames) {
  CMenuItem item("Open", "A", 0x20);
  EXPECT_EQ(item.getTag(), -1);
  // Text key and virtual key exclude each other: setting F1 empties the "A" given above, and
  // setting "B" afterwards puts the virtual key back to 0.
  item.setVirtualKey(VKEY_F1, 0x10);
  EXPECT_TRUE(item.getKeycode().empty());
  EXPECT_EQ(item.getVirtualKeyCode(), VKEY_F1);
  EXPECT_EQ(item.getKeyModifiers(), 0x10);
  item.setKey("B");
  EXPECT_EQ(item.getVirtualKeyCode(), 0);

  item.setChecked(true);
  item.setEnabled(false);
  EXPECT_EQ(item.getFlags(), CMenuItem::kItemChecked | CMenuItem::kItemDisabled);
  // Enabling clears the disabled bit alone; the checked bit set before it survives.
  item.setEnabled(true);
  EXPECT_EQ(item.getFlags(), CMenuItem::kItemChecked);

  // A copy of an item with a virtual key keeps the key, not a text.
  item.setVirtualKey(VKEY_F2, 0);
  CMenuItem copy(item);
  EXPECT_EQ(copy.getVirtualKeyCode(), VKEY_F2);
  EXPECT_TRUE(copy.getKeycode().empty());

  CCommandMenuItem command("Cut", nullptr, "Edit", "Cut");
  EXPECT_TRUE(command.hasCommandName("Cut"));
  // Command names are compared with regard to case, so "cut" does not match "Cut".
  EXPECT_FALSE(command.hasCommandName("cut"));
  EXPECT_TRUE(command.hasCommandCategory("Edit"));
  EXPECT_FALSE(command.hasCommandCategory(""));
}

TEST(OptionMenu, EntriesCurrentIndexAndRange) {
  auto menu = menuOf({"A", "-", "B", "--"});
  EXPECT_EQ(menu->getNbEntries(), 4);
  EXPECT_TRUE(menu->getEntry(1)->isSeparator());
  EXPECT_FALSE(menu->getEntry(3)->isSeparator());  // only a lone "-" is a separator
  EXPECT_EQ(menu->getEntry(4), nullptr);
  EXPECT_EQ(menu->getEntry(-1), nullptr);
  // The cast picks the overload that takes an item. A null item is refused with a null return, and
  // the count stays at 4.
  EXPECT_EQ(menu->addEntry(static_cast<CMenuItem*>(nullptr)), nullptr);
  EXPECT_EQ(menu->getNbEntries(), 4);
  // The range follows from the entries: four of them give 0 to 3. The setMin and setMax calls
  // below leave it as it is.
  EXPECT_EQ(menu->getMax(), 3.f);
  menu->setMin(2);
  menu->setMax(1);
  EXPECT_EQ(menu->getMin(), 0.f);
  EXPECT_EQ(menu->getMax(), 3.f);

  // A, separator, B with B current: 2 counting separators, 1 without.
  menu->setValue(2.f);
  EXPECT_EQ(menu->getCurrentIndex(true), 2);
  EXPECT_EQ(menu->getCurrentIndex(false), 1);
  EXPECT_EQ(menu->getCurrent()->getTitle(), "B");
  // Out of range and separators are refused; the real-entry index steps over separators.
  menu->setValue(4.f);
  EXPECT_EQ(menu->getCurrentIndex(true), 2);
  // With separators counted, index 1 is the "-" itself, which cannot become current.
  EXPECT_FALSE(menu->setCurrent(1, true));
  EXPECT_TRUE(menu->setCurrent(2, false));  // third real entry: "--" at list index 3
  EXPECT_EQ(menu->getCurrentIndex(true), 3);
  // The real entries are "A", "B" and "--", with indices 0 to 2, so 3 is one past the end.
  EXPECT_FALSE(menu->setCurrent(3, false));
  // Insertion before an index, removal closes the gap.
  menu->addEntry(new CMenuItem("first", 1), 0);
  EXPECT_EQ(menu->getEntry(0)->getTitle(), "first");
  EXPECT_TRUE(menu->removeEntry(0));
  // With "first" removed there are four entries again, so 4 is already out of range.
  EXPECT_FALSE(menu->removeEntry(4));
  menu->setPrefixNumbers(3);
  // A setting of 5 is ignored and the earlier 3 stays in force.
  menu->setPrefixNumbers(5);
  EXPECT_EQ(menu->getPrefixNumbers(), 3);
}

TEST(OptionMenu, RealEntryIndexCountsSeparatorsUpToTheCurrentOne) {
  auto menu = menuOf({"A", "-", "B", "-"});
  // No current entry: every separator counts, -1 - 2 = -3.
  EXPECT_EQ(menu->getCurrentIndex(false), -3);
  // setValue may land on a separator: it counts itself, 1 - 1 = 0.
  menu->setValue(1.f);
  EXPECT_EQ(menu->getCurrentIndex(false), 0);
  // The separator after the current entry does not count: 2 - 1 = 1.
  menu->setValue(2.f);
  EXPECT_EQ(menu->getCurrentIndex(false), 1);
}

TEST(OptionMenu, CopiesShareEntries) {
  auto menu = menuOf({"A", "B"});
  menu->setValue(1.f);
  // The copy holds the same item objects, not duplicates, so a title changed through the original
  // shows in both. The choice is not shared: the original stands at 1, while the copy starts at -1
  // with no last result.
  auto copy = owned(static_cast<COptionMenu*>(menu->newCopy()));
  menu->getEntry(0)->setTitle("changed");
  EXPECT_EQ(copy->getEntry(0)->getTitle(), "changed");
  EXPECT_EQ(copy->getCurrentIndex(true), -1);
  EXPECT_EQ(copy->getLastResult(), -1);
}

TEST(OptionMenu, MultipleCheckTogglesAndHandsNoArrowKeys) {
  auto menu = owned(new COptionMenu(CRect(0, 0, 100, 20), nullptr, 1, nullptr, nullptr, kStyleMultipleCheck));
  menu->addEntry("A");
  menu->addEntry("B");
  menu->setValue(1.f);
  // In this style setValue flips the mark of the entry it names, so the same call twice sets the
  // mark and then takes it away.
  EXPECT_TRUE(menu->isCheckEntry(1));
  menu->setValue(1.f);
  EXPECT_FALSE(menu->isCheckEntry(1));
  KeyCode down{0, VKEY_DOWN, 0};
  // The return value -1 means the key was not used; the single-choice menu in the next test
  // answers the same key with 1.
  EXPECT_EQ(menu->onKeyDown(down), -1);
  EXPECT_TRUE(menu->checkEntryAlone(0));
  EXPECT_TRUE(menu->isCheckEntry(0));
  EXPECT_FALSE(menu->isCheckEntry(1));
}

TEST(OptionMenu, ArrowKeysSkipEntriesThatCannotBeChosen) {
  MenuListener listener;
  auto sub = menuOf({"x"});
  // With the two entries added below, the indices are 0 title, 1 "A", 2 separator, 3 disabled, 4
  // "B", 5 submenu and 6 "C". Starting at 1, the down key can therefore stop only at 4 and then at
  // 6.
  auto menu = menuOf({"Title", "A", "-", "Disabled", "B"});
  menu->addEntry(sub, "Sub");
  menu->addEntry("C");
  menu->setListener(&listener);
  menu->getEntry(0)->setIsTitle(true);
  menu->getEntry(3)->setEnabled(false);
  menu->setValue(1.f);

  KeyCode up{0, VKEY_UP, 0};
  KeyCode down{0, VKEY_DOWN, 0};
  EXPECT_EQ(menu->onKeyDown(up), 1);  // only a title above: nothing changes
  EXPECT_EQ(menu->getValue(), 1.f);
  // A key that finds no entry to move to is still consumed, but it opens no edit, so the listener
  // hears neither begin nor end.
  EXPECT_TRUE(listener.events.empty());

  EXPECT_EQ(menu->onKeyDown(down), 1);  // over the separator and the disabled entry
  EXPECT_EQ(menu->getValue(), 4.f);
  EXPECT_EQ(menu->getLastResult(), 4);
  // One arrow step is a complete edit of its own, with the value reported between begin and end.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "value 4", "end"}));
  EXPECT_EQ(menu->onKeyDown(down), 1);  // over the submenu entry
  EXPECT_EQ(menu->getValue(), 6.f);
  EXPECT_EQ(menu->onKeyDown(down), 1);  // the end: nothing changes
  EXPECT_EQ(menu->getValue(), 6.f);

  KeyCode letter{'a', 0, 0};
  KeyCode shifted{0, VKEY_UP, MODIFIER_SHIFT};
  // A plain letter and an arrow with a modifier are both left to others, although the bare up key
  // is taken.
  EXPECT_EQ(menu->onKeyDown(letter), -1);
  EXPECT_EQ(menu->onKeyDown(shifted), -1);
}

// Puts one menu with a listener into the frame of the base fixture, ready for events. The base
// SetUp has to run first because the frame is used right after it. The menu is kept as a plain
// pointer: the frame takes over the reference made by new, so the tests never forget it.
class OptionMenuPopupTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    frame->platformOnActivate(true);
    menu = new COptionMenu(CRect(10, 10, 110, 30), &listener, 3);
    frame->addView(menu);
  }
  MenuListener listener;
  COptionMenu* menu{nullptr};
};

TEST_F(OptionMenuPopupTest, AClickPopsUpAfterTheEventAndTakesTheChoice) {
  menu->addEntry("A");
  menu->addEntry("B");
  Observer dependent;
  menu->addDependency(&dependent);
  // The window will answer the next popup with this pair, as if the user had picked entry 1 of the
  // menu.
  window->setOptionMenuResult({menu, 1});
  EXPECT_EQ(down(20, 20, CButtonState::kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(menu->getValue(), 1.f);
  EXPECT_EQ(menu->getLastResult(), 1);
  // Starts at -1 so that the 1 checked below must have been written by getLastItemMenu.
  int32_t index = -1;
  EXPECT_EQ(menu->getLastItemMenu(index), menu);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "value 1", "end"}));
  EXPECT_FALSE(menu->isInPopup());
  // Stops the test here if nothing was logged, since front() on an empty vector is undefined.
  ASSERT_FALSE(dependent.log.empty());
  EXPECT_EQ(dependent.log.front(), "kMsgBeforePopup menu");
  // The observer is a local while the menu lives on in the frame, so it has to be taken off before
  // the test body ends.
  menu->removeDependency(&dependent);

  // A middle click is not for the menu; a popup closed without a choice changes nothing.
  listener.events.clear();
  EXPECT_EQ(down(20, 20, CButtonState::kMButton), kMouseEventNotHandled);
  window->setOptionMenuResult({nullptr, 0});
  KeyCode ret{0, VKEY_RETURN, 0};
  // The key goes to the frame, which needs a focus view to pass it on to; without this line the
  // menu would not see it.
  frame->setFocusView(menu);
  EXPECT_TRUE(frame->platformOnKeyDown(ret));
  // Closing without a choice resets the last result, the last menu and the index, but the value
  // keeps the earlier 1. The listener then sees begin and end with no value in between.
  EXPECT_EQ(menu->getLastResult(), -1);
  EXPECT_EQ(menu->getLastItemMenu(index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(menu->getValue(), 1.f);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(OptionMenuPopupTest, ASelectionFunctionMayRebuildTheMenu) {
  // The chosen item and its function outlive the call that drops the menu's entries.
  Observer target;
  auto* command = new CCommandMenuItem("recent", &target, "cat", "name");
  // Runs while the choice is still being handled and empties the menu that holds this very
  // command, so the caller must keep its own reference to the item until the function returns.
  command->setSelectedFunction([this](CCommandMenuItem*) {
    menu->removeAllEntry();
    menu->addEntry("rebuilt");
  });
  menu->addEntry(command);
  window->setOptionMenuResult({menu, 0});
  down(20, 20);
  EXPECT_EQ(menu->getNbEntries(), 1);
  EXPECT_EQ(menu->getEntry(0)->getTitle(), "rebuilt");
  // Both messages arrive with the title intact, validation before selection, even though the
  // function removed the entry.
  EXPECT_EQ(target.log, (std::vector<std::string>{"kMsgMenuItemValidate recent", "kMsgMenuItemSelected recent"}));
}

TEST_F(OptionMenuPopupTest, ASubmenuChoiceSetsItsValueAndRunsTheCommand) {
  Observer target;
  std::vector<std::string> calls;
  auto* sub = new COptionMenu();
  sub->addEntry("s0");
  sub->addEntry("s1");
  auto* command = new CCommandMenuItem("s2", &target, "cat", "name");
  // Captures by reference are fine because calls and target are locals that outlive the click
  // below.
  command->setValidateFunction([&](CCommandMenuItem*) { calls.push_back("validate"); });
  command->setSelectedFunction([&](CCommandMenuItem*) { calls.push_back("selected"); });
  sub->addEntry(command);
  menu->addEntry("A");
  menu->addEntry(sub, "Sub");
  // A submenu that holds its ancestor is walked once.
  sub->addEntry(menu, "loop");
  // The entry added to the menu holds its own reference, so the one from new can be given up and
  // the pointer stays usable below.
  sub->forget();

  window->setOptionMenuResult({sub, 2});
  down(20, 20);
  // The chosen index 2 goes into the submenu. The listener belongs to the outer menu, which also
  // goes through a whole edit but reports 0, not 2.
  EXPECT_EQ(sub->getValue(), 2.f);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "value 0", "end"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"validate", "selected"}));
  EXPECT_EQ(target.log, (std::vector<std::string>{"kMsgMenuItemValidate s2", "kMsgMenuItemSelected s2"}));

  // The last menu stays valid while the menu holds it, even once its entry is gone.
  EXPECT_TRUE(menu->removeEntry(1));
  int32_t index = -1;
  COptionMenu* last = menu->getLastItemMenu(index);
  // The checks below dereference the pointer, so a null ends the test here.
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(last->getEntry(2)->getTitle(), "s2");
  last->removeAllEntry();  // breaks the loop back to the menu
}

TEST_F(OptionMenuPopupTest, PopupAtAFramePointDetachesAgainAndRestoresTheFocus) {
  // Holds the focus before each popup and must have it back afterwards, whether or not an entry
  // was chosen.
  auto* focused = addView(frame, "focused", CRect(200, 0, 250, 50));
  focused->setWantsFocus(true);
  frame->setFocusView(focused);

  // An attached menu cannot pop up at a point.
  menu->addEntry("A");
  EXPECT_FALSE(menu->popup(frame, CPoint(5, 5)));

  auto free = menuOf({"A", "B"});
  // The first pass closes the popup without a choice, the second picks entry 1. popup returns true
  // just for the second, and both must leave the frame as they found it.
  for (PlatformOptionMenuResult result : {PlatformOptionMenuResult{nullptr, 0}, PlatformOptionMenuResult{free, 1}}) {
    window->setOptionMenuResult(result);
    // Taken before the popup so that attaching and detaching have to balance; a reference kept by
    // either step would show as a difference below.
    const int32_t references = free->getNbReference();
    EXPECT_EQ(free->popup(frame, CPoint(40, 50)), result.menu != nullptr);
    EXPECT_FALSE(free->isAttached());
    EXPECT_FALSE(frame->isChild(free));
    // The menu is placed as an empty rectangle at the point, so (40, 50) gives left 40, top 50,
    // right 40, bottom 50.
    EXPECT_EQ(free->getViewSize(), CRect(40, 50, 40, 50));
    EXPECT_EQ(frame->getFocusView(), focused);
    EXPECT_EQ(free->getNbReference(), references);
  }
  EXPECT_EQ(free->getValue(), 1.f);
  // Without a frame there is nothing to pop up in, and the call is refused.
  EXPECT_FALSE(free->popup(nullptr, CPoint()));
}

// ---- the native menu plan ----

TEST(NativeMenuPlan, ColumnBreaksAndPrefixes) {
  auto menu = owned(new COptionMenu());
  for (int i = 0; i < 25; ++i)
    menu->addEntry("item");
  menu->setNbItemsPerColumn(10);
  NativeMenuPlan plan = planNativeMenu(menu);
  std::vector<int> breaks;
  for (std::size_t i = 0; i < plan.menus[0].items.size(); ++i)
    if (plan.menus[0].items[i].columnBreak)
      breaks.push_back(static_cast<int>(i));
  // With 25 entries and 10 per column the breaks fall before 10 and 20. Index 0 starts the first
  // column and needs none.
  EXPECT_EQ(breaks, (std::vector<int>{10, 20}));
  // The arguments are the number of entries, the entries per column and the index. 150 is a
  // multiple of 10 and 159 entries are still below the limit, so a break is due.
  EXPECT_TRUE(menuColumnBreakBefore(159, 10, 150));
  EXPECT_FALSE(menuColumnBreakBefore(160, 10, 150));  // 160 entries: no breaks at all
  // No column size means no breaks, and the first entry never gets one.
  EXPECT_FALSE(menuColumnBreakBefore(25, 0, 10));
  EXPECT_FALSE(menuColumnBreakBefore(25, 10, 0));

  // Setting 2 prints "%1d", 3 "%02d" and 4 "%03d": the fifth title gets "5 ", "05 " and
  // "005 " (setting 3 pads to two digits, not three).
  EXPECT_EQ(prefixedMenuTitle(2, 4, "Five"), "5 Five");
  EXPECT_EQ(prefixedMenuTitle(3, 4, "Five"), "05 Five");
  EXPECT_EQ(prefixedMenuTitle(4, 4, "Five"), "005 Five");
  // Index 99 is the hundredth title. Padding sets a least width only, so three digits are printed
  // in full under the two-digit setting.
  EXPECT_EQ(prefixedMenuTitle(3, 99, "x"), "100 x");
  EXPECT_EQ(prefixedMenuTitle(0, 4, "Five"), "Five");
  menu->setPrefixNumbers(4);
  // The plan applies the same prefixes: index 4 under setting 4 becomes "005 ".
  EXPECT_EQ(planNativeMenu(menu).menus[0].items[4].title, "005 item");
}

TEST(NativeMenuPlan, CommandIdsLeadBackToMenuAndIndex) {
  auto sub = menuOf({"s0", "s1", "s2", "s3"});
  auto menu = menuOf({"A"});
  menu->addEntry(sub, "Sub");
  menu->addEntry("C");
  NativeMenuPlan plan = planNativeMenu(menu);
  // The next line reads the second menu, so a wrong count must end the test before that.
  ASSERT_EQ(plan.menus.size(), 2u);
  EXPECT_EQ(plan.menus[1].firstId, 3);  // after the three ids of the main menu
  EXPECT_EQ(plan.menus[0].items[1].kind, NativeMenuItemPlan::Kind::submenu);
  // An id is the firstId of its menu plus the index. The submenu entry uses up id 1, which leaves
  // 2 for "C".
  EXPECT_EQ(plan.menus[0].items[2].commandId, 2);
  struct Case {
    int32_t id;
    COptionMenu* menu;
    int32_t index;
  };
  // The submenu owns ids 3 to 6, so 5 leads to 5 - 3 = 2 and 6 to its last entry. 7 is one past
  // the end and -1 lies before the start; both give a null menu with index 0.
  for (const Case& c : {Case{5, sub.get(), 2}, Case{1, menu.get(), 1}, Case{6, sub.get(), 3}, Case{7, nullptr, 0},
                        Case{-1, nullptr, 0}}) {
    const PlatformOptionMenuResult r = plan.resultForCommand(c.id);
    EXPECT_EQ(r.menu, c.menu) << c.id;
    EXPECT_EQ(r.index, c.index) << c.id;
  }

  // A submenu holding its ancestor cannot be built and is left out.
  sub->addEntry(menu, "loop");
  plan = planNativeMenu(menu);
  ASSERT_EQ(plan.menus.size(), 2u);
  // The submenu now has five entries but its plan has four, because the one leading back to the
  // main menu is dropped.
  EXPECT_EQ(plan.menus[1].items.size(), 4u);
  // The two menus hold each other through their entries; removing this one lets both be released.
  sub->removeEntry(4);
}

TEST(NativeMenuPlan, ItemFlagsAndCheckStyles) {
  for (int32_t style : {kStyleCheck, kStyleMultipleCheck}) {
    auto menu = owned(new COptionMenu(CRect(), nullptr, 0, nullptr, nullptr, style));
    menu->addEntry("A");
    // Index -1 appends, so "B" and "C" land at 1 and 2, where the checks below look for them.
    menu->addEntry("B", -1, CMenuItem::kItemDisabled);
    menu->addEntry("C", -1, CMenuItem::kItemTitle | CMenuItem::kItemChecked);
    menu->addSeparator();
    menu->setCurrent(0);
    // The multiple-check style toggled A's mark on setCurrent; the check style marks the current entry.
    const NativeMenuPlan plan = planNativeMenu(menu);
    const auto& items = plan.menus[0].items;
    EXPECT_TRUE(items[0].checked) << style;
    // "C" carries a checked flag of its own, which counts only in the multiple-check style; in the
    // check style the current entry alone is marked.
    EXPECT_EQ(items[2].checked, style == kStyleMultipleCheck) << style;
    // The item's disabled flag comes out as grayed, and its title flag comes out as disabled.
    EXPECT_TRUE(items[1].grayed);
    EXPECT_FALSE(items[1].disabled);
    EXPECT_TRUE(items[2].disabled);
    EXPECT_EQ(items[3].kind, NativeMenuItemPlan::Kind::separator);
  }
}

TEST(NativeMenuPlan, PopupPointOpensBelowUnlessPopupStyle) {
  const CRect r(10.7, 20, 110, 40.9);
  // A plain move by 5 and 6. The point is the left edge and either the bottom or the top edge,
  // moved by this and reduced by the offset (2, 3).
  const CGraphicsTransform t(1, 0, 0, 1, 5, 6);
  const NativeMenuPoint below = planNativeMenuPoint(r, t, CPoint(2, 3), false);
  EXPECT_EQ(below.x, 13);  // 10.7 + 5 - 2 = 13.7 cut
  EXPECT_EQ(below.y, 43);  // 40.9 + 6 - 3 = 43.9 cut
  // With the popup style the menu starts from the top edge 20 instead of the bottom edge 40.9, so
  // it covers the control.
  const NativeMenuPoint over = planNativeMenuPoint(r, t, CPoint(2, 3), true);
  EXPECT_EQ(over.y, 23);   // 20 + 6 - 3
}

TEST(NativeEditFieldPlan, FontHeightAndCentring) {
  struct Case {
    CCoord height, font, expectedFont, top, bottom;
  };
  // A font of 20 does not fit into height 14 and shrinks, while 12 is kept although 12 + 3 is more
  // than 14; the rectangle then grows by half a unit above and below.
  const Case cases[] = {
      {20, 10, 10, 3.5, 16.5},   // (20 - 10 - 3) / 2 = 3.5 inward
      {14, 20, 11, 0, 14},       // font 14 - 3 = 11; (14 - 11 - 3) / 2 = 0
      {14, 12, 12, -0.5, 14.5},  // (14 - 12 - 3) / 2 = -0.5: outward
  };
  for (const Case& c : cases) {
    const NativeEditFieldPlan plan = planNativeEditField(CRect(0, 0, 100, c.height), CPoint(0, 0), c.font);
    EXPECT_DOUBLE_EQ(plan.fontHeight, c.expectedFont) << c.height << " " << c.font;
    EXPECT_DOUBLE_EQ(plan.rect.top, c.top) << c.height << " " << c.font;
    EXPECT_DOUBLE_EQ(plan.rect.bottom, c.bottom) << c.height << " " << c.font;
  }
  // The inset comes off first; whole numbers are cut.
  const NativeEditFieldPlan plan = planNativeEditField(CRect(10, 10, 110.6, 30), CPoint(2, 1), 10);
  // The inset applies to both sides: left 10 + 2 = 12, right 110.6 - 2 = 108.6, top 10 + 1 = 11
  // and bottom 30 - 1 = 29.
  EXPECT_EQ(plan.rect.left, 12);
  EXPECT_DOUBLE_EQ(plan.rect.top, 11 + 2.5);  // height 18: (18 - 10 - 3) / 2
  EXPECT_EQ(plan.left, 12);
  EXPECT_EQ(plan.top, 13);
  EXPECT_EQ(plan.width, 96);  // 108.6 - 12 = 96.6
  // Centring moves the bottom to 29 - 2.5 = 26.5, and 26.5 - 13.5 leaves 13.
  EXPECT_EQ(plan.height, 13);
}

TEST(NativeKeyTables, FrameAndEditFieldDiffer) {
  // One Windows key with the code expected from each table; 0 means the table has no entry for it.
  // The tables are not interchangeable: 0x12 and 0x21 are known to the frame only, and 0x22 gives
  // a different code in each.
  struct Case {
    uint32_t windowsKey;
    uint8_t frame, edit;
  };
  const Case cases[] = {
      {0x08, VKEY_BACK, VKEY_BACK},         {0x0D, VKEY_RETURN, VKEY_RETURN},
      {0x12, VKEY_ALT, 0},                  {0x21, VKEY_PAGEUP, 0},
      {0x22, VKEY_PAGEDOWN, VKEY_NEXT},     {0x28, VKEY_DOWN, VKEY_DOWN},
      {0x60, VKEY_NUMPAD0, VKEY_NUMPAD0},   {0x6F, VKEY_DIVIDE, VKEY_DIVIDE},
      {0x70, VKEY_F1, VKEY_F1},             {0x7B, VKEY_F12, VKEY_F12},
      {0x92, VKEY_EQUALS, VKEY_EQUALS},     {0x41, 0, 0},
      {0x2B, 0, 0},                         {0x7C, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameVirtualKeyFromWindows(c.windowsKey), c.frame) << std::hex << c.windowsKey;
    EXPECT_EQ(editFieldVirtualKeyFromWindows(c.windowsKey), c.edit) << std::hex << c.windowsKey;
  }
}

}  // namespace
