/*
 * Clicks a splash screen control inside a frame and follows the effect on its value, its splash
 * view and the frame's modal view. A press on the control raises the value to 1 and makes the
 * splash view modal; a press on that view takes both back. The plain control does this at once,
 * while the animated one fades the view's alpha on timer ticks that the tests produce by advancing
 * the platform clock. The press must come before the clock moves, because it starts the fade.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/controls/csplashscreen.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

class SplashTest : public FrameTest {
protected:
  SharedPointer<CBitmap> art = owned(new CBitmap(80, 60));
  ReportedValues listener;
};

TEST_F(SplashTest, PlainScreenShowsAndHidesTheSplashView) {
  auto* screen = new CSplashScreen(CRect(0, 0, 20, 20), &listener, 1, art, CRect(100, 100, 180, 160));
  frame->addView(screen);
  CView* splash = screen->getSplashView();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->getViewSize(), CRect(100, 100, 180, 160));

  EXPECT_EQ(down(5, 5, CButtonState::kRButton), kMouseEventNotHandled);
  EXPECT_EQ(screen->getValue(), 0.f);
  // This result ends the click at the press, so the test sends no release.
  EXPECT_EQ(down(5, 5), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(screen->getValue(), 1.f);
  EXPECT_EQ(frame->getModalView(), splash);
  EXPECT_EQ(listener.values, (std::vector<float>{1.f}));

  // The point is outside the 20 x 20 control but inside the splash rectangle, so the press reaches
  // the modal view and hides it.
  down(120, 120);  // on the modal splash view
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_EQ(screen->getValue(), 0.f);
  EXPECT_EQ(listener.values, (std::vector<float>{1.f, 0.f}));
  EXPECT_EQ(splash->getNbReference(), 1);  // still the screen's
}

TEST_F(SplashTest, RefusedModalViewSetsTheValueButReportsNothing) {
  auto* screen = new CSplashScreen(CRect(0, 0, 20, 20), &listener, 1, art, CRect(100, 100, 180, 160));
  frame->addView(screen);
  auto* other = new CView(CRect(200, 0, 210, 10));
  ASSERT_TRUE(frame->setModalView(other));
  CPoint p(5, 5);
  // Calls the control directly, since a press sent through the frame would go to the modal view.
  screen->onMouseDown(p, CButtonState::kLButton);
  EXPECT_EQ(screen->getValue(), 1.f);
  EXPECT_TRUE(listener.values.empty());
  EXPECT_EQ(frame->getModalView(), other);
  // Hiding takes the value down but leaves a modal view that is not the splash view.
  screen->hideSplash();
  EXPECT_EQ(screen->getValue(), 0.f);
  EXPECT_EQ(frame->getModalView(), other);
  frame->setModalView(nullptr);
  // Ending the modal state leaves the test's own reference from new, which has to be given back
  // here.
  other->forget();
}

TEST_F(SplashTest, CopyHasItsOwnSplashView) {
  auto screen = owned(new CSplashScreen(CRect(0, 0, 20, 20), &listener, 1, art, CRect(1, 2, 3, 4)));
  auto copy = owned(static_cast<CSplashScreen*>(screen->newCopy()));
  ASSERT_NE(copy->getSplashView(), nullptr);
  EXPECT_NE(copy->getSplashView(), screen->getSplashView());
  EXPECT_EQ(copy->getSplashView()->getViewSize(), CRect(1, 2, 3, 4));
  EXPECT_EQ(copy->getDisplayArea(), CRect(1, 2, 3, 4));
}

TEST_F(SplashTest, AnimatedScreenFadesInAsTheSquareOfTimeAndOutOnAClick) {
  auto* screen = new CAnimationSplashScreen(CRect(0, 0, 20, 20), 1, nullptr, art);
  frame->addView(screen);
  EXPECT_TRUE(screen->sizeToFit());
  // The 80 x 60 splash view centred in the 300 x 200 frame.
  EXPECT_EQ(screen->getSplashRect(), CRect(110, 70, 190, 130));
  CView* splash = screen->getSplashView();

  down(5, 5);
  EXPECT_EQ(frame->getModalView(), splash);
  // The control refuses the mouse while the fade runs and accepts it again once the fade out has
  // ended.
  EXPECT_FALSE(screen->getMouseEnabled());
  EXPECT_EQ(splash->getAlphaValue(), 0.f);
  // The first tick only sets the start time, so the fade is measured from 16 and not from the
  // press.
  platform.advance(16);   // first tick: start at 16
  platform.advance(160);  // t = 160: (160 / 500)^2
  EXPECT_NEAR(splash->getAlphaValue(), 0.1024f, 1e-6);
  platform.advance(160);  // t = 320: (320 / 500)^2
  EXPECT_NEAR(splash->getAlphaValue(), 0.4096f, 1e-6);
  // 160 + 160 + 192 = 512 is past the 500 ms duration, so the alpha is held at 1 instead of
  // following the square further.
  platform.advance(192);  // t = 512: done
  EXPECT_EQ(splash->getAlphaValue(), 1.f);

  down(150, 100);  // a click on the splash view fades it out
  // The value drops at the click, but the splash view stays modal until its fade out is finished.
  EXPECT_EQ(screen->getValue(), 0.f);
  EXPECT_FALSE(splash->getMouseEnabled());
  EXPECT_EQ(frame->getModalView(), splash);
  // Again one tick to set the start, then 512 ms to pass the 500 ms duration.
  platform.advance(16 + 512);
  EXPECT_EQ(splash->getAlphaValue(), 0.f);
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_TRUE(screen->getMouseEnabled());
  EXPECT_TRUE(splash->getMouseEnabled());
}

TEST_F(SplashTest, AnimatedScreenWithAnotherIndexShowsAndHidesAtOnce) {
  auto* screen = new CAnimationSplashScreen(CRect(0, 0, 20, 20), 1, nullptr, art);
  frame->addView(screen);
  screen->setSplashRect(CRect(100, 100, 180, 160));
  screen->setAnimationIndex(1);
  down(5, 5);
  CView* splash = screen->getSplashView();
  EXPECT_EQ(frame->getModalView(), splash);
  // No clock step comes before this check, so the full alpha cannot be the result of a fade.
  EXPECT_EQ(splash->getAlphaValue(), 1.f);
  EXPECT_TRUE(screen->getMouseEnabled());
  down(120, 120);
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_EQ(screen->getValue(), 0.f);
}

TEST_F(SplashTest, ClosingTheFrameMidFadeReleasesEverything) {
  auto* screen = new CAnimationSplashScreen(CRect(0, 0, 20, 20), 1, nullptr, art);
  frame->addView(screen);
  screen->setSplashRect(CRect(100, 100, 180, 160));
  down(5, 5);
  platform.advance(100);
  down(120, 120);
  // The two steps add up to 200 ms, less than one 500 ms fade, so the frame closes with the
  // animation unfinished.
  platform.advance(100);
  frame->close();
  frame = nullptr;
  // Runs the clock well past the end of a fade, so that a timer left behind would fire after the
  // views are gone.
  platform.advance(1000);
  EXPECT_EQ(platform.getRunningTimerCount(), 0u);
}

}  // namespace
