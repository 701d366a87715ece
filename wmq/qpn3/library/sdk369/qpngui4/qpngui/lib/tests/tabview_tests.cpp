/*
 * Checks how CTabView places its strip, buttons and pages and swaps the pages, and how
 * CRowColumnView stacks its children. A tab view keeps the strip as child 0 and only the selected
 * page as child 1, so the tests read the selection from getView(1) as well as from the button
 * values. Pages write to the fixture's log when they are deleted, which shows how often and in
 * which order they are released. The row and column tests add the children first and then attach
 * the view, because attaching starts the layout; the animated one also moves the clock by hand.
 */
#include <gtest/gtest.h>

#include "qpngui/lib/animation/animator.h"
#include "qpngui/lib/crowcolumnview.h"
#include "qpngui/lib/ctabview.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// A page that notes its deletion.
class Page : public CViewContainer {
public:
  Page(std::string name, EventLog* log) : CViewContainer(CRect(0, 0, 10, 10)), name(std::move(name)), log(log) {}
  // The log is borrowed, so it has to outlive the page: the destructor still writes to it.
  ~Page() override { log->push_back(name + " deleted"); }
  std::string name;
  EventLog* log;
};

class TabViewTest : public FrameTest {
protected:
  // Adds count pages named "p0", "p1" and so on with tabs 80 wide. The tab size is 40 high, but a
  // button takes half of that, 20, which is where the 20s in the expected rectangles come from.
  // The frame holds the tab view from addView on.
  CTabView* makeTabs(int32_t count, int32_t position = CTabView::kPositionTop) {
    auto* tabs = new CTabView(CRect(0, 0, 400, 300), CRect(0, 0, 80, 40), nullptr, position);
    for (int32_t i = 0; i < count; ++i) {
      pages.push_back(new Page("p" + std::to_string(i), &log));
      tabs->addTab(pages.back(), ("Tab " + std::to_string(i)).c_str());
    }
    frame->addView(tabs);
    return tabs;
  }
  CControl* button(CTabView* tabs, int32_t i) {
    // The index is the button's place in the strip, not its tag, so it shifts down when an earlier
    // tab is removed.
    return static_cast<CControl*>(tabs->getTabContainer()->getView(i));
  }
  // Plain pointers that own nothing. Entries pile up over several makeTabs calls and stay here
  // after their page is deleted.
  std::vector<Page*> pages;
};

TEST_F(TabViewTest, TopTabsSitInARowAboveThePages) {
  auto* tabs = makeTabs(3);
  EXPECT_EQ(tabs->getTabContainer()->getViewSize(), CRect(0, 0, 400, 20));
  const CRect expected[] = {{0, 0, 80, 20}, {80, 0, 160, 20}, {160, 0, 240, 20}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(button(tabs, i)->getViewSize(), expected[i]) << i;
    EXPECT_EQ(button(tabs, i)->getTag(), 20000 + i) << i;
    // Pages 1 and 2 are not attached at this point, yet they already have the size of the page
    // area.
    EXPECT_EQ(pages[i]->getViewSize(), CRect(0, 20, 400, 300)) << i;
  }
  // The first tab is shown; the others are not children.
  EXPECT_EQ(tabs->getNbViews(), 2);
  // Child 0 is the strip, so the page is looked up at index 1.
  EXPECT_EQ(tabs->getView(1), pages[0]);
  EXPECT_EQ(button(tabs, 0)->getValue(), 1.f);
  EXPECT_EQ(button(tabs, 1)->getValue(), 0.f);
}

TEST_F(TabViewTest, EachPositionPlacesTheStripAndThePageArea) {
  struct Case {
    int32_t position;
    CRect strip, second, page;
  };
  // The strip and page rectangles are in tab view coordinates, the second button's in those of the
  // strip. On the right the strip starts at 400 - 80 = 320 and at the bottom at 300 - 20 = 280,
  // while the button rectangle keeps its small local numbers.
  const Case cases[] = {
      {CTabView::kPositionLeft, {0, 0, 80, 300}, {0, 20, 80, 40}, {80, 0, 400, 300}},
      {CTabView::kPositionRight, {320, 0, 400, 300}, {0, 20, 80, 40}, {0, 0, 320, 300}},
      {CTabView::kPositionBottom, {0, 280, 400, 300}, {80, 0, 160, 20}, {0, 0, 400, 280}},
  };
  for (const auto& c : cases) {
    auto* tabs = makeTabs(2, c.position);
    EXPECT_EQ(tabs->getTabContainer()->getViewSize(), c.strip) << c.position;
    EXPECT_EQ(button(tabs, 1)->getViewSize(), c.second) << c.position;
    // pages grows with each case, so back() is the second page of the current tab view; pages[1]
    // would be one from the first case.
    EXPECT_EQ(pages.back()->getViewSize(), c.page) << c.position;
    tabs->setTabViewInsets(CPoint(5, 3));
    CRect inset;
    tabs->getTabViewSize(inset);
    // The inset is taken off both sides. For the left position the page area (80, 0, 400, 300)
    // becomes (85, 3, 395, 297).
    EXPECT_EQ(inset, CRect(c.page.left + 5, c.page.top + 3, c.page.right - 5, c.page.bottom - 3)) << c.position;
    frame->removeView(tabs);
  }
}

TEST_F(TabViewTest, ButtonsSelectTheirTabs) {
  auto* tabs = makeTabs(3);
  // The handlers are called on the buttons directly, so the position takes no part in finding the
  // button.
  CPoint p;
  // The current tab's button stays on.
  button(tabs, 0)->onMouseDown(p, CButtonState::kLButton);
  EXPECT_EQ(tabs->getView(1), pages[0]);
  EXPECT_EQ(button(tabs, 0)->getValue(), 1.f);
  // Another button: its page replaces the old one, whose button goes off.
  EXPECT_EQ(button(tabs, 2)->onMouseDown(p, CButtonState::kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  // The tab index is the tag less 20000.
  EXPECT_EQ(tabs->getCurrentSelectedTab(), 2);  // tag 20002
  EXPECT_EQ(tabs->getView(1), pages[2]);
  EXPECT_EQ(tabs->getNbViews(), 2);
  EXPECT_EQ(button(tabs, 0)->getValue(), 0.f);
  EXPECT_EQ(button(tabs, 2)->getValue(), 1.f);
  // The replaced page is only detached; the tab view still holds it, so it can be asked here.
  EXPECT_FALSE(pages[0]->isAttached());

  // Valid indexes are 0 to 2. A rejected index on either side leaves the selection where it was.
  EXPECT_FALSE(tabs->selectTab(3));
  EXPECT_FALSE(tabs->selectTab(-1));
  EXPECT_EQ(tabs->getCurrentSelectedTab(), 2);
  EXPECT_FALSE(tabs->addTab(nullptr, "x"));
  EXPECT_FALSE(tabs->removeTab(nullptr));
}

TEST_F(TabViewTest, RemovingTheCurrentTabShowsANeighbour) {
  auto* tabs = makeTabs(3);
  EXPECT_TRUE(tabs->removeTab(pages[0]));  // current, no previous: the next one
  EXPECT_EQ(log, EventLog{"p0 deleted"});
  EXPECT_EQ(tabs->getNbTabs(), 2);
  EXPECT_EQ(tabs->getView(1), pages[1]);
  EXPECT_EQ(tabs->getTabContainer()->getNbViews(), 2);
  // The button of p1 was at x 80. Aligning closes the gap, so the two that remain start at 0
  // again.
  tabs->alignTabs(CTabView::kAlignLeft);
  EXPECT_EQ(button(tabs, 0)->getViewSize(), CRect(0, 0, 80, 20));
  EXPECT_EQ(button(tabs, 1)->getViewSize(), CRect(80, 0, 160, 20));
  // Indexes have moved down by one after the removal, so 1 now means pages[2].
  tabs->selectTab(1);
  EXPECT_TRUE(tabs->removeTab(pages[2]));  // current, with a previous one
  EXPECT_EQ(tabs->getView(1), pages[1]);
  // The last tab: its page leaves the view once and is released once.
  EXPECT_TRUE(tabs->removeTab(pages[1]));
  // Only the strip is left, and -1 stands for no selection.
  EXPECT_EQ(tabs->getNbViews(), 1);
  EXPECT_EQ(tabs->getCurrentSelectedTab(), -1);
  // The log has not been cleared since the start, so it shows one deletion for each page, in the
  // order of removal.
  EXPECT_EQ(log, (EventLog{"p0 deleted", "p2 deleted", "p1 deleted"}));
  EXPECT_FALSE(tabs->removeTab(pages[1]));
}

TEST_F(TabViewTest, AlignTabsCentresOrPushesTheRow) {
  auto* tabs = makeTabs(2);
  tabs->alignTabs(CTabView::kAlignCenter);  // (400 - 2 * 80) / 2 = 120
  EXPECT_EQ(button(tabs, 0)->getViewSize(), CRect(120, 0, 200, 20));
  EXPECT_EQ(button(tabs, 1)->getViewSize(), CRect(200, 0, 280, 20));
  tabs->alignTabs(CTabView::kAlignRight);  // 400 - 160 = 240
  EXPECT_EQ(button(tabs, 0)->getViewSize(), CRect(240, 0, 320, 20));
  // The mouse area must move along with the view, or clicks would land where the button used to
  // be: 240 + 80 = 320.
  EXPECT_EQ(button(tabs, 1)->getMouseableArea(), CRect(320, 0, 400, 20));
}

TEST_F(TabViewTest, ACopyHasTheSettingsButNoTabs) {
  auto* tabs = makeTabs(2);
  tabs->setTabViewInsets(CPoint(2, 2));
  {
    // The inner block releases the copy before the log is checked, which proves that its end
    // deletes none of the original's pages.
    auto copy = owned(static_cast<CTabView*>(tabs->newCopy()));
    EXPECT_EQ(copy->getNbTabs(), 0);
    EXPECT_EQ(copy->getNbViews(), 0);
    EXPECT_EQ(copy->getTabSize(), CRect(0, 0, 80, 40));
    EXPECT_EQ(copy->getTabViewInsets(), CPoint(2, 2));
    EXPECT_EQ(copy->getCurrentSelectedTab(), -1);
  }
  EXPECT_TRUE(log.empty());
  frame->removeView(tabs);
  // Removing the tab view from the frame releases it together with both pages, the selected one
  // last.
  EXPECT_EQ(log, (EventLog{"p1 deleted", "p0 deleted"}));
}

TEST_F(TabViewTest, TabFontAndColoursReachEveryButton) {
  auto* tabs = makeTabs(2);
  CFontDesc font("Arial", 12);
  // The font lives on the stack and goes in by pointer. Size 9 applies to the buttons' own font
  // only, and the third argument is the text colour of the active tab.
  tabs->setTabFontStyle(&font, 9, CColor(255, 0, 0, 255), CColor(0, 255, 0, 255));
  for (int32_t i = 0; i < 2; ++i) {
    auto* b = static_cast<CTabButton*>(button(tabs, i));
    EXPECT_EQ(b->getTabFont()->getSize(), 9);
    EXPECT_EQ(b->getTabFont()->getName().getString(), "Arial");
    EXPECT_EQ(b->getActiveTextColor(), CColor(255, 0, 0, 255));
  }
  EXPECT_EQ(font.getSize(), 12);  // the buttons got a copy
}

// ---- row/column view ----

class RowColumnTest : public FrameTest {
protected:
  // Sets the clock before running the animator's timer, so that the step is computed for the given
  // time. No real time passes in these tests.
  void tickAt(uint32_t ticks) {
    platform.setTicks(ticks);
    frame->getAnimator()->onTimer();
  }
};

// The first child takes its own height of 10 in the first three styles, so the second starts at 5
// + 10 + 4 = 19. Only stretching gives the first child the full 30 and pushes the second to 39.
TEST_F(RowColumnTest, RowsStackChildrenAlignedInTheirCells) {
  // Width between the margins 100 - 20 = 80; cell height the tallest child, 30.
  struct Case {
    int32_t layoutStyle;
    CRect first, second;
  };
  // For the child 60 wide, 80 - 60 = 20 is free: its left edge is 10, 10 + 20 / 2 = 20 or 10 + 20
  // = 30.
  const Case cases[] = {
      {CRowColumnView::kLeftTopEqualy, {10, 5, 30, 15}, {10, 19, 70, 49}},
      {CRowColumnView::kCenterEqualy, {40, 15, 60, 25}, {20, 19, 80, 49}},       // free (60, 20) / 2
      {CRowColumnView::kRightBottomEqualy, {70, 25, 90, 35}, {30, 19, 90, 49}},
      {CRowColumnView::kStretchEqualy, {10, 5, 90, 35}, {10, 39, 90, 69}},     // 5 + 30 + 4
  };
  for (const auto& c : cases) {
    // The last rectangle is not a position but four margins: left, top, right and bottom.
    auto* rc = new CRowColumnView(CRect(0, 0, 100, 200), CRowColumnView::kRowStyle, c.layoutStyle, 4,
                                  CRect(10, 5, 10, 5));
    auto* a = addView(rc, "a", CRect(0, 0, 20, 10));
    auto* b = addView(rc, "b", CRect(0, 0, 60, 30));
    frame->addView(rc);  // lays out as it is attached
    EXPECT_EQ(a->getViewSize(), c.first) << c.layoutStyle;
    EXPECT_EQ(b->getViewSize(), c.second) << c.layoutStyle;
    EXPECT_EQ(b->getMouseableArea(), c.second) << c.layoutStyle;
    frame->removeView(rc);
  }
}

TEST_F(RowColumnTest, ColumnsAndSizeToFit) {
  auto* rc = new CRowColumnView(CRect(0, 0, 300, 100), CRowColumnView::kColumnStyle,
                                CRowColumnView::kLeftTopEqualy, 5, CRect(2, 3, 4, 6));
  auto* a = addView(rc, "a", CRect(0, 0, 20, 10));
  auto* b = addView(rc, "b", CRect(0, 0, 30, 40));
  frame->addView(rc);
  EXPECT_EQ(a->getViewSize(), CRect(2, 3, 22, 13));
  EXPECT_EQ(b->getViewSize(), CRect(27, 3, 57, 43));  // 2 + 20 + 5
  // (20 + 5) + (30 + 5) + 2 + 4 wide, 40 + 3 + 6 high.
  EXPECT_TRUE(rc->sizeToFit());
  // The gap of 5 also counts after the last child, so the width is 66 and not 61.
  EXPECT_EQ(rc->getViewSize(), CRect(0, 0, 66, 49));
  // Without children there is nothing to fit, and the call reports that by returning false.
  auto empty = owned(new CRowColumnView(CRect(0, 0, 10, 10)));
  EXPECT_FALSE(empty->sizeToFit());
}

TEST_F(RowColumnTest, AChildsSizeChangeLaysOutAgainAndDetachedSettersOnlyStore) {
  auto* rc = new CRowColumnView(CRect(0, 0, 100, 200), CRowColumnView::kRowStyle);
  auto* a = addView(rc, "a", CRect(0, 0, 20, 10));
  auto* b = addView(rc, "b", CRect(0, 0, 20, 10));
  frame->addView(rc);
  EXPECT_EQ(b->getViewSize().top, 10);
  // Only the first child is resized; the container hears of it and moves the second one down.
  a->setViewSize(CRect(0, 0, 20, 25));
  EXPECT_EQ(b->getViewSize().top, 25);
  // The false keeps the view alive after it leaves the frame, since it is attached again below.
  frame->removeView(rc, false);
  rc->setSpacing(7);
  EXPECT_EQ(rc->getSpacing(), 7);
  EXPECT_EQ(b->getViewSize().top, 25);  // not attached: no layout
  frame->addView(rc);
  // Attaching again applies the stored spacing: 25 + 7 = 32.
  EXPECT_EQ(b->getViewSize().top, 32);
}

TEST_F(RowColumnTest, ClippedChildrenAreHidden) {
  auto* rc = new CRowColumnView(CRect(0, 0, 100, 50), CRowColumnView::kRowStyle);
  rc->setHideClippedSubviews(true);
  auto* a = addView(rc, "a", CRect(0, 0, 20, 30));
  auto* b = addView(rc, "b", CRect(0, 0, 20, 30));  // 30 ... 60 sticks out of 50
  frame->addView(rc);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
  // A hidden child still takes part in the layout, so it comes back as soon as it fits.
  a->setViewSize(CRect(0, 0, 20, 10));  // b now at 10 ... 40
  EXPECT_TRUE(b->isVisible());
}

TEST_F(RowColumnTest, AnimatedResizingMovesChildrenOverTheAnimationTime) {
  auto* rc = new CRowColumnView(CRect(0, 0, 100, 200), CRowColumnView::kRowStyle);
  auto* a = addView(rc, "a", CRect(0, 0, 20, 40));
  auto* b = addView(rc, "b", CRect(0, 0, 20, 10));
  frame->addView(rc);
  rc->setAnimateViewResizing(true);
  a->setViewSize(CRect(0, 0, 20, 20));  // b should go from 40 to 20 within 200 ms
  EXPECT_EQ(b->getViewSize().top, 40);
  // The first tick sets the start time and moves nothing. 100 of 200 ms later half the way is
  // done: 40 - 20 / 2 = 30.
  tickAt(1000);
  tickAt(1100);
  EXPECT_EQ(b->getViewSize().top, 30);
  // Each step is a size change that lays out again and restarts the animation from where
  // the child is; it still arrives.
  for (uint32_t t = 1200; t <= 3000; t += 100)
    tickAt(t);
  // The top ends at the first child's new height, and the 20 by 10 size has survived the moves.
  EXPECT_EQ(b->getViewSize(), CRect(0, 20, 20, 30));
}

}  // namespace
