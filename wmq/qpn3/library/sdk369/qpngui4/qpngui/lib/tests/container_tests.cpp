/*
 * Pins down how a view container hands mouse, wheel, drop and drawing calls to its children, and
 * how it orders, resizes, copies and releases them. Recording views append what they receive to
 * one shared log, so comparing the log checks both who was called and in which order. A handled
 * press makes a child the holder of the mouse; moves and the release then go to it until the
 * release, a refused move or its removal ends the hold. A view passed to addView hands its
 * creation reference to the container, so the raw pointers kept by the tests are good only while
 * the container keeps the view.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// The log is declared before the container because the recording views write to it; the container
// and its views are thus destroyed first.
class ContainerTest : public testing::Test {
protected:
  // Creates a recording view, gives it to the parent (the fixture's container if none is named)
  // and returns a borrowed pointer. Views added later lie above earlier ones, so the order of
  // calls decides which one is hit first.
  RecordingView* add(const char* name, const CRect& r, CViewContainer* parent = nullptr) {
    auto* v = new RecordingView(name, r, &log);
    (parent ? parent : container.get())->addView(v);
    return v;
  }
  // The container takes the point by non-const reference, so a named local is needed. With the
  // container at (0, 0), its own and its parent's coordinates agree.
  CMouseEventResult press(CCoord x, CCoord y, uint32_t buttons = CButtonState::kLButton) {
    CPoint p(x, y);
    return container->onMouseDown(p, buttons);
  }

  EventLog log;
  SharedPointer<CViewContainer> container = owned(new CViewContainer(CRect(0, 0, 100, 100)));
};

// The point (15, 15) lies in both views. The top one is asked first and declines; only if it is
// transparent does the press go on to the view below, otherwise the container itself answers not
// handled.
TEST_F(ContainerTest, UnhandledPressFallsThroughOnlyTransparentChildren) {
  struct Case {
    bool topTransparent;
    CMouseEventResult expected;
    EventLog events;
  };
  const Case cases[] = {
      {true, kMouseEventHandled, {"top down 15 15", "bottom down 15 15"}},
      {false, kMouseEventNotHandled, {"top down 15 15"}},
  };
  for (const Case& c : cases) {
    // Releases the views of the round before; without this they would lie under the new ones and
    // could be hit as well.
    container->removeAll();
    log.clear();
    add("bottom", CRect(0, 0, 20, 20));
    RecordingView* top = add("top", CRect(10, 10, 30, 30));
    top->downResult = kMouseEventNotHandled;
    top->setTransparency(c.topTransparent);
    EXPECT_EQ(press(15, 15), c.expected);
    EXPECT_EQ(log, c.events);
  }
}

TEST_F(ContainerTest, HandledPressCapturesUntilUp) {
  RecordingView* view = add("v", CRect(0, 0, 10, 10));
  EXPECT_EQ(press(5, 5), kMouseEventHandled);
  EXPECT_EQ(container->getMouseDownView(), view);
  CPoint outside(50, 60);
  // (50, 60) is far outside the 10 x 10 view, yet the move still reaches it: while a holder
  // exists, the position no longer chooses the receiver.
  EXPECT_EQ(container->onMouseMoved(outside, 0), kMouseEventHandled);
  // The release goes to the holder and the container answers handled whatever it says.
  CPoint p(70, 70);
  EXPECT_EQ(container->onMouseUp(p, 0), kMouseEventHandled);
  EXPECT_EQ(container->getMouseDownView(), nullptr);
  EXPECT_EQ(log, (EventLog{"v down 5 5", "v moved 50 60", "v up 70 70"}));

  // A moved answer of 2 ends the capture.
  press(5, 5);
  view->movedResult = kMouseEventNotHandled;
  EXPECT_EQ(container->onMouseMoved(outside, 0), kMouseEventNotHandled);
  EXPECT_EQ(container->getMouseDownView(), nullptr);
  // No holder is left after the refused move, so the release goes to nobody and counts as not
  // handled.
  EXPECT_EQ(container->onMouseUp(p, 0), kMouseEventNotHandled);
}

TEST_F(ContainerTest, ChildRemovedInItsOwnPressDoesNotHoldTheMouse) {
  RecordingView* view = add("v", CRect(0, 0, 10, 10));
  // The view gives up its place and the container's reference while its own press handler is still
  // running. If the container recorded it as holder afterwards, the next move or release would go
  // to a view that is gone. The test must not touch the view pointer after the press either.
  view->onDown = [this](RecordingView* self) { container->removeView(self, true); };
  EXPECT_EQ(press(5, 5), kMouseEventHandled);
  EXPECT_EQ(container->getMouseDownView(), nullptr);
  EXPECT_FALSE(container->hasChildren());
  CPoint p(5, 5);
  EXPECT_EQ(container->onMouseUp(p, 0), kMouseEventNotHandled);
}

// Removal outside a press has to clear the holder too, or the release would be sent to a view that
// has been released.
TEST_F(ContainerTest, RemovingTheHolderReleasesTheMouse) {
  RecordingView* view = add("v", CRect(0, 0, 10, 10));
  press(5, 5);
  container->removeView(view);
  CPoint p(5, 5);
  EXPECT_EQ(container->onMouseUp(p, 0), kMouseEventNotHandled);
}

TEST_F(ContainerTest, ModifierClickGoesToTheListenerOnly) {
  struct Listener : IControlListener {
    void valueChanged(CControl*) override {}
    // Notes the button state of each click it is asked about; the return value decides whether the
    // click is used up.
    int32_t controlModifierClicked(CControl*, CButtonState b) override {
      clicks.push_back(b.getButtonState());
      return accept;
    }
    std::vector<uint32_t> clicks;
    int32_t accept{1};
  } listener;
  // Counts the presses that get past the listener to the control.
  struct PressControl : TestControl {
    using TestControl::TestControl;
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
      ++presses;
      return kMouseEventHandled;
    }
    int presses{0};
  };
  auto* control = new PressControl(CRect(0, 0, 10, 10), &listener);
  container->addView(control);
  EXPECT_EQ(press(5, 5, CButtonState::kLButton | CButtonState::kControl), kMouseEventHandled);
  // The listener answered 1, so the click ends there and the control does not see it, although the
  // container reports it as handled.
  EXPECT_EQ(control->presses, 0);
  EXPECT_EQ(press(5, 5, CButtonState::kLButton), kMouseEventHandled);  // no modifier: the control's
  EXPECT_EQ(control->presses, 1);
  // With the answer 0 the listener is still asked first, and the press then goes on to the
  // control.
  listener.accept = 0;
  press(5, 5, CButtonState::kLButton | CButtonState::kShift);
  EXPECT_EQ(control->presses, 2);
  // Both values share the left button bit 0x02, joined with control 0x20 or shift 0x10. The plain
  // press is missing from the list, so the listener is asked only when a modifier is held.
  EXPECT_EQ(listener.clicks, (std::vector<uint32_t>{0x22, 0x12}));
}

// With the right flag alone both edges move: 10 to 40 becomes 40 to 70. With both flags of an axis
// the near edge stays and the far one follows, so 10 to 40 becomes 10 to 70.
TEST_F(ContainerTest, ChildrenFollowResizeByTheirFlags) {
  struct Case {
    uint32_t flags;
    CRect expected;
  };
  // The container grows by 30 to the right and 20 down.
  const Case cases[] = {
      {CView::kAutosizeRight, CRect(40, 10, 70, 20)},                            // moves
      {CView::kAutosizeLeft | CView::kAutosizeRight, CRect(10, 10, 70, 20)},     // stretches
      {CView::kAutosizeNone, CRect(10, 10, 40, 20)},                             // stays
      {CView::kAutosizeBottom | CView::kAutosizeTop, CRect(10, 10, 40, 40)},     // stretches down
  };
  for (const Case& c : cases) {
    // A resize changes the child for good, so each case needs a new parent and child.
    auto parent = owned(new CViewContainer(CRect(0, 0, 100, 50)));
    auto* child = new CView(CRect(10, 10, 40, 20));
    child->setAutosizeFlags(c.flags);
    parent->addView(child);
    parent->setViewSize(CRect(0, 0, 130, 70));
    EXPECT_EQ(child->getViewSize(), c.expected) << c.flags;
    // The mouseable area has to follow the view's rectangle; otherwise the child would be drawn in
    // one place and clicked in another.
    EXPECT_EQ(child->getMouseableArea(), c.expected) << c.flags;
  }
}

// The shares add up to the whole growth, so the columns still touch and the last one ends at the
// parent's new right edge, 60.
TEST_F(ContainerTest, ColumnContainerSharesGrowthAmongItsChildren) {
  auto parent = owned(new CViewContainer(CRect(0, 0, 30, 10)));
  parent->setAutosizeFlags(CView::kAutosizeColumn);
  std::vector<CView*> columns;
  for (int i = 0; i < 3; ++i) {
    columns.push_back(new CView(CRect(10 * i, 0, 10 * i + 10, 10)));
    parent->addView(columns.back());
  }
  parent->setViewSize(CRect(0, 0, 60, 10));
  // Each widens by 30 / 3 = 10 and column i shifts by i * 10.
  EXPECT_EQ(columns[0]->getViewSize(), CRect(0, 0, 20, 10));
  EXPECT_EQ(columns[1]->getViewSize(), CRect(20, 0, 40, 10));
  EXPECT_EQ(columns[2]->getViewSize(), CRect(40, 0, 60, 10));
}

TEST_F(ContainerTest, SizeChangeUnderAnOffsetTransformIsAVector) {
  auto parent = owned(new CViewContainer(CRect(0, 0, 100, 100)));
  parent->setTransform(CGraphicsTransform().translate(5, 7));
  auto* child = new CView(CRect(10, 10, 20, 20));
  child->setAutosizeFlags(CView::kAutosizeRight | CView::kAutosizeBottom);
  parent->addView(child);
  // Width +10 only: the offset (5, 7) must not leak into the deltas.
  parent->setViewSize(CRect(0, 0, 110, 100));
  // The child moves by the 10 of added width. Its top stays at 10 because the height did not
  // change, which the 7 of the transform would spoil if it were counted.
  EXPECT_EQ(child->getViewSize(), CRect(20, 10, 30, 20));
  // Under a scale of 2 the children see half the change.
  parent->setTransform(CGraphicsTransform().scale(2, 2));
  // The width goes from 110 to 130, which is 20 outside and 20 / 2 = 10 inside, so the child's
  // left edge moves from 20 to 30.
  parent->setViewSize(CRect(0, 0, 130, 100));
  EXPECT_EQ(child->getViewSize(), CRect(30, 10, 40, 20));
}

TEST_F(ContainerTest, SizeToFitRepeatsTheMargins) {
  auto parent = owned(new CViewContainer(CRect(5, 5, 500, 500)));
  // Without children there is nothing to fit: the call fails and the size stays as it was.
  EXPECT_FALSE(parent->sizeToFit());
  EXPECT_EQ(parent->getViewSize(), CRect(5, 5, 500, 500));
  parent->addView(new CView(CRect(10, 20, 40, 50)));
  parent->addView(new CView(CRect(30, 4, 60, 30)));
  // Together the children span (10, 4, 60, 50): the left edge comes from the first, the top from
  // the second. The left gap of 10 is repeated on the right and the top gap of 4 at the bottom,
  // while the container's own origin (5, 5) stays.
  ASSERT_TRUE(parent->sizeToFit());
  // right = 5 + 60 + 10, bottom = 5 + 50 + 4
  EXPECT_EQ(parent->getViewSize(), CRect(5, 5, 75, 59));
}

TEST_F(ContainerTest, DrawingClipsEachChildAndMultipliesAlpha) {
  HeadlessPlatform platform;
  auto parent = owned(new CViewContainer(CRect(10, 10, 110, 110)));
  add("a", CRect(0, 0, 30, 30), parent);
  add("b", CRect(20, 20, 80, 80), parent)->setAlphaValue(0.5f);
  add("hidden", CRect(0, 0, 30, 30), parent)->setVisible(false);
  // Visible, but beyond the 50 x 50 part that is updated, so it is skipped like the hidden one and
  // leaves no log entry.
  add("outside", CRect(60, 60, 70, 70), parent);
  auto context = owned(HeadlessDrawContext::create(200, 200));
  context->setGlobalAlpha(0.8f);
  parent->drawRect(context, CRect(0, 0, 60, 60));
  // The update (0, 0, 60, 60) meets the container at (10, 10, 60, 60): (0, 0, 50, 50) inside.
  // Each child is clipped to its rectangle within it and drawn with 0.8 times its alpha.
  EXPECT_EQ(log, (EventLog{"a draw 0 0 30 30 clip 0 0 30 30 alpha 0.8",
                           "b draw 20 20 50 50 clip 20 20 50 50 alpha 0.4"}));
  // Alpha and transform are back at their earlier values, so whatever is drawn next with this
  // context is not shifted or faded.
  EXPECT_FLOAT_EQ(context->getGlobalAlpha(), 0.8f);
  EXPECT_EQ(context->getCurrentTransform(), CGraphicsTransform());
}

// The transparency flag suppresses the background only for an opaque colour. A colour with alpha
// 128 is painted in spite of the flag, and without the flag the opaque one is painted too.
TEST_F(ContainerTest, TransparentContainerPaintsOnlyATranslucentColour) {
  HeadlessPlatform platform;
  struct Case {
    bool transparent;
    CColor color;
    bool paints;
  };
  const Case cases[] = {
      {true, CColor(0, 0, 0, 255), false},
      {true, CColor(0, 0, 0, 128), true},
      {false, CColor(0, 0, 0, 255), true},
  };
  for (const Case& c : cases) {
    auto parent = owned(new CViewContainer(CRect(0, 0, 10, 10)));
    parent->setTransparency(c.transparent);
    parent->setBackgroundColor(c.color);
    auto context = owned(HeadlessDrawContext::create(20, 20));
    parent->drawBackgroundRect(context, CRect(0, 0, 10, 10));
    const auto calls = context->getCalls();
    const bool painted = std::any_of(calls.begin(), calls.end(), [](const std::string& s) {
      return s.rfind("drawRect", 0) == 0;
    });
    EXPECT_EQ(painted, c.paints) << int(c.color.alpha);
  }
}

TEST_F(FrameTest, ContainerInvalidationAndMouseUnderAScaleTransform) {
  // Records the areas its child asks to repaint instead of passing them on, so they can be read in
  // the outer container's coordinates.
  struct Parent : CViewContainer {
    using CViewContainer::CViewContainer;
    void invalidRect(const CRect& r) override { rects.push_back(r); }
    std::vector<CRect> rects;
  };
  auto* outer = new Parent(CRect(0, 0, 200, 200));
  frame->addView(outer);
  auto* inner = new CViewContainer(CRect(10, 10, 40, 40));
  outer->addView(inner);
  inner->setTransform(CGraphicsTransform().scale(2, 2));
  // Drops any requests made while the views were added and the transform was set; the list below
  // should hold only those from the three calls that follow.
  outer->rects.clear();
  // Scaled to (2, 2, 10, 10), then moved by the container's origin (10, 10): (12, 12, 20, 20).
  inner->invalidRect(CRect(1, 1, 5, 5));
  // Becomes (30, 30, 50, 50) in the parent and is cut at 40. The container's own rectangle is not
  // scaled; the transform applies to its content.
  inner->invalidRect(CRect(10, 10, 20, 20));  // doubled, then cut at the container's edge
  inner->invalidRect(CRect(50, 50, 60, 60));  // outside: nothing
  EXPECT_EQ(outer->rects, (std::vector<CRect>{CRect(12, 12, 20, 20), CRect(30, 30, 40, 40)}));

  outer->rects.clear();
  addView(inner, "v", CRect(0, 0, 20, 20));
  CPoint p(30, 30);
  inner->onMouseDown(p, CButtonState::kLButton);
  EXPECT_EQ(log, EventLog{"v down 10 10"});  // (30 - 10) / 2
}

TEST_F(ContainerTest, PointSearchesAndOrder) {
  RecordingView* bottom = add("bottom", CRect(0, 0, 50, 50));
  auto* box = new CViewContainer(CRect(0, 0, 50, 50));
  container->addView(box);
  // Deep search over a container without a view at the point ends there.
  EXPECT_EQ(container->getViewAt(CPoint(5, 5), kSearchDeep), nullptr);
  // With containers included, the box itself is the answer when it has no view at the point.
  EXPECT_EQ(container->getViewAt(CPoint(5, 5), kSearchDeep | kSearchIncludeContainers), box);
  EXPECT_EQ(container->getViewAt(CPoint(5, 5)), bottom);  // flat: containers are passed over

  EXPECT_EQ(container->getView(0), bottom);
  // Two views are present, so index 2 is past the end: a lookup gives null and a move to that
  // place is refused.
  EXPECT_EQ(container->getView(2), nullptr);
  EXPECT_FALSE(container->changeViewZOrder(bottom, 2));
  EXPECT_TRUE(container->changeViewZOrder(box, 0));
  EXPECT_TRUE(container->changeViewZOrder(box, 0));  // already there: still true
  EXPECT_EQ(container->getView(0), box);
}

TEST_F(ContainerTest, AddBeforeAnotherContainersViewAppendsAndReports) {
  AssertionRecorder asserts;
  auto other = owned(new CViewContainer(CRect()));
  auto* stranger = new CView(CRect());
  other->addView(stranger);
  add("first", CRect());
  auto* view = new CView(CRect());
  // The named view is not a child here, so there is no place before it. The new view is still
  // taken, at the end behind "first", and the mistake is reported rather than returned as a
  // failure.
  EXPECT_TRUE(container->addView(view, stranger));
  EXPECT_EQ(container->getView(1), view);
  // The text is compared whole, so a change in how or where the report is raised has to be
  // followed here.
  EXPECT_EQ(asserts.reports, std::vector<std::string>{"cviewcontainer:397"});
  EXPECT_FALSE(container->addView(nullptr));
}

TEST_F(ContainerTest, RemoveAllWithAndWithoutRelease) {
  // Counts living instances through a counter outside the views, so destruction can be seen
  // without touching a pointer that may be gone.
  struct Counted : CView {
    Counted(int* alive) : CView(CRect()), alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int* alive;
  };
  int alive = 0;
  auto* a = new Counted(&alive);
  auto* b = new Counted(&alive);
  container->addView(a);
  container->addView(b);
  container->removeAll(false);
  EXPECT_EQ(alive, 2);  // the creator's references are back with the caller
  // Adding the view again hands the caller's reference back to the container. Only b is still the
  // caller's to release.
  container->addView(a);
  // Releases the container's children: a is destroyed, b is not among them and stays alive.
  container->removeAll(true);
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(container->hasChildren());
  b->forget();
  EXPECT_EQ(alive, 0);
}

TEST_F(ContainerTest, CopyHoldsCopiesOfTheChildrenInOrder) {
  container->addView(new CView(CRect(1, 1, 2, 2)));
  container->addView(new CView(CRect(3, 3, 4, 4)));
  // The copy comes with a reference for the caller, which owned takes over. The cast is needed to
  // reach the container's own methods.
  auto copy = owned(static_cast<CViewContainer*>(container->newCopy()));
  ASSERT_EQ(copy->getNbViews(), 2);
  EXPECT_EQ(copy->getView(0)->getViewSize(), CRect(1, 1, 2, 2));
  EXPECT_EQ(copy->getView(1)->getViewSize(), CRect(3, 3, 4, 4));
  // The children are separate objects, so changing or releasing one container's views leaves the
  // other's alone.
  EXPECT_NE(copy->getView(0), container->getView(0));
  EXPECT_FALSE(copy->getView(0)->isAttached());
}

// The container passes on the child's own answer to a wheel event, and answers false when no child
// lies under the point.
TEST_F(ContainerTest, WheelAndDragGoToTheChildUnderThePoint) {
  RecordingView* view = add("v", CRect(10, 10, 20, 20));
  EXPECT_TRUE(container->onWheel(CPoint(15, 15), 2.f, CButtonState()));
  view->wheelResult = false;
  EXPECT_FALSE(container->onWheel(CPoint(15, 15), 2.f, CButtonState()));
  EXPECT_FALSE(container->onWheel(CPoint(50, 50), 2.f, CButtonState()));
  log.clear();
  // A drop without an entry still ends with a leave.
  EXPECT_TRUE(container->onDrop(nullptr, CPoint(12, 13)));
  EXPECT_EQ(log, (EventLog{"v drop 12 13", "v dragLeave 12 13"}));
  // The drop ends the drag, so no child may stay recorded as its target.
  EXPECT_EQ(container->getDropTarget(), nullptr);
}

}  // namespace
