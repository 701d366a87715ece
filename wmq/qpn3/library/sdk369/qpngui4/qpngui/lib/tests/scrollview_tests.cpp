#include <gtest/gtest.h>

#include "qpngui/lib/animation/animator.h"
#include "qpngui/lib/controls/cscrollbar.h"
#include "qpngui/lib/cscrollview.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

constexpr uint32_t kL = CButtonState::kLButton;

SharedPointer<CScrollbar> verticalBar(CCoord height, CCoord scrollHeight) {
  return owned(new CScrollbar(CRect(0, 0, 16, height), nullptr, 1, CScrollbar::kVertical,
                              CRect(0, 0, 16, scrollHeight)));
}

TEST(Scrollbar, ThumbLengthIsTheVisibleShareOfTheBar) {
  struct Case {
    CCoord bar, scroll, length;
  };
  const Case cases[] = {
      {100, 400, 25},                   // 100 * 100 / 400
      {100, 100, 0},                    // ratio 1: nothing to scroll
      {100, 50, 0},                     // ratio 2
      {100, 0, 0},                      // empty scroll size
      {1000, 1001, 1000. * 1000 / 1001},  // about 999.001: only a ratio of 1 or more gives 0
      {100, 10000, 8},                  // 100 * 0.01 = 1, raised to the minimum 8
      {100, 1250, 8},                   // exactly 8 stays
  };
  for (const auto& c : cases) {
    auto bar = verticalBar(c.bar, c.scroll);
    EXPECT_DOUBLE_EQ(bar->getScrollerLength(), c.length) << c.bar << " over " << c.scroll;
  }
  // Horizontal bars measure widths.
  auto h = owned(new CScrollbar(CRect(0, 0, 200, 16), nullptr, 0, CScrollbar::kHorizontal, CRect(0, 0, 800, 10)));
  EXPECT_DOUBLE_EQ(h->getScrollerLength(), 50.);
}

TEST(Scrollbar, ScrollerRectRunsAlongTheTrack) {
  // Track 2 ... 98 (96 long), thumb 25: travel 71; at 0.5 the thumb starts at 2 + 35.5.
  auto bar = verticalBar(100, 400);
  bar->setValue(0.5f);
  EXPECT_EQ(bar->getScrollerRect(), CRect(2, 37.5, 14, 62.5));
  bar->setValue(1.f);
  EXPECT_EQ(bar->getScrollerRect(), CRect(2, 73, 14, 98));
}

TEST(Scrollbar, DraggingTheThumbKeepsThePointUnderTheMouse) {
  ReportedValues listener;
  auto bar = verticalBar(100, 400);
  bar->setListener(&listener);
  // Pressed 5 into the thumb (2 ... 27): value = (y - 5 - 2) / 71.
  CPoint p(8, 7);
  EXPECT_EQ(bar->onMouseDown(p, kL), kMouseEventHandled);
  p = CPoint(8, 42.5);  // (42.5 - 7) / 71 = 0.5
  EXPECT_EQ(bar->onMouseMoved(p, kL), kMouseEventHandled);
  EXPECT_FLOAT_EQ(bar->getValue(), 0.5f);
  p = CPoint(8, 500);  // clamped
  bar->onMouseMoved(p, kL);
  EXPECT_FLOAT_EQ(bar->getValue(), 1.f);
  p = CPoint(8, 500);  // no change: no second announcement
  bar->onMouseMoved(p, kL);
  EXPECT_EQ(listener.values, (std::vector<float>{0.5f, 1.f}));
  // Moves without the left button are not for the bar.
  EXPECT_EQ(bar->onMouseMoved(p, 0), kMouseEventNotHandled);
  bar->onMouseUp(p, kL);
}

TEST(Scrollbar, ATrackNoLongerThanTheThumbLeavesTheValueAlone) {
  // 100 over 101: thumb 99.0099 in a 96 track; travel below 0 must not move the value.
  auto bar = verticalBar(100, 101);
  ASSERT_GT(bar->getScrollerLength(), bar->getScrollerArea().getHeight());
  CPoint p(8, 10);
  ASSERT_EQ(bar->onMouseDown(p, kL), kMouseEventHandled);
  p = CPoint(8, 60);
  bar->onMouseMoved(p, kL);
  EXPECT_EQ(bar->getValue(), 0.f);

  // 12 high over 1000: thumb 0.144 raised to 8 in an 8 track, travel exactly 0.
  auto flush = verticalBar(12, 1000);
  ASSERT_EQ(flush->getScrollerLength(), flush->getScrollerArea().getHeight());
  p = CPoint(8, 5);
  ASSERT_EQ(flush->onMouseDown(p, kL), kMouseEventHandled);
  p = CPoint(8, 9);  // pos 9 - (5 - 2) - 2 = 4 over a travel of 0
  flush->onMouseMoved(p, kL);
  EXPECT_EQ(flush->getValue(), 0.f);

  // 4 high: a track of length 0 under a thumb of 8; a step would be 8 / 0.
  auto flat = verticalBar(4, 1000);
  ASSERT_EQ(flat->getScrollerArea().getHeight(), 0);
  flat->setValue(0.5f);
  flat->doStepping();
  EXPECT_EQ(flat->getValue(), 0.5f);
}

TEST(Scrollbar, PressesOtherThanTheLeftButtonOrWithoutAThumbAreRefused) {
  auto bar = verticalBar(100, 400);
  CPoint p(8, 10);
  EXPECT_EQ(bar->onMouseDown(p, CButtonState::kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(bar->onMouseDown(p, kL | CButtonState::kShift), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  auto fits = verticalBar(100, 50);
  EXPECT_EQ(fits->onMouseDown(p, kL), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  // Outside the track (the 2-point rim).
  CPoint rim(8, 99);
  EXPECT_EQ(bar->onMouseDown(rim, kL), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
}

TEST(Scrollbar, WheelMovesByTheIncrementAndATenthWithShift) {
  struct Case {
    uint32_t buttons;
    CMouseWheelAxis axis;
    bool handled;
    float value;
  };
  const Case cases[] = {
      {0, kMouseWheelAxisY, true, 0.45f},                              // 0.5 - 1 * 0.05
      {CButtonState::kShift, kMouseWheelAxisY, true, 0.495f},          // 0.5 - 1 * 0.1 * 0.05
      {CButtonState::kMouseWheelInverted, kMouseWheelAxisY, true, 0.55f},
      {CButtonState::kControl, kMouseWheelAxisY, false, 0.5f},
      {0, kMouseWheelAxisX, false, 0.5f},  // not this bar's axis
  };
  for (const auto& c : cases) {
    auto bar = verticalBar(100, 400);
    bar->setValue(0.5f);
    bar->setDirty(false);
    EXPECT_EQ(bar->onWheel(CPoint(), c.axis, 1.f, c.buttons), c.handled) << c.buttons;
    EXPECT_FLOAT_EQ(bar->getValue(), c.value) << c.buttons;
  }
  auto fits = verticalBar(100, 50);
  EXPECT_FALSE(fits->onWheel(CPoint(), kMouseWheelAxisY, 1.f, 0));
}

class ScrollViewTest : public FrameTest {
protected:
  static constexpr int32_t kVOnly = CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame;

  CScrollView* makeView(const CRect& r, const CRect& cs, int32_t style, bool attach = true) {
    auto* v = new CScrollView(r, cs, style, 16);
    if (attach)
      frame->addView(v);
    else
      detached = owned(v);
    return v;
  }
  void tickAt(uint32_t ticks) {
    platform.setTicks(ticks);
    frame->getAnimator()->onTimer();
  }
  SharedPointer<CScrollView> detached;
};

TEST_F(ScrollViewTest, HoldingTheTrackStepsAfter250ThenEvery80Milliseconds) {
  // Thumb 25 in a 96 track: one step is 25 / 96 of the range.
  auto bar = verticalBar(100, 400);
  const float step = 25.f / 96.f;
  CPoint p(8, 90);  // below the thumb (2 ... 27)
  ASSERT_EQ(bar->onMouseDown(p, kL), kMouseEventHandled);
  EXPECT_FLOAT_EQ(bar->getValue(), step);
  platform.advance(249);
  EXPECT_FLOAT_EQ(bar->getValue(), step);
  platform.advance(1);
  EXPECT_FLOAT_EQ(bar->getValue(), 2 * step);
  platform.advance(80);
  EXPECT_FLOAT_EQ(bar->getValue(), 3 * step);
  platform.advance(80);  // clamped: the thumb (73 ... 98) now holds the pointer
  EXPECT_FLOAT_EQ(bar->getValue(), 1.f);
  platform.advance(80);
  EXPECT_FLOAT_EQ(bar->getValue(), 1.f);
  bar->onMouseUp(p, kL);
  EXPECT_FALSE(bar->isStepping());
}

TEST_F(ScrollViewTest, ABarOverAContainerFourTimesItsHeightHasAQuarterThumb) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), kVOnly);
  ASSERT_NE(view->getVerticalScrollbar(), nullptr);
  EXPECT_EQ(view->getHorizontalScrollbar(), nullptr);
  EXPECT_EQ(view->getVerticalScrollbar()->getViewSize(), CRect(84, 0, 100, 100));
  EXPECT_EQ(view->getScrollContainer()->getViewSize(), CRect(0, 0, 84, 100));
  EXPECT_DOUBLE_EQ(view->getVerticalScrollbar()->getScrollerLength(), 25.);

  // A container smaller than the view: no thumb, and the wheel does not scroll.
  view->setContainerSize(CRect(0, 0, 84, 60));
  EXPECT_EQ(view->getVerticalScrollbar()->getScrollerLength(), 0.);
  EXPECT_FALSE(view->getVerticalScrollbar()->onWheel(CPoint(90, 50), kMouseWheelAxisY, 1.f, 0));
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0));
}

TEST_F(ScrollViewTest, BarValuesScrollTheContent) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 300, 400),
                        kVOnly | CScrollView::kHorizontalScrollbar);
  auto* child = addView(view, "c", CRect(0, 0, 300, 400));
  // Scroll container 84 x 84: vertical range 400 - 84 = 316, horizontal 300 - 84 = 216.
  ASSERT_EQ(view->getScrollContainer()->getViewSize(), CRect(0, 0, 84, 84));
  view->getVerticalScrollbar()->setValue(0.5f);
  view->valueChanged(view->getVerticalScrollbar());
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 158));  // int(316 * 0.5)
  EXPECT_EQ(child->getViewSize(), CRect(0, -158, 300, 242));
  view->getHorizontalScrollbar()->setValue(0.25f);
  view->valueChanged(view->getHorizontalScrollbar());
  EXPECT_EQ(view->getScrollOffset(), CPoint(-54, 158));  // int(0 - 216 * 0.25)
  EXPECT_EQ(child->getViewSize(), CRect(-54, -158, 246, 242));
  EXPECT_EQ(child->getMouseableArea(), CRect(-54, -158, 246, 242));

  view->resetScrollOffset();
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0));
  EXPECT_EQ(child->getViewSize(), CRect(0, 0, 300, 400));
}

TEST_F(ScrollViewTest, MakeRectVisibleScrollsExactlyAsFarAsNeeded) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), kVOnly);
  auto* child = addView(view, "c", CRect(0, 0, 84, 400));
  view->makeRectVisible(CRect(0, 40, 50, 90));  // inside: nothing
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0));
  view->makeRectVisible(CRect(0, 100, 50, 130));  // 30 below the bottom
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 30));
  EXPECT_FLOAT_EQ(view->getVerticalScrollbar()->getValue(), 0.1f);  // 30 / (400 - 100)
  EXPECT_EQ(child->getViewSize().top, -30);
  view->makeRectVisible(CRect(0, -10, 50, 20));  // 10 above the top
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 20));
}

TEST_F(ScrollViewTest, MakeRectVisibleWithAFrameUsesTheContainerOrigin) {
  // With a frame the scroll container sits at (1, 1) and is 98 high; range 400 - 98 = 302.
  // A rectangle ending 151 past the bottom: offset 151, value 151 / 302 = 0.5 (measured from
  // the container's top 1 it would be 150 / 302 and land on 150).
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), CScrollView::kVerticalScrollbar);
  ASSERT_EQ(view->getScrollContainer()->getViewSize().top, 1);
  view->makeRectVisible(CRect(0, 200, 50, 249));  // bottom 249 - 98 = 151
  EXPECT_FLOAT_EQ(view->getVerticalScrollbar()->getValue(), 0.5f);
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 151));
}

TEST_F(ScrollViewTest, MakeRectVisibleScrollsSidewaysBothWays) {
  struct Case {
    int32_t style;
    CCoord containerWidth;  // the scroll container's width
  };
  // Frameless: the container is the full 100 wide. With a frame it is 98 wide at x 1, but
  // the visible width counts the frame: 98 + 2 = 100 either way.
  for (const Case c : {Case{CScrollView::kHorizontalScrollbar | CScrollView::kDontDrawFrame, 100},
                       Case{CScrollView::kHorizontalScrollbar, 98}}) {
    auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 400, 84), c.style);
    ASSERT_EQ(view->getScrollContainer()->getViewSize().getWidth(), c.containerWidth);
    view->makeRectVisible(CRect(50, 0, 100, 20));  // right edge on the visible width: nothing
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0)) << c.style;
    // 30 past the right edge: offset 0 + (100 - 130) = -30, value 30 / (400 - 100) = 0.1;
    // the bar scrolls by int(-(400 - width) * 0.1): -30 for both widths (302 * 0.1 = 30.2).
    view->makeRectVisible(CRect(90, 0, 130, 20));
    EXPECT_FLOAT_EQ(view->getHorizontalScrollbar()->getValue(), 0.1f) << c.style;
    EXPECT_EQ(view->getScrollOffset(), CPoint(-30, 0)) << c.style;
    // 10 before the left edge: offset -30 - (-10) = -20, value 20 / 300; int(-302 * 20 / 300)
    // = int(-20.13) is -20 as well.
    view->makeRectVisible(CRect(-10, 0, 20, 20));
    EXPECT_FLOAT_EQ(view->getHorizontalScrollbar()->getValue(), 20.f / 300.f) << c.style;
    EXPECT_EQ(view->getScrollOffset(), CPoint(-20, 0)) << c.style;
    frame->removeView(view);
  }
}

TEST_F(ScrollViewTest, TheFocusViewIsScrolledIntoSight) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), kVOnly | CScrollView::kFollowFocusView);
  auto* control = new TestControl(CRect(0, 150, 50, 170));
  control->setWantsFocus(true);
  view->addView(control);
  frame->platformOnActivate(true);
  frame->setFocusView(control);
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 70));  // bottom 170 - visible 100
  EXPECT_EQ(control->getViewSize(), CRect(0, 80, 50, 100));
  // Without the style the view stays.
  auto* other = makeView(CRect(100, 0, 200, 100), CRect(0, 0, 84, 400), kVOnly);
  auto* hidden = new TestControl(CRect(0, 150, 50, 170));
  hidden->setWantsFocus(true);
  other->addView(hidden);
  frame->setFocusView(hidden);
  EXPECT_EQ(other->getScrollOffset(), CPoint(0, 0));
}

TEST_F(ScrollViewTest, AutoHideShowsBarsOnlyWhereTheContentDoesNotFit) {
  const int32_t style = CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar |
                        CScrollView::kDontDrawFrame | CScrollView::kAutoHideScrollbars;
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 90, 50), style);
  EXPECT_EQ(view->getActiveScrollbars(), 0);
  EXPECT_EQ(view->getScrollContainer()->getViewSize(), CRect(0, 0, 100, 100));
  // Taller content needs the vertical bar; its 16 points leave 84 < 90: the horizontal too.
  view->setContainerSize(CRect(0, 0, 90, 200));
  EXPECT_EQ(view->getActiveScrollbars(), CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar);
  EXPECT_EQ(view->getVerticalScrollbar()->getViewSize(), CRect(84, 0, 100, 85));  // 100 - (16 - 1)
  EXPECT_EQ(view->getHorizontalScrollbar()->getViewSize(), CRect(0, 84, 85, 100));
  EXPECT_EQ(view->getScrollContainer()->getViewSize(), CRect(0, 0, 84, 84));
  // Back to small content: both hidden again.
  view->setContainerSize(CRect(0, 0, 60, 60));
  EXPECT_EQ(view->getActiveScrollbars(), 0);
  EXPECT_FALSE(view->getVerticalScrollbar()->isVisible());
  EXPECT_FALSE(view->getHorizontalScrollbar()->isVisible());
}

TEST_F(ScrollViewTest, TheOnlyChildsSizeBecomesTheContainerSize) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 100), kVOnly);
  auto* child = addView(view, "c", CRect(0, 0, 84, 100));
  child->setViewSize(CRect(0, 0, 84, 500));
  EXPECT_EQ(view->getContainerSize(), CRect(0, 0, 84, 500));
  EXPECT_DOUBLE_EQ(view->getVerticalScrollbar()->getScrollerLength(), 20.);  // 100 * 100 / 500
  // With a second child the container size stays.
  addView(view, "d", CRect(0, 0, 10, 10));
  child->setViewSize(CRect(0, 0, 84, 600));
  EXPECT_EQ(view->getContainerSize(), CRect(0, 0, 84, 500));
}

TEST_F(ScrollViewTest, ChildrenGoToTheScrollContainer) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), kVOnly);
  auto* child = addView(view, "c", CRect(0, 0, 10, 10));
  EXPECT_EQ(child->getParentView(), view->getScrollContainer());
  EXPECT_EQ(view->getNbViews(), 1);
  EXPECT_EQ(view->getView(0), child);
  view->removeAll();
  EXPECT_EQ(view->getNbViews(), 0);
  EXPECT_EQ(view->getScrollContainer()->getParentView(), view);
}

TEST_F(ScrollViewTest, OffsetsAreRoundedAndAnOpaqueContainerScrollsTheWindow) {
  auto* view = makeView(CRect(10, 20, 110, 120), CRect(0, 0, 84, 400), kVOnly);
  auto* sc = view->getScrollContainer();
  sc->setTransparency(false);
  window->setScrollResult(true);
  window->clearCalls();
  sc->setScrollOffset(CPoint(0, 10.4));
  EXPECT_EQ(sc->getScrollOffset(), CPoint(0, 10));
  sc->setScrollOffset(CPoint(0, 10.3));  // the same whole pixel: nothing
  sc->setScrollOffset(CPoint(0, 12.5));  // floor(13) = 13
  EXPECT_EQ(sc->getScrollOffset(), CPoint(0, 13));
  // Visible part in frame coordinates, moved up by the change.
  EXPECT_EQ(window->getCalls(),
            (std::vector<std::string>{"scrollRect 10 20 94 120 0 -10", "scrollRect 10 20 94 120 0 -3"}));
  // A window that cannot scroll gets the part invalidated instead.
  window->setScrollResult(false);
  window->clearCalls();
  sc->setScrollOffset(CPoint(0, 0));
  EXPECT_EQ(window->getCalls(), (std::vector<std::string>{"scrollRect 10 20 94 120 0 13", "invalidRect 10 20 94 120"}));
}

TEST_F(ScrollViewTest, OffsetsAreClampedToTheContainer) {
  // Scroll container 84 x 84 over 300 x 400: x from 0 - (300 - 84) = -216 to the right edge,
  // y from the top 0 to the bottom 400.
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 300, 400),
                        kVOnly | CScrollView::kHorizontalScrollbar);
  view->setScrollOffset(CPoint(-1000, -50));
  EXPECT_EQ(view->getScrollOffset(), CPoint(-216, 0));
  view->setScrollOffset(CPoint(0, 1000));
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 400));
}

TEST_F(ScrollViewTest, ContentNarrowerThanTheViewKeepsTheOffsetAtOrLeftOfTheOrigin) {
  // Scroll container 84 wide over content 50 wide: the excess 50 - 84 is negative, so it is the
  // content width, and x runs from 0 - 50 = -50 to 50. The offset stays 0 and is never positive-clamped.
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 50, 400), kVOnly);
  auto* sc = view->getScrollContainer();
  EXPECT_EQ(sc->getScrollOffset(), CPoint(0, 0));
  sc->setScrollOffset(CPoint(-1000, 0));
  EXPECT_EQ(sc->getScrollOffset(), CPoint(-50, 0));
  sc->setScrollOffset(CPoint(0, 0));
  EXPECT_EQ(sc->getScrollOffset(), CPoint(0, 0));
}

TEST(ScrollContainer, AutoDragDistancesPastTheEdgeBands) {
  CScrollContainer sc(CRect(0, 0, 100, 100), CRect(0, 0, 100, 400));
  struct Case {
    CPoint p;
    float x, y;
    bool result;
  };
  const Case cases[] = {
      {{4, 50}, -6, 0, true},    // 4 - (0 + 10)
      {{50, 50}, 0, 0, false},   // strictly inside both bands
      {{95, 95}, 5, 5, true},    // 95 - (100 - 10)
      {{10, 90}, 0, 0, false},   // on the bands' inner edges: 10 - 10 and 90 - 90
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    float x = 1, y = 1;
    EXPECT_EQ(sc.getAutoDragDistances(cases[i].p, x, y), cases[i].result) << i;
    EXPECT_EQ(x, cases[i].x) << i;
    EXPECT_EQ(y, cases[i].y) << i;
  }
}

TEST_F(ScrollViewTest, AnOverlayBarShowsForASecondAndFadesWithinATenth) {
  const int32_t style = kVOnly | CScrollView::kOverlayScrollbars;
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 100, 400), style);
  CScrollbar* bar = view->getVerticalScrollbar();
  // Overlay: the content runs under the bar, which is drawn over it.
  EXPECT_EQ(view->getScrollContainer()->getViewSize(), CRect(0, 0, 100, 100));
  EXPECT_EQ(view->CViewContainer::getView(0), view->getScrollContainer());
  EXPECT_FLOAT_EQ(bar->getAlphaValue(), 0.001f);

  view->makeRectVisible(CRect(0, 100, 10, 130));
  EXPECT_EQ(bar->getAlphaValue(), 1.f);
  tickAt(5000);  // the fade starts
  tickAt(6000);  // 1000 ms: still fully shown
  EXPECT_EQ(bar->getAlphaValue(), 1.f);
  tickAt(6100);
  EXPECT_FLOAT_EQ(bar->getAlphaValue(), 0.001f);
}

TEST_F(ScrollViewTest, ACopyHasItsOwnBarsAndContainer) {
  auto* view = makeView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), kVOnly, false);
  addView(view, "c", CRect(0, 0, 84, 400));
  auto copy = owned(static_cast<CScrollView*>(view->newCopy()));
  ASSERT_NE(copy->getVerticalScrollbar(), nullptr);
  EXPECT_NE(copy->getVerticalScrollbar(), view->getVerticalScrollbar());
  EXPECT_NE(copy->getScrollContainer(), view->getScrollContainer());
  EXPECT_EQ(copy->getVerticalScrollbar()->getListener(), copy.get());
  EXPECT_EQ(copy->getNbViews(), 1);
  // The copy scrolls its own content.
  copy->getVerticalScrollbar()->setValue(1.f);
  copy->valueChanged(copy->getVerticalScrollbar());
  EXPECT_EQ(copy->getScrollOffset(), CPoint(0, 300));
  EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0));
}

}  // namespace
