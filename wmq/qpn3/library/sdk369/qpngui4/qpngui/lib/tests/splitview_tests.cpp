/*
 * Lays out views in a split view and checks the exact rectangles after adding, removing, dragging,
 * resizing and restoring. The split view inserts a separator between neighbouring views, so its
 * child list alternates view, separator, view, and moving a separator changes the views beside it.
 * A controller, found through an attribute on the split view or an ancestor, limits view sizes and
 * keeps them between a detach and the next attach. Tests that leave the split view unattached own
 * it and must release it themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "qpngui/lib/csplitview.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

constexpr uint32_t kL = CButtonState::kLButton;

// Limits per view index, and the sizes it was given to keep.
struct Controller : IController, ISplitViewController {
  // A false result means the view has no limits. Within a pair, -1 leaves that side open, as in
  // {-1, 110} for a maximum without a minimum.
  bool getSplitViewSizeConstraint(int32_t index, CCoord& minSize, CCoord& maxSize, CSplitView*) override {
    auto it = limits.find(index);
    if (it == limits.end())
      return false;
    minSize = it->second.first;
    maxSize = it->second.second;
    return true;
  }
  ISplitViewSeparatorDrawer* getSplitViewSeparatorDrawer(CSplitView*) override { return nullptr; }
  // The index counts views without separators, so three views use the keys 0, 1 and 2.
  bool storeViewSize(int32_t index, const CCoord& size, CSplitView*) override {
    stored[index] = size;
    return true;
  }
  // Returns false for an index that was not stored and then leaves size untouched.
  bool restoreViewSize(int32_t index, CCoord& size, CSplitView*) override {
    auto it = stored.find(index);
    if (it == stored.end())
      return false;
    size = it->second;
    return true;
  }
  std::map<int32_t, std::pair<CCoord, CCoord>> limits;
  std::map<int32_t, CCoord> stored;
};

void setController(CView* view, IController* controller) {
  // The attribute holds the bytes of the pointer, not the controller, hence the address of the
  // pointer and its size. The controller is not owned and must outlive the attribute.
  view->setAttribute(kCViewControllerAttribute, sizeof(controller), &controller);
}

class SplitViewTest : public FrameTest {
protected:
  // Views 100, 50 and 80 wide with separators 5 wide in a 300-high horizontal split view.
  void SetUp() override {
    // The base set-up has to run first, as it prepares what FrameTest provides to the tests.
    FrameTest::SetUp();
    split = new CSplitView(CRect(0, 0, 400, 300), CSplitView::kHorizontal, 5);
    for (CCoord w : {100., 50., 80.}) {
      views.push_back(new CView(CRect(0, 0, w, 20)));
      // The split view takes over the reference from new; views keeps plain pointers, valid while
      // the split view holds the view. The height of 20 is replaced by that of the split view.
      split->addView(views.back());
    }
  }
  // Hands the split view to the frame, which then releases it. A test that skips this call ends
  // with split->forget().
  void attach() { frame->addView(split); }
  // The index counts separators too: views are at 0, 2 and 4, separators at 1 and 3.
  CView* child(int32_t i) const { return split->CViewContainer::getView(i); }
  CSplitViewSeparatorView* separator(int32_t i) const {
    // Separator i follows view i, so separator 1 is child 3. The cast gives null if a plain view
    // is found there.
    return dynamic_cast<CSplitViewSeparatorView*>(split->CViewContainer::getView(2 * i + 1));
  }
  CSplitView* split{nullptr};
  std::vector<CView*> views;
};

TEST_F(SplitViewTest, ViewsAndSeparatorsAlternateSideBySide) {
  // Three views and the two separators between them.
  ASSERT_EQ(split->getNbViews(), 5);
  EXPECT_EQ(child(0)->getViewSize(), CRect(0, 0, 100, 300));
  EXPECT_EQ(child(1)->getViewSize(), CRect(100, 0, 105, 300));
  EXPECT_EQ(child(2)->getViewSize(), CRect(105, 0, 155, 300));
  EXPECT_EQ(child(3)->getViewSize(), CRect(155, 0, 160, 300));
  EXPECT_EQ(child(4)->getViewSize(), CRect(160, 0, 240, 300));
  EXPECT_EQ(separator(0)->getIndex(), 0);
  EXPECT_EQ(separator(1)->getIndex(), 1);
  EXPECT_EQ(child(4)->getMouseableArea(), CRect(160, 0, 240, 300));
  split->forget();
}

TEST(SplitView, VerticalStyleStacksAcrossTheWholeWidth) {
  auto split = owned(new CSplitView(CRect(0, 0, 200, 400), CSplitView::kVertical, 4));
  split->addView(new CView(CRect(0, 0, 10, 30)));
  split->addView(new CView(CRect(0, 0, 10, 50)));
  EXPECT_EQ(split->getView(0)->getViewSize(), CRect(0, 0, 200, 30));
  // The separator takes 4 points after the first view, 30 to 34, and the second view then ends at
  // 34 + 50 = 84.
  EXPECT_EQ(split->getView(1)->getViewSize(), CRect(0, 30, 200, 34));
  EXPECT_EQ(split->getView(2)->getViewSize(), CRect(0, 34, 200, 84));
}

TEST_F(SplitViewTest, RemovingAViewTakesItsSeparatorAndRenumbers) {
  split->removeView(views[0]);  // the first view takes the separator after it
  ASSERT_EQ(split->getNbViews(), 3);
  EXPECT_EQ(child(0), views[1]);
  // The remaining children keep their places: the separator that was number 1 still starts at 155
  // and only its index changes.
  EXPECT_EQ(separator(0)->getViewSize(), CRect(155, 0, 160, 300));
  EXPECT_EQ(separator(0)->getIndex(), 0);
  split->removeView(views[2]);  // the last view takes the separator before it
  ASSERT_EQ(split->getNbViews(), 1);
  EXPECT_EQ(child(0), views[1]);
  split->forget();
}

TEST_F(SplitViewTest, DraggingASeparatorResizesItsNeighboursWithinTheNextSeparator) {
  attach();
  // Drag the first separator 20 right: the first view grows, the second shrinks.
  EXPECT_TRUE(split->requestNewSeparatorSize(separator(0), CRect(120.4, 0, 125.4, 300)));
  // The fraction of 120.4 is gone, so the edges stay on whole points. The second view keeps its
  // right edge at 155 and shrinks from 50 to 30.
  EXPECT_EQ(separator(0)->getViewSize(), CRect(120, 0, 125, 300));
  EXPECT_EQ(views[0]->getViewSize(), CRect(0, 0, 120, 300));
  EXPECT_EQ(views[1]->getViewSize(), CRect(125, 0, 155, 300));
  // Past the next separator: stops at its near edge (155).
  EXPECT_TRUE(split->requestNewSeparatorSize(separator(0), CRect(170, 0, 175, 300)));
  // The separator is 5 wide, so its left edge can go no further than 155 - 5 = 150. The second
  // view is left with no width.
  EXPECT_EQ(separator(0)->getViewSize(), CRect(150, 0, 155, 300));
  EXPECT_EQ(views[1]->getViewSize(), CRect(155, 0, 155, 300));
  // Before the split view's start: stops at 0.
  EXPECT_TRUE(split->requestNewSeparatorSize(separator(0), CRect(-30, 0, -25, 300)));
  EXPECT_EQ(separator(0)->getViewSize(), CRect(0, 0, 5, 300));
  // Staying put is no move.
  EXPECT_FALSE(split->requestNewSeparatorSize(separator(0), CRect(0, 0, 5, 300)));
  // Views are no separators.
  EXPECT_FALSE(split->requestNewSeparatorSize(views[1], CRect(0, 0, 5, 300)));
}

TEST_F(SplitViewTest, ControllerLimitsStopOrRefuseAMove) {
  Controller controller;
  setController(split, &controller);
  controller.limits[0] = {-1, 110};  // first view: at most 110
  controller.limits[1] = {20, -1};   // second view: at least 20
  attach();
  // Beyond the first view's maximum: refused, nothing moves.
  EXPECT_FALSE(split->requestNewSeparatorSize(separator(0), CRect(115, 0, 120, 300)));
  // An edge at 115 would make the first view 115 wide, over its 110. The request is turned down as
  // a whole and not cut back to 110.
  EXPECT_EQ(separator(0)->getViewSize(), CRect(100, 0, 105, 300));
  EXPECT_EQ(views[0]->getViewSize(), CRect(0, 0, 100, 300));
  // The second separator stops 20 before the third view's start edge... the second view's
  // minimum keeps it at 105 + 20 = 125 when dragged left.
  EXPECT_TRUE(split->requestNewSeparatorSize(separator(1), CRect(110, 0, 115, 300)));
  // The requested 110 would leave the second view 110 - 105 = 5 wide, so the separator stops at
  // the minimum and the call still counts as a move.
  EXPECT_EQ(separator(1)->getViewSize(), CRect(125, 0, 130, 300));
  EXPECT_EQ(views[1]->getViewSize(), CRect(105, 0, 125, 300));
  // The third view takes what the second gave up: its start moves from 160 to 130 and its end
  // stays at 240.
  EXPECT_EQ(views[2]->getViewSize(), CRect(130, 0, 240, 300));
  // The controller is a local that dies before the frame does. With the attribute still set, the
  // later detach would store sizes through a dangling pointer.
  split->removeAttribute(kCViewControllerAttribute);
}

TEST_F(SplitViewTest, SizesAreStoredOnDetachAndRestoredOnAttach) {
  Controller controller;
  setController(split, &controller);
  // A reference for the test itself, given back by the forget at the end, so that the split view
  // survives its removal from the frame.
  split->remember();
  attach();
  // Leaving the frame is what makes the split view store its sizes.
  frame->removeView(split, false);
  EXPECT_EQ(controller.stored, (std::map<int32_t, CCoord>{{0, 100}, {1, 50}, {2, 80}}));
  controller.stored[0] = 60;  // 40 less: everything after moves left by 40
  attach();
  EXPECT_EQ(views[0]->getViewSize(), CRect(0, 0, 60, 300));
  EXPECT_EQ(separator(0)->getViewSize(), CRect(60, 0, 65, 300));
  EXPECT_EQ(views[1]->getViewSize(), CRect(65, 0, 115, 300));
  EXPECT_EQ(views[2]->getViewSize(), CRect(120, 0, 200, 300));
  split->removeAttribute(kCViewControllerAttribute);
  split->forget();
}

TEST_F(SplitViewTest, ControllerAttributeOfAnotherSizeIsIgnored) {
  Controller controller;
  IController* c = &controller;
  // One byte longer than a pointer, with a valid controller address in front, so that the size
  // alone can be the reason for ignoring it.
  uint8_t bytes[sizeof(void*) + 1] = {};
  std::memcpy(bytes, &c, sizeof(c));
  split->setAttribute(kCViewControllerAttribute, sizeof(bytes), bytes);
  EXPECT_EQ(split->getSplitViewController(), nullptr);
  split->removeAttribute(kCViewControllerAttribute);
  // An ancestor's controller counts.
  setController(frame, &controller);
  // The frame becomes an ancestor only by this call, and the search for a controller climbs
  // through the parents.
  attach();
  EXPECT_EQ(split->getSplitViewController(), &controller);
  frame->removeAttribute(kCViewControllerAttribute);
}

// Each method gives the 30 extra points of width to one view or spreads them: over three views
// that is 10 each, so 100, 50 and 80 become 110, 60 and 90. Views after a grown one shift right
// with their separators, and the 10 points of height go to each view.
TEST_F(SplitViewTest, ResizeMethodsDecideWhoTakesTheChange) {
  struct Case {
    int32_t method;
    CRect v0, v1, v2;
  };
  // The split view grows by 30 in width and 10 in height.
  const Case cases[] = {
      {CSplitView::kResizeFirstView, {0, 0, 130, 310}, {135, 0, 185, 310}, {190, 0, 270, 310}},
      {CSplitView::kResizeSecondView, {0, 0, 100, 310}, {105, 0, 185, 310}, {190, 0, 270, 310}},
      {CSplitView::kResizeLastView, {0, 0, 100, 310}, {105, 0, 155, 310}, {160, 0, 270, 310}},
      {CSplitView::kResizeAllViews, {0, 0, 110, 310}, {115, 0, 175, 310}, {180, 0, 270, 310}},
  };
  for (const auto& c : cases) {
    // A new split view for each case, since the resize changes the sizes the next case would start
    // from.
    auto s = owned(new CSplitView(CRect(0, 0, 400, 300), CSplitView::kHorizontal, 5));
    for (CCoord w : {100., 50., 80.})
      s->addView(new CView(CRect(0, 0, w, 20)));
    s->setResizeMethod(c.method);
    s->setViewSize(CRect(0, 0, 430, 310));
    EXPECT_EQ(s->getView(0)->getViewSize(), c.v0) << c.method;
    EXPECT_EQ(s->getView(2)->getViewSize(), c.v1) << c.method;
    EXPECT_EQ(s->getView(4)->getViewSize(), c.v2) << c.method;
    // The second separator keeps its width of 5 and starts where the second view ends, whichever
    // view grew.
    EXPECT_EQ(s->getView(3)->getViewSize(), CRect(c.v1.right, 0, c.v1.right + 5, 310)) << c.method;
  }
  // Spreading over all views with none is no division by zero.
  auto empty = owned(new CSplitView(CRect(0, 0, 100, 100), CSplitView::kHorizontal, 5));
  empty->setResizeMethod(CSplitView::kResizeAllViews);
  empty->setViewSize(CRect(0, 0, 200, 100));
  EXPECT_EQ(empty->getViewSize(), CRect(0, 0, 200, 100));
  // The fixture's split view plays no part here but was never attached, so it still has to be
  // released.
  split->forget();
}

TEST_F(SplitViewTest, SeparatorWidthAndChildren) {
  split->setSeparatorWidth(5);  // unchanged: nothing
  EXPECT_EQ(separator(0)->getViewSize(), CRect(100, 0, 105, 300));
  split->setSeparatorWidth(8);
  EXPECT_EQ(split->getSeparatorWidth(), 8);
  EXPECT_EQ(separator(0)->getViewSize(), CRect(100, 0, 108, 300));
  // The 3 added points come out of the view after the separator: its start moves from 105 to 108
  // and its end stays.
  EXPECT_EQ(views[1]->getViewSize(), CRect(108, 0, 155, 300));

  auto* extra = new CView(CRect(0, 0, 4, 4));
  EXPECT_TRUE(split->addChildToSeparator(1, extra));
  EXPECT_EQ(extra->getParentView(), nullptr);  // not attached yet, but a child of the separator
  EXPECT_TRUE(separator(1)->isChild(extra));
  auto* refused = new CView(CRect(0, 0, 4, 4));
  // Two separators exist, 0 and 1, so index 2 is refused. The view is not taken over then, and the
  // test releases it.
  EXPECT_FALSE(split->addChildToSeparator(2, refused));
  refused->forget();
  split->forget();
}

TEST_F(SplitViewTest, DraggingWithTheMouseMovesTheSeparatorAndSetsTheCursor) {
  attach();
  // Separator 0 spans x 100 ... 105 in the frame.
  move(102, 50);
  EXPECT_EQ(window->getCursor(), kCursorHSize);
  EXPECT_EQ(separator(0)->getStateFlags(), CSplitViewSeparatorView::kMouseOver);
  EXPECT_EQ(down(102, 50), kMouseEventHandled);
  // The pointer moved 10 right from the press at 102, so the separator goes from 100 to 110. The
  // 10 points down have no effect on a horizontal split view.
  move(112, 60, kL);
  EXPECT_EQ(separator(0)->getViewSize(), CRect(110, 0, 115, 300));
  EXPECT_EQ(views[0]->getViewSize(), CRect(0, 0, 110, 300));
  up(112, 60);
  // Masks out the one flag, because the pointer at 112 is still over the separator, now at 110 to
  // 115.
  EXPECT_EQ(separator(0)->getStateFlags() & CSplitViewSeparatorView::kMouseDown, 0);
  // The point lies beyond the last view's end at 240, off the separator, which puts the default
  // cursor back.
  move(250, 50);
  EXPECT_EQ(window->getCursor(), kCursorDefault);
  // Only a plain left press drags.
  CPoint p(112, 50);
  EXPECT_EQ(separator(0)->onMouseDown(p, CButtonState::kRButton), kMouseEventNotHandled);
}

}  // namespace
