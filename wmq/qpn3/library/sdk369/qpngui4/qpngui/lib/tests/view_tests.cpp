/*
 * Exercises the view class on its own, from rectangles and hit testing to attributes, backgrounds,
 * attach notifications, idle calls and the text dump. Views are held by owned or released with
 * forget, while those given to addView belong to their parent. Small local subclasses and
 * listeners record what the kit calls on them, and the tests compare these records. Where time or
 * a frame matters, a headless platform is advanced by hand or FrameTest opens a frame. The
 * Dependency tests do without views and check how messages reach dependents at once or after a
 * deferral.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qpngui/lib/kitmessages.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessgraphicspath.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

TEST(View, NewViewAndItsRectangles) {
  auto view = owned(new CView(CRect(10, 20, 110, 70)));
  EXPECT_EQ(view->getViewFlags(), CView::kMouseEnabled | CView::kVisible);
  EXPECT_FALSE(view->isAttached());
  EXPECT_EQ(view->getAlphaValue(), 1.f);
  EXPECT_EQ(view->getMouseableArea(), CRect(10, 20, 110, 70));
  // Left and top edges are in, right and bottom out.
  EXPECT_TRUE(view->hitTest(CPoint(10, 20)));
  EXPECT_FALSE(view->hitTest(CPoint(110, 70)));
  // Changes the view size only. The mouseable area keeps its old rectangle and must be set
  // separately.
  view->setViewSize(CRect(0, 0, 5, 5));
  EXPECT_EQ(view->getMouseableArea(), CRect(10, 20, 110, 70));
  EXPECT_TRUE(view->isDirty());
  view->setAlphaValue(0.f);
  EXPECT_FALSE(view->isVisible());  // shown needs alpha above 0
}

TEST(View, HitTestPathIsRelativeToTheViewCorner) {
  auto view = owned(new CView(CRect(10, 10, 30, 30)));
  auto path = makeOwned<HeadlessGraphicsPath>();
  path->addRect(CRect(0, 0, 10, 10));
  view->setHitTestPath(path);
  // The point is tested by the path after subtracting the corner (10, 10).
  EXPECT_TRUE(view->hitTest(CPoint(15, 15)));   // (5, 5) on the path
  EXPECT_FALSE(view->hitTest(CPoint(5, 5)));    // (-5, -5) off it
  EXPECT_FALSE(view->hitTest(CPoint(25, 25)));  // (15, 15): in the area, off the path
}

TEST(View, HorizontalWheelIsNegated) {
  // Overriding one onWheel hides the other overloads of that name, so the using declaration brings
  // back the one with an axis that the test calls. That one ends in the override here, which
  // stores the distance.
  struct WheelView : CView {
    using CView::CView;
    using CView::onWheel;
    bool onWheel(const CPoint&, const float& d, const CButtonState&) override {
      got = d;
      return true;
    }
    float got{0};
  };
  auto view = owned(new WheelView(CRect(0, 0, 10, 10)));
  view->onWheel(CPoint(), kMouseWheelAxisX, 1.5f, CButtonState());
  // Only the horizontal axis changes sign: 1.5 arrives as -1.5 on X and as 1.5 on Y.
  EXPECT_EQ(view->got, -1.5f);
  view->onWheel(CPoint(), kMouseWheelAxisY, 1.5f, CButtonState());
  EXPECT_EQ(view->got, 1.5f);
}

TEST(View, AttributesOwnTheirBytes) {
  auto view = owned(new CView(CRect()));
  const uint32_t value = 0x01020304;
  // A size of 0 and a null pointer are both refused, and nothing is stored.
  EXPECT_FALSE(view->setAttribute(7, 0, &value));
  EXPECT_FALSE(view->setAttribute(7, 4, nullptr));
  ASSERT_TRUE(view->setAttribute(7, 4, &value));

  uint32_t out = 0;
  uint32_t size = 0;
  EXPECT_FALSE(view->getAttribute(7, 3, &out, size));  // one byte short: nothing copied
  EXPECT_EQ(out, 0u);
  EXPECT_TRUE(view->getAttribute(7, 4, &out, size));
  EXPECT_EQ(out, value);
  EXPECT_EQ(size, 4u);

  // A copy is neither attached nor a subview and keeps its own bytes.
  auto parent = owned(new CViewContainer(CRect(0, 0, 10, 10)));
  // addView takes over a reference, and owned holds the only one. This extra one goes to the
  // parent; removeView with false leaves it with the view, and the forget at the end gives it
  // back.
  view->remember();
  parent->addView(view);
  auto copy = owned(static_cast<CView*>(view->newCopy()));
  EXPECT_FALSE(copy->isSubview());
  EXPECT_TRUE(view->removeAttribute(7));
  EXPECT_FALSE(view->removeAttribute(7));
  // The copy was made while the attribute existed, so removing it from the original does not touch
  // the copy's bytes.
  EXPECT_TRUE(copy->getAttribute(7, 4, &out, size));
  parent->removeView(view, false);
  view->forget();
}

// Controllers are released with the view: counted ones by forget, others by delete.
struct CountedController : IController, IReference {
  // Only counts and never deletes, so the controller can live on the stack. The count starts at 1
  // for the reference that the view takes over.
  void forget() override { --count; }
  void remember() override { ++count; }
  int count{1};
};
struct PlainController : IController {
  explicit PlainController(bool* deleted) : deleted(deleted) {}
  ~PlainController() override { *deleted = true; }
  bool* deleted;
};

template <typename T>
void setController(CView* view, T* controller) {
  // Converted first, because the attribute holds the bytes of an IController pointer. For a class
  // with several bases the address of the T object may differ from that of its IController part.
  IController* c = controller;
  view->setAttribute(kCViewControllerAttribute, sizeof(c), &c);
}

TEST(View, ControllerIsReleasedOnceWithTheView) {
  CountedController counted;
  auto* view = new CView(CRect());
  setController(view, &counted);
  // A copy shares a counted controller and takes its own reference.
  auto* copy = static_cast<CView*>(view->newCopy());
  // 1 for the view plus 1 for the copy. The two forgets below bring it to 0.
  EXPECT_EQ(counted.count, 2);
  copy->forget();
  view->forget();
  EXPECT_EQ(counted.count, 0);

  bool deleted = false;
  view = new CView(CRect());
  // This controller has no count, so two views holding it would delete it twice.
  setController(view, new PlainController(&deleted));
  copy = static_cast<CView*>(view->newCopy());  // not shared: one owner only
  copy->forget();
  EXPECT_FALSE(deleted);
  view->forget();
  EXPECT_TRUE(deleted);
}

TEST(View, ControllerAttributeOfAnotherSizeIsNoPointer) {
  bool deleted = false;
  auto* controller = new PlainController(&deleted);
  auto* view = new CView(CRect());
  // One byte more than a pointer: not read as one.
  uint8_t bytes[sizeof(void*) + 1] = {};
  IController* c = controller;
  std::memcpy(bytes, &c, sizeof(c));
  // On a 64-bit build this is 9 bytes where a pointer has 8. The leading bytes do form a valid
  // pointer, so only the size keeps the view from using it.
  view->setAttribute(kCViewControllerAttribute, sizeof(bytes), bytes);
  view->forget();
  EXPECT_FALSE(deleted);
  // The view left it alone, so the test still owns it.
  delete controller;
}

// Records where it is drawn instead of drawing.
struct SpyBitmap : CBitmap {
  SpyBitmap() : CBitmap(4, 4) {}
  // Skips the base class, so no pixels are needed and only the rectangle and offset are kept.
  void draw(CDrawContext*, const CRect& r, const CPoint& offset, float) override {
    drawn.push_back(r);
    offsets.push_back(offset);
  }
  std::vector<CRect> drawn;
  std::vector<CPoint> offsets;
};

TEST(View, DrawPicksTheBackgroundByMouseState) {
  HeadlessPlatform platform;
  auto normal = owned(new SpyBitmap);
  auto disabled = owned(new SpyBitmap);
  auto view = owned(new CView(CRect(1, 2, 5, 6)));
  auto context = owned(HeadlessDrawContext::create(10, 10));
  view->setBackground(normal);
  view->setDisabledBackground(disabled);
  view->draw(context);
  EXPECT_FALSE(view->isDirty());
  EXPECT_EQ(normal->drawn, std::vector<CRect>{CRect(1, 2, 5, 6)});

  view->setMouseEnabled(false);
  EXPECT_TRUE(view->isDirty());  // the disabled background shows now
  view->draw(context);
  EXPECT_EQ(disabled->drawn.size(), 1u);
  EXPECT_EQ(normal->drawn.size(), 1u);
  // Still disabled for the mouse, but with no disabled background the normal one is drawn again.
  view->setDisabledBackground(nullptr);
  view->draw(context);
  EXPECT_EQ(normal->drawn.size(), 2u);
}

TEST(View, AttachAndRemoveAnswerOnceAndTellListeners) {
  // Installed before the view exists and still there when view.reset() deletes it, so the report
  // is caught.
  AssertionRecorder asserts;
  struct Listener : IViewListenerAdapter {
    void viewAttached(CView*) override { events.push_back("attached"); }
    void viewRemoved(CView*) override { events.push_back("removed"); }
    void viewWillDelete(CView*) override { events.push_back("willDelete"); }
    std::vector<std::string> events;
  } listener;
  auto parent = owned(new CViewContainer(CRect(0, 0, 10, 10)));
  auto view = owned(new CView(CRect()));
  view->registerViewListener(&listener);
  // Removing before attaching and attaching twice both answer false and send no event, which is
  // why the list below has just two entries.
  EXPECT_FALSE(view->removed(parent));
  EXPECT_TRUE(view->attached(parent));
  EXPECT_FALSE(view->attached(parent));
  EXPECT_TRUE(view->removed(parent));
  EXPECT_EQ(listener.events, (std::vector<std::string>{"attached", "removed"}));
  EXPECT_TRUE(asserts.reports.empty());

  // Deleting a view whose listener is still registered is reported.
  view.reset();
  EXPECT_EQ(listener.events.back(), "willDelete");
  // Compared literally, so the file name and line that the kit hands to the handler are part of
  // what is tested.
  EXPECT_EQ(asserts.reports, std::vector<std::string>{"cview:233"});
}

TEST_F(FrameTest, GlobalTransformAddsAncestorCorners) {
  auto* outer = new CViewContainer(CRect(5, 6, 100, 100));
  frame->addView(outer);
  auto* inner = new CViewContainer(CRect(10, 20, 50, 50));
  auto* view = new CView(CRect(1, 1, 3, 3));
  outer->addView(inner);
  inner->addView(view);
  // Corners shifted by 5 + 10 and 6 + 20.
  EXPECT_EQ(view->mapRectToFrame(CRect(1, 1, 3, 3)), CRect(16, 27, 18, 29));
  // A scale of 2 in the inner container doubles before the shift.
  inner->setTransform(CGraphicsTransform().scale(2, 2));
  // Left is 1 * 2 + 10 + 5 = 17, top 1 * 2 + 20 + 6 = 28, right 3 * 2 + 15 = 21, bottom 3 * 2 + 26
  // = 32. The corner of the inner container is not scaled itself.
  EXPECT_EQ(view->mapRectToFrame(CRect(1, 1, 3, 3)), CRect(17, 28, 21, 32));
}

TEST(View, DumpInfoPrintsRectangleAndMarks) {
  DebugRecorder debug;
  auto view = owned(new CView(CRect(10, 20, 110, 70)));
  view->dumpInfo();
  // Numbers are padded to three places. The mouseable area is missing here because it still equals
  // the view rectangle; it appears in the second dump after being changed.
  EXPECT_EQ(debug.text, "left:  10, top:  20, width: 100, height:  50 (Mouse Enabled) ");
  debug.text.clear();
  view->setMouseEnabled(false);
  view->setTransparency(true);
  view->setMouseableArea(CRect(0, 0, 5, 5));
  view->dumpInfo();
  EXPECT_EQ(debug.text,
            "left:  10, top:  20, width: 100, height:  50 (Transparent)  (Mouseable Area: left:   0, top:   0, "
            "width:   5, height:   5 ");
}

TEST(View, IdleViewsAreCalledEvery33MsWhileAttached) {
  HeadlessPlatform platform;
  struct IdleView : CView {
    using CView::CView;
    void onIdle() override {
      ++calls;
      if (other)
        other->setWantsIdle(false);  // a view removed in the pass is not called later in it
    }
    int calls{0};
    CView* other{nullptr};
  };
  auto parent = owned(new CViewContainer(CRect(0, 0, 10, 10)));
  auto* a = new IdleView(CRect());
  auto* b = new IdleView(CRect());
  a->setWantsIdle(true);
  b->setWantsIdle(true);
  parent->addView(a);
  parent->addView(b);
  EXPECT_FALSE(IdleViewUpdater::isRunning());  // nobody attached yet
  parent->attached(parent);                     // stands in for a frame
  EXPECT_TRUE(IdleViewUpdater::isRunning());
  platform.advance(32);
  EXPECT_EQ(a->calls, 0);
  platform.advance(1);  // 1000 / 30 = 33
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  // a is called before b, so on its second call it takes b out of the pass before b's turn.
  a->other = b;
  platform.advance(33);
  EXPECT_EQ(a->calls, 2);
  EXPECT_EQ(b->calls, 1);
  // b already left during the last pass, so a is the last idle view.
  a->setWantsIdle(false);
  EXPECT_FALSE(IdleViewUpdater::isRunning());  // the dispatcher goes with its last view
  // Undoes the attached call above while the container still exists.
  parent->removed(parent);
}

TEST(Dependency, DeferredMessagesAreSentOnceInPointerOrder) {
  struct Dependent : CBaseObject {
    CMessageResult notify(CBaseObject*, IdStringPtr message) override {
      got.push_back(message);
      if (late)
        source->addDependency(late);
      return kMessageNotified;
    }
    std::vector<IdStringPtr> got;
    IDependency* source{nullptr};
    CBaseObject* late{nullptr};
  };
  struct Source : CBaseObject, IDependency {};
  Source source;
  auto dependent = owned(new Dependent);
  auto late = owned(new Dependent);
  source.addDependency(dependent);
  // One array holds both texts, so the order of their addresses is fixed: messages[1] lies above
  // messages[0].
  static const char messages[2][2] = {"a", "b"};
  IdStringPtr a = messages[1];  // the higher address goes first into changed
  IdStringPtr b = messages[0];
  {
    // Ends the deferral when the block is left, and the collected messages go out then.
    IDependency::DeferChanges defer(&source);
    source.changed(a);
    source.changed(b);
    source.changed(a);
    EXPECT_TRUE(dependent->got.empty());
  }
  // a was sent twice but arrives once, and b comes first because its address is lower, not because
  // of the call order.
  EXPECT_EQ(dependent->got, (std::vector<IdStringPtr>{b, a}));

  // Nested deferrals hold the messages until the outermost one ends.
  dependent->got.clear();
  source.deferChanges(true);
  source.deferChanges(true);
  source.changed(a);
  // The count goes from 2 to 1, so the message stays held. The next call brings it to 0 and sends
  // it.
  source.deferChanges(false);
  EXPECT_TRUE(dependent->got.empty());
  source.deferChanges(false);
  EXPECT_EQ(dependent->got, std::vector<IdStringPtr>{a});
  dependent->got.clear();

  // A dependent added during changed is not told in that pass.
  dependent->source = &source;
  dependent->late = late;
  source.changed(a);
  EXPECT_TRUE(late->got.empty());
  // The source lives longer than its dependents, which are declared after it, so both are taken
  // out before they are destroyed.
  source.removeDependency(dependent);
  source.removeDependency(late);
}

TEST(Dependency, UnpairedDeferralIsReportedAndNeverNegative) {
  AssertionRecorder asserts;
  struct Source : CBaseObject, IDependency {};
  Source source;
  // Ends a deferral that was never begun. The count stays at 0; at -1, a later deferChanges(true)
  // would only bring it to 0 and defer nothing.
  source.deferChanges(false);
  EXPECT_EQ(source.getDeferChangeCount(), 0);
  EXPECT_EQ(asserts.reports, std::vector<std::string>{"idependency:95"});
  // Still immediate afterwards.
  struct Dependent : CBaseObject {
    // The comma operator counts the call first and then returns kMessageNotified.
    CMessageResult notify(CBaseObject*, IdStringPtr) override { return ++count, kMessageNotified; }
    int count{0};
  };
  auto dependent = owned(new Dependent);
  source.addDependency(dependent);
  source.changed(kMessageValueChanged);
  EXPECT_EQ(dependent->count, 1);
  source.removeDependency(dependent);
}

}  // namespace
