/*
 * Drives a CFrame through a headless window and checks what comes out on either side: the
 * rectangles the window is asked to redraw, and the events the views receive. The fixture supplies
 * the frame, its window, an editor and a shared log in which the recording views write what
 * reaches them. Time is set by hand through the platform's ticks. Much of the behaviour hangs on
 * event processing: rectangles are collected and work is queued while an event runs, and both are
 * dealt with at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "qpngui/lib/cdropsource.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// Keeps the scales in the order they arrive, so that a test sees missing and surplus notices
// alike.
struct ScaleListener : IScaleFactorChangedListener {
  void onScaleFactorChanged(CFrame*, double scale) override { scales.push_back(scale); }
  std::vector<double> scales;
};

TEST_F(FrameTest, ZoomedInvalidationReachesTheWindowOnceAtTheEventsEnd) {
  ASSERT_TRUE(frame->setZoom(2));
  RecordingView* view = addView(frame, "v", CRect(0, 0, 100, 100));
  // Zooming and adding the view may already have sent rectangles, so the test counts from here.
  const std::size_t start = window->getInvalidRects().size();
  std::size_t seenByQueuedWork = 0;
  // The body runs in the middle of a mouse event, the state in which the frame holds rectangles
  // back and accepts queued work.
  view->onDown = [&](RecordingView*) {
    frame->invalidRect(CRect(10.2, 10.2, 20.7, 20.7));
    frame->invalidRect(CRect(10.2, 10.2, 20.7, 20.7));
    frame->invalidRect(CRect(12, 12, 14, 14));  // inside the first: adds nothing
    EXPECT_TRUE(frame->isProcessingEvent());
    // The lambda counts what the window has received when it runs. It would see 0 if queued work
    // came before the collected rectangles.
    EXPECT_TRUE(frame->doAfterEventProcessing([&] { seenByQueuedWork = window->getInvalidRects().size() - start; }));
    EXPECT_EQ(window->getInvalidRects().size(), start);  // still collected
  };
  EXPECT_EQ(down(20, 20), kMouseEventHandled);
  // Corners doubled and rounded: floor(20.4 + 0.5) = 20, floor(41.4 + 0.5) = 41.
  ASSERT_EQ(window->getInvalidRects().size(), start + 1);
  EXPECT_EQ(window->getInvalidRects().back(), CRect(20, 20, 41, 41));
  EXPECT_EQ(seenByQueuedWork, 1u);  // the queued work ran after the hand-over
  EXPECT_FALSE(frame->isProcessingEvent());
  // Outside an event the work is refused, so a caller that gets false has to do it itself.
  EXPECT_FALSE(frame->doAfterEventProcessing([] {}));
}

TEST_F(FrameTest, LargerRectangleReplacesTheCoveredOne) {
  // Constructing the collector is enough to attach it to the frame; the rectangles below go to it
  // and not to the window.
  CFrame::CollectInvalidRects collector(frame);
  frame->invalidRect(CRect(10, 10, 20, 20));
  frame->invalidRect(CRect(30, 30, 40, 40));
  frame->invalidRect(CRect(0, 0, 25, 25));
  // The new rectangle covers (10, 10, 20, 20), which is dropped, but not (30, 30, 40, 40). It goes
  // to the end and does not take the place of the one it replaced.
  EXPECT_EQ(collector.getRects(), (std::vector<CRect>{CRect(30, 30, 40, 40), CRect(0, 0, 25, 25)}));
  // More than 16 ms after the last hand-over the collection goes out at once.
  platform.setTicks(platform.getTicks() + 17);
  frame->invalidRect(CRect(50, 50, 60, 60));
  EXPECT_TRUE(collector.getRects().empty());
  // The two rectangles still held and the new one make three; the covered one does not reach the
  // window.
  EXPECT_EQ(window->getInvalidRects().size(), 3u);
}

TEST_F(FrameTest, InvalidRectRoundsEachCornerHalfUp) {
  struct Case {
    CRect in, out;
  };
  // Outside an event the rectangle goes to the window at once, each coordinate floor(v + 0.5).
  const Case cases[] = {
      {CRect(0.5, 1.49, 20.5, 30.51), CRect(1, 1, 21, 31)},
      {CRect(-0.6, -0.5, 9.4, 9.6), CRect(-1, 0, 9, 10)},
  };
  // Halves go up for negative values too: -0.5 + 0.5 gives 0, while -0.6 + 0.5 = -0.1 gives -1.
  // Just below a half goes down: 1.49 + 0.5 = 1.99 gives 1.
  for (const Case& c : cases) {
    frame->invalidRect(c.in);
    ASSERT_FALSE(window->getInvalidRects().empty());
    EXPECT_EQ(window->getInvalidRects().back(), c.out);
  }
}

TEST_F(FrameTest, CollectionGoesOutOnlyMoreThan16MsAfterTheLastHandOver) {
  const uint32_t start = platform.getTicks();
  const std::size_t sent = window->getInvalidRects().size();
  // Nothing has been handed over yet, so the waiting time runs from the moment the collector is
  // made.
  CFrame::CollectInvalidRects collector(frame);
  frame->invalidRect(CRect(0, 0, 10, 10));
  platform.setTicks(start + 16);  // 16 - 0 is not more than 16
  frame->invalidRect(CRect(20, 20, 30, 30));
  EXPECT_EQ(collector.getRects().size(), 2u);
  EXPECT_EQ(window->getInvalidRects().size(), sent);
  platform.setTicks(start + 17);
  // This rectangle finds 17 ticks gone by, more than 16, and leaves together with the two that
  // were waiting.
  frame->invalidRect(CRect(40, 40, 50, 50));
  EXPECT_TRUE(collector.getRects().empty());
  EXPECT_EQ(window->getInvalidRects().size(), sent + 3);
}

TEST_F(FrameTest, ZoomResizesTheFrameAndTellsTheListeners) {
  ScaleListener listener;
  frame->registerScaleFactorChangedListener(&listener);
  frame->platformScaleFactorChanged(1.5);
  frame->platformScaleFactorChanged(1.5);  // unchanged: no second notice
  ASSERT_TRUE(frame->setZoom(2));
  EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 600, 400));
  EXPECT_EQ(frame->getTransform(), CGraphicsTransform(2, 0, 0, 2, 0, 0));
  // Listeners get platform scale times zoom: 1.5 * 1 at first, then 1.5 * 2 = 3.
  EXPECT_EQ(listener.scales, (std::vector<double>{1.5, 3.0}));

  // A refused resize keeps size and transform, and nobody is told.
  window->setRefuseResize(true);
  EXPECT_FALSE(frame->setZoom(3));
  EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 600, 400));
  EXPECT_EQ(frame->getTransform(), CGraphicsTransform(2, 0, 0, 2, 0, 0));
  EXPECT_EQ(frame->getZoom(), 2.0);
  window->setRefuseResize(false);
  // The editor can turn down a new size as well as the window can, and the zoom must stay as it
  // was in that case too.
  editor.allowResize = false;
  EXPECT_FALSE(frame->setZoom(1));
  editor.allowResize = true;

  // A fraction of a point rounds up: ceil(300 * 1.004 = 301.2) = 302, ceil(200 * 1.004 = 200.8) = 201.
  ASSERT_TRUE(frame->setZoom(1.004));
  // The size is worked out from the unzoomed 300 x 200, not from the current 600 x 400, so
  // repeated zooming does not pile up rounding.
  EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 302, 201));

  // Zero, negative, NaN and infinite factors are refused before they can reach the size or the
  // transform.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(frame->setZoom(bad)) << bad;
  // The third notice belongs to the zoom of 1.004; none of the refused calls added one.
  EXPECT_EQ(listener.scales.size(), 3u);
  // The listener ends with this function while the fixture still holds the frame, so it must be
  // taken out first.
  frame->unregisterScaleFactorChangedListener(&listener);
}

TEST_F(FrameTest, IdlePassInvalidatesDirtyViewsAndADirtyFrame) {
  RecordingView* view = addView(frame, "v", CRect(10, 10, 20, 20));
  // Uses up whatever dirtiness the set-up left behind, so that the passes below see just what the
  // test marks.
  frame->idle();
  window->clearCalls();
  const std::size_t start = window->getInvalidRects().size();
  view->setDirty(true);
  frame->setBackgroundColor(CColor(1, 2, 3));  // the frame itself is dirty now
  frame->idle();
  // Both frame and view are dirty, yet one rectangle goes out: the frame's own covers everything,
  // and that pass leaves the child's flag set.
  ASSERT_EQ(window->getInvalidRects().size(), start + 1);
  EXPECT_EQ(window->getInvalidRects().back(), CRect(0, 0, 300, 200));
  // The qualified call reads the frame's own flag. The child is still dirty at this point and is
  // not what is being asked about.
  EXPECT_FALSE(frame->CView::isDirty());
  // The next pass reaches the children again.
  frame->idle();
  ASSERT_EQ(window->getInvalidRects().size(), start + 2);
  EXPECT_EQ(window->getInvalidRects().back(), CRect(10, 10, 20, 20));
  // Both flags are cleared by now, so a third pass sends nothing.
  frame->idle();
  EXPECT_EQ(window->getInvalidRects().size(), start + 2);
}

// In the log, containers give the position relative to their own corner and plain views relative
// to their parent. At (35, 35) c2, whose corner is at (10, 10), logs 25 and c3, whose corner is at
// (20, 20), logs 15. The view v lies in c3 and logs 15 as well.
TEST_F(FrameTest, MouseEntersOutermostFirstAndLeavesInnermostFirst) {
  auto* c1 = addContainer(frame, "c1", CRect(0, 0, 200, 200));
  auto* c2 = addContainer(c1, "c2", CRect(10, 10, 100, 100));
  auto* c3 = addContainer(c2, "c3", CRect(10, 10, 80, 80));
  addView(c3, "v", CRect(10, 10, 50, 50));
  addView(c3, "w", CRect(55, 10, 65, 20));
  auto* s1 = addContainer(frame, "s1", CRect(200, 0, 300, 200));
  addContainer(s1, "s2", CRect(10, 10, 90, 90));

  move(35, 35);
  EXPECT_EQ(log, (EventLog{"c1 entered 35 35", "c2 entered 25 25", "c3 entered 15 15", "v entered 15 15",
                           "v moved 15 15"}));
  // The list holds the whole chain under the mouse: c1, c2, c3 and v.
  EXPECT_EQ(frame->getMouseViews().size(), 4u);
  // From v to its sibling w: the containers stay.
  log.clear();
  // In c3's coordinates the mouse is at (80 - 20, 35 - 20) = (60, 15), outside v and inside w.
  // Both views log that new position, the one being left included.
  move(80, 35);
  EXPECT_EQ(log, (EventLog{"v exited 60 15", "w entered 60 15", "w moved 60 15"}));
  log.clear();
  // The old chain is left completely before the new one is entered, as the two share no container.
  move(250, 50);
  EXPECT_EQ(log, (EventLog{"w exited 230 30", "c3 exited 230 30", "c2 exited 240 40", "c1 exited 250 50",
                           "s1 entered 50 50", "s2 entered 40 40"}));
  log.clear();
  CPoint out(400, 400);
  // Leaving the window empties the chain just as a move does, innermost first. The point lies
  // outside the frame and is still converted: s2's corner is at (210, 10), hence 190 and 390.
  frame->platformOnMouseExited(out, 0);
  EXPECT_EQ(log, (EventLog{"s2 exited 190 390", "s1 exited 200 400"}));
  EXPECT_TRUE(frame->getMouseViews().empty());
}

TEST_F(FrameTest, HeldMouseFreezesTheViewsUnderIt) {
  RecordingView* a = addView(frame, "a", CRect(0, 0, 50, 50));
  addView(frame, "b", CRect(100, 0, 150, 50));
  move(10, 10);
  down(10, 10);
  log.clear();
  // The position lies over b, but the pressed view goes on receiving the moves until the button is
  // released.
  move(120, 10);  // captured by a: no exit, no entry
  CPoint out(400, 400);
  frame->platformOnMouseExited(out, 0);
  EXPECT_EQ(log, EventLog{"a moved 120 10"});
  // Leaving the window does not end the press either, so a drag can go out of the window and come
  // back.
  EXPECT_EQ(frame->getMouseDownView(), a);
  up(120, 10);
  EXPECT_EQ(frame->getMouseDownView(), nullptr);
}

TEST_F(FrameTest, ModalViewConfinesPressesAndDrags) {
  addView(frame, "a", CRect(0, 0, 100, 100));
  auto* modal = new RecordingView("m", CRect(200, 0, 300, 100), &log);
  ASSERT_TRUE(frame->setModalView(modal));
  auto* other = new CView(CRect());
  EXPECT_FALSE(frame->setModalView(other));  // one at a time
  // The refused view was not taken over, so the test still owns it and has to release it.
  other->forget();
  log.clear();
  // Without a modal view this press would land on a; now it is not passed on, and the lookup below
  // finds nothing there either.
  EXPECT_EQ(down(50, 50), kMouseEventNotHandled);
  EXPECT_EQ(frame->getViewAt(CPoint(50, 50)), nullptr);
  auto data = CDropSource::create("x", 1, IDataPackage::kText);
  frame->platformOnDragEnter(data, CPoint(50, 50));
  EXPECT_FALSE(frame->platformOnDrop(data, CPoint(50, 50)));
  // Press, drag and drop over a leave no entry: a receives none of them.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(down(250, 50), kMouseEventHandled);
  up(250, 50);
  // The release brings the views under the mouse up to date: only the modal view is there.
  EXPECT_EQ(log, (EventLog{"m down 250 50", "m up 250 50", "m entered 250 50"}));

  EXPECT_TRUE(frame->setModalView(nullptr));
  EXPECT_EQ(frame->getModalView(), nullptr);
  // Ending the modal state takes the view out of the frame but leaves its reference with the test.
  EXPECT_FALSE(frame->isChild(modal));
  modal->forget();  // not released by the frame
}

TEST_F(FrameTest, TabMovesTheFocusWhichSurvivesDeactivation) {
  RecordingView* a = addView(frame, "a", CRect(0, 0, 10, 10));
  addView(frame, "plain", CRect(20, 0, 30, 10));
  RecordingView* b = addView(frame, "b", CRect(40, 0, 50, 10));
  // The view named plain is not given this setting, so Tab has to pass over it.
  a->setWantsFocus(true);
  b->setWantsFocus(true);

  frame->setFocusView(b);  // inactive: only noted
  EXPECT_EQ(frame->getFocusView(), nullptr);
  frame->platformOnActivate(true);
  EXPECT_EQ(frame->getFocusView(), b);
  EXPECT_FALSE(key(VKEY_TAB));  // nothing after b: the focus goes
  EXPECT_EQ(frame->getFocusView(), nullptr);
  // With no focus, Tab starts from the beginning and finds a.
  EXPECT_TRUE(key(VKEY_TAB));
  EXPECT_EQ(frame->getFocusView(), a);
  EXPECT_TRUE(key(VKEY_TAB));
  EXPECT_EQ(frame->getFocusView(), b);
  // Shift turns the direction round: from b back to a, again past plain.
  EXPECT_TRUE(key(VKEY_TAB, MODIFIER_SHIFT));
  EXPECT_EQ(frame->getFocusView(), a);

  // Deactivation clears the focus but remembers the view, which the next activation puts back.
  frame->platformOnActivate(false);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  frame->platformOnActivate(true);
  EXPECT_EQ(frame->getFocusView(), a);

  // A focus view taken out meanwhile is not restored.
  frame->platformOnActivate(false);
  frame->removeView(a);
  frame->platformOnActivate(true);
  // With the remembered view gone, activation looks for the first view that wants the focus, which
  // is b.
  EXPECT_EQ(frame->getFocusView(), b);
}

TEST_F(FrameTest, KeysGoToHooksLastFirstThenTheFocusChain) {
  // Logs its name and gives a fixed answer: -1 passes the key on, 0 stops it.
  struct Hook : IKeyboardHook {
    Hook(const char* name, int32_t answer, EventLog* log) : name(name), answer(answer), log(log) {}
    int32_t onKeyDown(const KeyCode&, CFrame* frame) override {
      log->push_back(name);
      // Takes the hook out while the frame is still going through its hooks. The list must survive
      // a change made during the dispatch.
      if (unregisterSelf)
        frame->unregisterKeyboardHook(this);
      return answer;
    }
    int32_t onKeyUp(const KeyCode&, CFrame*) override { return -1; }
    std::string name;
    int32_t answer;
    EventLog* log;
    bool unregisterSelf{false};
  };
  Hook zero("zero", 0, &log);
  Hook other("other", -1, &log);
  frame->registerKeyboardHook(&zero);
  frame->registerKeyboardHook(&other);
  auto* box = addContainer(frame, "box", CRect(0, 0, 100, 100));
  RecordingView* focus = addView(box, "f", CRect(0, 0, 10, 10));
  focus->setWantsFocus(true);
  frame->platformOnActivate(true);
  ASSERT_EQ(frame->getFocusView(), focus);
  log.clear();

  // The last registered is asked first; 0 keeps the key from the views.
  KeyCode k;
  k.character = 'a';
  other.unregisterSelf = true;  // takes effect after this dispatch
  EXPECT_EQ(frame->onKeyDown(k), 0);
  // The hook other answers -1, so zero is asked as well. Its 0 ends the search, and the focus view
  // logs no key.
  EXPECT_EQ(log, (EventLog{"other", "zero"}));

  log.clear();
  zero.answer = -1;
  EXPECT_EQ(frame->onKeyDown(k), -1);
  // The hook other is gone by now and zero lets the key through, so it reaches the focus view.
  // Nobody takes it, and the result stays -1.
  EXPECT_EQ(log, (EventLog{"zero", "f key"}));
  log.clear();
  focus->keyResult = 1;
  // The platform call reports a plain yes or no: the view's answer of 1 comes back as true.
  EXPECT_TRUE(frame->platformOnKeyDown(k));
  // The hook is local to this test and must not stay registered once it is gone; other has already
  // removed itself.
  frame->unregisterKeyboardHook(&zero);
}

TEST_F(FrameTest, CloseInsideAHandlerTearsDownAfterTheEvent) {
  // Run under AddressSanitizer too: the frame and the view go while their handlers run.
  RecordingView* view = addView(frame, "v", CRect(0, 0, 10, 10));
  bool ran = false;
  CFrame* f = frame;
  // The frame closes inside the handler below, so the fixture must not be left with a pointer to
  // it.
  frame = nullptr;
  view->onDown = [&](RecordingView* self) {
    f->doAfterEventProcessing([&] { ran = true; });
    // Removes the view and releases it while its own handler is on the stack. The dispatch must
    // keep it alive until the handler returns.
    f->removeView(self, true);
    f->close();
  };
  CPoint p(5, 5);
  f->platformOnMouseDown(p, CButtonState::kLButton);
  // Work queued before the close is still carried out, although the frame goes in the same event.
  EXPECT_TRUE(ran);
  EXPECT_TRUE(platform.getFrames().empty());  // the window went with the frame
}

TEST_F(FrameTest, CopyDoesNotTearTheSharedDataDownTwice) {
  addView(frame, "v", CRect(0, 0, 10, 10));
  auto* copy = static_cast<CFrame*>(frame->newCopy());
  EXPECT_EQ(copy->getNbViews(), 1);
  EXPECT_EQ(copy->getEditor(), &editor);
  // Destroys the copy. If this also tore down the data it shares with the original, the checks
  // below would find no window or reach freed data.
  copy->forget();
  // The original still has its window and data.
  EXPECT_EQ(frame->getPlatformFrame(), window);
  EXPECT_EQ(frame->getKnobMode(), 0);
}

TEST_F(FrameTest, TeardownWarnsOfObserversLeftRegistered) {
  struct Observer : IMouseObserver {
    void onMouseEntered(CView*, CFrame*) override {}
    void onMouseExited(CView*, CFrame*) override {}
    CMouseEventResult onMouseMoved(CFrame*, const CPoint&, const CButtonState&) override {
      return kMouseEventNotHandled;
    }
    CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) override {
      return kMouseEventNotHandled;
    }
  } observer;
  frame->registerMouseObserver(&observer);
  DebugRecorder debug;
  // The observer is still registered at this point, which is what triggers the warning. It is
  // declared in the test body and so outlives the frame.
  frame->close();
  frame = nullptr;
  EXPECT_EQ(debug.text,
            "Warning: Mouse Observers are not cleaned up correctly.\n If you register a mouse oberver you must "
            "also unregister it !\n");
}

TEST_F(FrameTest, WindowQueriesAndSettingsDefaults) {
  // This frame has no editor and is not opened, so it has no window to ask; the settings fall back
  // to their defaults.
  auto closed = owned(new CFrame(CRect(0, 0, 10, 10), nullptr));
  CCoord x = 7;
  CCoord y = 8;
  EXPECT_FALSE(closed->getWindowPosition(x, y));
  // A failed query leaves the caller's coordinates untouched.
  EXPECT_EQ(x, 7);
  EXPECT_FALSE(closed->open(nullptr));
  EXPECT_EQ(closed->getKnobMode(), 0);
  EXPECT_EQ(closed->getFocusColor(), CColor(255, 0, 0, 255));
  EXPECT_EQ(closed->getFocusWidth(), 2.0);
  // Without a window there is nothing to create an offscreen context from, and the result is null.
  EXPECT_EQ(COffscreenContext::create(closed.get(), 10, 10), nullptr);

  editor.knobMode = 2;
  // With an editor present its answer is used in place of the default, and a later change in the
  // editor shows through.
  EXPECT_EQ(frame->getKnobMode(), 2);
  frame->setFocusWidth(3.5);
  frame->setFocusColor(CColor(1, 2, 3, 4));
  EXPECT_EQ(frame->getFocusWidth(), 3.5);
  EXPECT_EQ(frame->getFocusColor(), CColor(1, 2, 3, 4));
  EXPECT_FALSE(frame->open(&parentWindow));  // attached already
  window->setMouse(CPoint(40, 30), CButtonState::kLButton);
  frame->setZoom(2);
  CPoint where;
  ASSERT_TRUE(frame->getCurrentMouseLocation(where));
  EXPECT_EQ(where, CPoint(80, 60));
  EXPECT_EQ(frame->getCurrentMouseButtons(), CButtonState(CButtonState::kLButton));
  auto offscreen = owned(COffscreenContext::create(frame, 10, 10));
  EXPECT_TRUE(offscreen);
}

TEST_F(FrameTest, ScrollFallsBackToInvalidationAndClipboardIsKept) {
  const std::size_t start = window->getInvalidRects().size();
  frame->scrollRect(CRect(0, 0, 10, 10), CPoint(0, 5));
  // The window did not scroll by itself, so the frame asks for a redraw instead. Once the window
  // reports success, the second call adds no rectangle.
  ASSERT_EQ(window->getInvalidRects().size(), start + 1);
  window->setScrollResult(true);
  frame->scrollRect(CRect(0, 0, 10, 10), CPoint(0, 5));
  EXPECT_EQ(window->getInvalidRects().size(), start + 1);
  auto data = CDropSource::create("t", 1, IDataPackage::kText);
  frame->setClipboard(data);
  // The frame hands back the same package object, not a copy of its contents.
  EXPECT_EQ(frame->getClipboard().get(), data.get());
  EXPECT_EQ(window->getPlatformType(), PlatformType::kHWND);
}

TEST_F(FrameTest, DumpHierarchyIndentsByDepth) {
  auto* box = new CViewContainer(CRect(0, 0, 50, 50));
  frame->addView(box);
  box->addView(new CView(CRect(1, 2, 3, 4)));
  DebugRecorder debug;
  frame->dumpHierarchy();
  // One tab for each level below the frame. The sizes are differences and not corners: (1, 2, 3,
  // 4) is 3 - 1 = 2 wide and 4 - 2 = 2 high.
  EXPECT_EQ(debug.text,
            "left:   0, top:   0, width: 300, height: 200 (Mouse Enabled) \n"
            "\tleft:   0, top:   0, width:  50, height:  50 (Mouse Enabled) \n"
            "\t\tleft:   1, top:   2, width:   2, height:   2 (Mouse Enabled) \n");
}

TEST_F(FrameTest, FocusRingIsFilledAroundTheFocusView) {
  RecordingView* view = addView(frame, "v", CRect(10, 10, 20, 20));
  view->setWantsFocus(true);
  frame->setFocusDrawingEnabled(true);
  // Activation gives the focus to the one view that wants it; without a focus view there would be
  // no ring to draw.
  frame->platformOnActivate(true);
  auto context = owned(HeadlessDrawContext::create(300, 200));
  frame->platformDrawRect(context, CRect(0, 0, 300, 200));
  // No IFocusDrawing: the view's rectangle and the same grown by 2, filled even-odd after
  // the children; the ring's bounds grown by 1 are remembered.
  EXPECT_EQ(frame->getLastDrawnFocus(), CRect(7, 7, 23, 23));
  const auto& primitives = context->getPrimitives();
  ASSERT_FALSE(primitives.empty());
  // The ring has to be the last primitive, or the children would be drawn over it. Its colour is
  // the frame's default focus colour.
  EXPECT_EQ(primitives.back().state.fillColor, CColor(255, 0, 0, 255));
  EXPECT_EQ(primitives.back().state.drawMode, CDrawMode(0xF0000001u));
}

TEST_F(FrameTest, NewFocusInvalidatesTheViewGrownByTheFocusWidth) {
  frame->platformOnActivate(true);  // before the view comes: activation would focus it
  RecordingView* view = addView(frame, "v", CRect(10, 10, 20, 20));
  view->setWantsFocus(true);
  frame->setFocusDrawingEnabled(true);
  frame->setFocusWidth(5);
  const std::size_t start = window->getInvalidRects().size();
  frame->setFocusView(view);
  // The view itself, then its rectangle grown by 5 on each side: (5, 5, 25, 25).
  const auto& rects = window->getInvalidRects();
  // Makes sure something was added, so that the search below covers the new rectangles and not
  // those sent earlier.
  ASSERT_GT(rects.size(), start);
  EXPECT_EQ(frame->getFocusView(), view);
  EXPECT_NE(std::find(rects.begin() + start, rects.end(), CRect(5, 5, 25, 25)), rects.end());
}

}  // namespace
