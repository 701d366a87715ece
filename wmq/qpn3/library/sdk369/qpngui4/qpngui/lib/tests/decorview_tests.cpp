/*
 * Checks the shadow, gradient, layered and OpenGL views by comparing recorded call strings, and in
 * places pixels, from a headless window and drawing context. The fixture draws a view into a fresh
 * context, so what that context has recorded belongs to the last draw alone, while the window's
 * calls pile up until a test clears them. Fake platform layers and OpenGL views come from
 * factories set on the platform and write to a log owned by the test, so the expected lists fix
 * the order of calls as well as their content. A factory must be set before its view is attached,
 * because attaching makes the platform object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "qpngui/lib/cgradientview.h"
#include "qpngui/lib/clayeredviewcontainer.h"
#include "qpngui/lib/copenglview.h"
#include "qpngui/lib/cshadowviewcontainer.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// rfind with position 0 can match only at the start of the string, which makes it a prefix test.
// Arguments follow the call's name in the same string, so a bare name counts the call whatever its
// arguments are.
std::size_t countCalls(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// ---- shadow ----

TEST(ShadowViewContainer, BoxSizesApproximateTheGaussian) {
  // The first m boxes have size w and the others w + 2. For sigma 4, m is 1, which gives 7, 9, 9;
  // for sigma 0, m is 3 and no box is widened; for 1e5, m is negative, so all three are 32767 + 2
  // = 32769.
  struct Case {
    CCoord sigma;
    std::array<int32_t, 3> boxes;
  };
  // E = 12 s^2, w = floor(sqrt(E / 3 + 1)) made odd, m = floor((E - 3w^2 - 12w - 9) / (-4w - 4)).
  const Case cases[] = {
      {4, {7, 9, 9}},     // E 192, w 8 -> 7, m floor(-48 / -32) = 1
      {1, {1, 3, 3}},     // E 12, w 2 -> 1, m floor(-12 / -8) = 1
      {2, {3, 5, 5}},     // E 48, w 4 -> 3, m floor(-24 / -16) = 1
      {3, {5, 7, 7}},     // E 108, w 6 -> 5, m floor(-36 / -24) = 1
      {10, {19, 21, 21}}, // E 1200, w 20 -> 19, m floor(-120 / -80) = 1
      {0, {1, 1, 1}},     // E 0, w 1, m floor(-24 / -8) = 3
      // sqrt(E / 3 + 1) = 200 000 does not fit 16 bits: w holds at 32767 (odd), m is far below 0.
      {1e5, {32769, 32769, 32769}},
      {std::numeric_limits<double>::quiet_NaN(), {1, 1, 1}},  // as blur size 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(CShadowViewContainer::boxBlurSizes(c.sigma), c.boxes) << c.sigma;
}

// Keeps the context of the last draw alive, so that a test can read its calls, primitives and
// pixels after drawInto has returned.
class DecorTest : public FrameTest {
protected:
  // Draws view into a fresh headless context as the frame would.
  HeadlessDrawContext* drawInto(CView* view) {
    // The earlier context is let go here. A reference from getPrimitives, or the pointer returned
    // by an earlier drawInto, must not be used after the next draw.
    context = owned(HeadlessDrawContext::create(300, 200));
    view->drawRect(context, view->getViewSize());
    return context;
  }
  SharedPointer<HeadlessDrawContext> context;
};

// Each rendering of the shadow image needs one offscreen context, so counting those calls counts
// the renderings. The count runs on from the clearCalls below, so each expected number depends on
// all steps before it: a step added in the middle shifts the later ones.
TEST_F(DecorTest, TheShadowIsRenderedAgainOnlyWhenStale) {
  auto* shadow = new CShadowViewContainer(CRect(10, 10, 110, 110));
  auto* box = new CViewContainer(CRect(20, 20, 60, 60));
  box->setBackgroundColor(CColor(255, 0, 0, 255));
  shadow->addView(box);
  frame->addView(shadow);
  auto renders = [&] { return countCalls(window->getCalls(), "createOffscreenContext"); };
  window->clearCalls();

  drawInto(shadow);
  EXPECT_EQ(renders(), 1u);
  EXPECT_EQ(shadow->getScaleFactorUsed(), 1.);
  // The image is black where the child is, and drawn at the intensity below the child.
  auto* image = dynamic_cast<HeadlessBitmap*>(shadow->getBackground()->getPlatformBitmap());
  ASSERT_NE(image, nullptr);
  // (40, 40) is the middle of the child, which spans 20 to 60. It lies 20 pixels from each edge,
  // so the blur mixes in nothing transparent and alpha stays 255, while the child's red has become
  // black.
  EXPECT_EQ(image->getPixel(40, 40), CColor(0, 0, 0, 255));
  const auto& prims = context->getPrimitives();
  auto bitmapDraw = std::find_if(prims.begin(), prims.end(),
                                 [](const auto& p) { return p.call.rfind("drawBitmap", 0) == 0; });
  ASSERT_NE(bitmapDraw, prims.end());
  // No intensity has been set yet, so 0.3 is the default.
  EXPECT_FLOAT_EQ(bitmapDraw->state.globalAlpha, 0.3f);

  drawInto(shadow);
  EXPECT_EQ(renders(), 1u);  // cached
  shadow->setShadowIntensity(0.5f);
  drawInto(shadow);
  EXPECT_EQ(renders(), 1u);  // only the alpha of the image changes
  shadow->setShadowOffset(CPoint(3, 3));
  drawInto(shadow);
  EXPECT_EQ(renders(), 2u);
  shadow->setShadowBlurSize(6);
  drawInto(shadow);
  EXPECT_EQ(renders(), 3u);
  box->setViewSize(CRect(20, 20, 70, 60));  // a child's size
  drawInto(shadow);
  EXPECT_EQ(renders(), 4u);
  shadow->addView(new CView(CRect(0, 0, 5, 5)));
  drawInto(shadow);
  EXPECT_EQ(renders(), 5u);
}

// A box size of 1 keeps the edges sharp, so single pixels can tell a shifted image from an
// unshifted one: the child at x 10 to 20 has to appear at 40 to 50, opaque at 45 and clear at 15.
TEST_F(DecorTest, TheShadowImageIsShiftedByTheOffset) {
  auto* shadow = new CShadowViewContainer(CRect(0, 0, 100, 100));
  shadow->setShadowBlurSize(0);  // boxes of 1: no spreading
  // The children are drawn at minus the offset into the image.
  shadow->setShadowOffset(CPoint(-30, 0));
  auto* box = new CViewContainer(CRect(10, 10, 20, 20));
  box->setBackgroundColor(CColor(255, 0, 0, 255));
  shadow->addView(box);
  frame->addView(shadow);
  drawInto(shadow);
  auto* image = dynamic_cast<HeadlessBitmap*>(shadow->getBackground()->getPlatformBitmap());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getPixel(45, 15).alpha, 255);  // 10 ... 20 moved right by 30
  EXPECT_EQ(image->getPixel(15, 15).alpha, 0);
}

TEST_F(DecorTest, ShadowListenerReportsOtherContainers) {
  AssertionRecorder assertions;
  auto shadow = owned(new CShadowViewContainer(CRect(0, 0, 10, 10)));
  CViewContainer other(CRect(0, 0, 10, 10));
  // The listener method is called by hand with a container that is not the shadow itself. The null
  // view does not matter here, as the report is about the container.
  shadow->viewContainerViewAdded(&other, nullptr);
  // The whole text is compared, number included, so a change in the library that alters the report
  // has to be matched here.
  EXPECT_EQ(assertions.reports, (std::vector<std::string>{"cshadowviewcontainer:232"}));
  shadow->addView(new CView(CRect(0, 0, 5, 5)));  // its own: no report
  EXPECT_EQ(assertions.reports.size(), 1u);
  // A copy keeps intensity and blur, not the offset.
  shadow->setShadowIntensity(0.7f);
  shadow->setShadowBlurSize(2);
  shadow->setShadowOffset(CPoint(4, 4));
  // The child added above is copied too, which the view count at the end checks.
  auto copy = owned(static_cast<CShadowViewContainer*>(shadow->newCopy()));
  EXPECT_FLOAT_EQ(copy->getShadowIntensity(), 0.7f);
  EXPECT_EQ(copy->getShadowBlurSize(), 2);
  EXPECT_EQ(copy->getShadowOffset(), CPoint(0, 0));
  EXPECT_EQ(copy->getNbViews(), 1);
}

// ---- gradient ----

TEST_F(DecorTest, GradientViewFillsAlongTheAngleAndFramesWithAHairline) {
  auto* view = new CGradientView(CRect(10, 10, 110, 60));
  frame->addView(view);
  drawInto(view);
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{});  // no gradient: nothing
  // Drawing builds the path even when there is no gradient to fill it with.
  ASSERT_NE(view->getPath(), nullptr);

  CGradient::ColorStopMap stops{{0., CColor(0, 0, 0, 255)}, {1., CColor(255, 255, 255, 255)}};
  auto gradient = owned(CGradient::create(stops));
  view->setGradient(gradient);
  view->setFrameWidth(-1);  // one device pixel: 1 at scale 1
  // With angle 0 the start lies at -90 degrees, (60, 35 - 25) = (60, 10), and the end at (60, 60).
  // With angle 90 the start lies at 0 degrees, (60 + 50, 35) = (110, 35), and the end at (10, 35).
  struct Case {
    CCoord angle;
    std::string fill;
  };
  // Middle (60, 35), half extents (50, 25): angle a runs from the point at a - 90 degrees
  // to the one at a + 90.
  const Case cases[] = {
      {0, "fillLinearGradient 60 10 60 60 0"},
      {90, "fillLinearGradient 110 35 10 35 0"},
  };
  for (const auto& c : cases) {
    view->setGradientAngle(c.angle);
    drawInto(view);
    auto calls = context->getCalls();
    // An assertion that stops the test, because the second call and the second primitive are read
    // by index below. The fill comes first, so the frame is drawn over it.
    ASSERT_EQ(calls.size(), 2u) << c.angle;
    EXPECT_EQ(calls[0], c.fill) << c.angle;
    EXPECT_EQ(calls[1], "drawGraphicsPath 2");
    EXPECT_EQ(context->getPrimitives()[1].state.frameWidth, 1.);
  }
  // The path is inset by half the hairline.
  EXPECT_EQ(view->getPath()->getBoundingBox(), CRect(10.5, 10.5, 109.5, 59.5));

  // Radial: centre relative to the size, radius relative to the larger side.
  view->setGradientStyle(CGradientView::kRadialGradient);
  // The view is 100 x 50 at (10, 10): the centre is (10 + 0.25 * 100, 10 + 0.5 * 50) = (35, 35),
  // and the radius below is 0.5 * 100 = 50.
  view->setRadialCenter(CPoint(0.25, 0.5));
  view->setRadialRadius(0.5);
  // A fully transparent frame colour leaves out the drawGraphicsPath call, so the fill is the only
  // call left.
  view->setFrameColor(CColor(0, 0, 0, 0));  // no frame
  drawInto(view);
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{"fillRadialGradient 35 35 50 0 0 0"});

  // A new size or radius drops the path.
  view->setRoundRectRadius(2);
  // Checked before any draw, since the next one would build the path again.
  EXPECT_EQ(view->getPath(), nullptr);
}

// ---- layered ----

struct FakeLayer : IPlatformViewLayer {
  // The log is borrowed, and the destructor writes to it as well, so the vector must outlive the
  // layer.
  explicit FakeLayer(std::vector<std::string>* log) : log(log) {}
  ~FakeLayer() override { log->push_back("layer released"); }
  void drawNow() override { log->push_back("drawNow"); }
  void invalidRect(const CRect& r) override {
    log->push_back("invalid " + num(r.left) + " " + num(r.top) + " " + num(r.right) + " " + num(r.bottom));
  }
  void setSize(const CRect& r) override {
    log->push_back("size " + num(r.left) + " " + num(r.top) + " " + num(r.right) + " " + num(r.bottom));
  }
  void setZIndex(uint32_t z) override { log->push_back("z " + std::to_string(z)); }
  void setAlpha(float a) override { log->push_back("alpha " + num(a)); }
  void onScaleFactorChanged(double s) override { log->push_back("scale " + num(s)); }
  std::vector<std::string>* log;
};

// No layer factory is set, so the container behaves like an ordinary one: its invalid area reaches
// the window in frame coordinates, and its child draws into the context it is given.
TEST_F(DecorTest, WithoutALayerTheContainerInvalidatesThroughItsParent) {
  auto* layered = new CLayeredViewContainer(CRect(10, 20, 60, 70));
  frame->addView(layered);
  EXPECT_EQ(layered->getPlatformLayer(), nullptr);
  window->clearCalls();
  layered->invalid();
  EXPECT_EQ(window->getCalls(), std::vector<std::string>{"invalidRect 10 20 60 70"});
  auto* child = addView(layered, "c", CRect(0, 0, 5, 5));
  drawInto(layered);
  EXPECT_EQ(log.back(), "c draw 0 0 5 5 clip 0 0 5 5 alpha 1");
  (void)child;
}

TEST_F(DecorTest, WithALayerTheLayerDrawsAndInvalidates) {
  std::vector<std::string> calls;
  platform.setViewLayerFactory([&](IPlatformViewLayerDelegate*, IPlatformViewLayer*) {
    return owned<IPlatformViewLayer>(new FakeLayer(&calls));
  });
  // The offset of the holder separates the two coordinate systems: the layer is sized in frame
  // coordinates, 10 + 100 = 110 and 20 + 50 = 70, but invalidated in its own, from 0 0.
  auto* holder = new CViewContainer(CRect(100, 50, 300, 200));
  frame->addView(holder);
  auto* layered = new CLayeredViewContainer(CRect(10, 20, 60, 70));
  // Set while there is no layer yet. The container must remember the index and pass it on when the
  // layer is made, which is why "z 3" heads the log.
  layered->setZIndex(3);
  holder->addView(layered);
  ASSERT_NE(layered->getPlatformLayer(), nullptr);
  // Added to an attached container: the new child is invalidated, through the layer.
  EXPECT_EQ(calls, (std::vector<std::string>{"z 3", "alpha 1", "size 110 70 160 120", "invalid 0 0 50 50"}));
  calls.clear();
  window->clearCalls();
  layered->invalid();
  layered->setAlphaValue(0.5f);
  // With a layer, drawing turns into one drawNow. The alpha change before it goes straight to the
  // layer and causes no second invalid.
  drawInto(layered);
  EXPECT_EQ(calls, (std::vector<std::string>{"invalid 0 0 50 50", "alpha 0.5", "drawNow"}));
  calls.clear();
  // Removing the parent is enough to release the layer. It also happens while the local log still
  // exists, which the destructor of the fake needs.
  frame->removeView(holder);
  EXPECT_EQ(calls, std::vector<std::string>{"layer released"});
}

// The parent is in no frame, so its scaling by 2 must not show in the result.
TEST(LayeredViewContainer, DrawTransformAppliesTheOwnTransformLast) {
  auto parent = owned(new CViewContainer(CRect(0, 0, 100, 100)));
  auto* layered = new CLayeredViewContainer(CRect(0, 0, 50, 50));
  parent->addView(layered);
  parent->setTransform(CGraphicsTransform().scale(2, 2));
  layered->setTransform(CGraphicsTransform().translate(5, 0));
  // Not attached: no parent link yet, so only its own transform.
  EXPECT_EQ(layered->getDrawTransform(), CGraphicsTransform().translate(5, 0));
}

// ---- OpenGL ----

struct FakeGLView : IPlatformOpenGLView {
  explicit FakeGLView(std::vector<std::string>* log) : log(log) {}
  ~FakeGLView() override { log->push_back("released"); }
  bool init(IOpenGLView*, PixelFormat*) override {
    log->push_back("init");
    return initResult;
  }
  void remove() override { log->push_back("remove"); }
  void invalidRect(const CRect& r) override {
    log->push_back("invalid " + num(r.left) + " " + num(r.top) + " " + num(r.right) + " " + num(r.bottom));
  }
  void viewSizeChanged(const CRect& r) override {
    log->push_back("size " + num(r.left) + " " + num(r.top) + " " + num(r.right) + " " + num(r.bottom));
  }
  bool makeContextCurrent() override {
    log->push_back("current");
    return true;
  }
  bool lockContext() override {
    log->push_back("lock");
    return true;
  }
  bool unlockContext() override {
    log->push_back("unlock");
    return true;
  }
  std::vector<std::string>* log;
  // Copied from the test's own variable when the factory makes the view, because init runs before
  // the test could reach the new object.
  bool initResult{true};
};

// Logs its callbacks to the same vector as the fake platform view, so the expected lists show how
// the two interleave. The log may be null only where none of these callbacks run, as they use it
// unchecked.
class GLView : public COpenGLView {
public:
  GLView(const CRect& r, std::vector<std::string>* log) : COpenGLView(r), log(log) {}
  void drawOpenGL(const CRect&) override {}
  void platformOpenGLViewCreated() override { log->push_back("created"); }
  void platformOpenGLViewWillDestroy() override { log->push_back("willDestroy"); }
  void platformOpenGLViewSizeChanged() override { log->push_back("sizeChanged"); }
  std::vector<std::string>* log;
};

TEST_F(DecorTest, HidingAnOpenGLViewDestroysItsPlatformViewAndShowingMakesANewOne) {
  std::vector<std::string> calls;
  int made = 0;
  bool initResult = true;
  // Captures by reference, so a later change of initResult applies to the next view made. The
  // locals must therefore outlive every use of the factory.
  platform.setOpenGLViewFactory([&] {
    ++made;
    auto* v = new FakeGLView(&calls);
    v->initResult = initResult;
    return owned<IPlatformOpenGLView>(v);
  });
  auto* gl = new GLView(CRect(10, 20, 50, 60), &calls);
  frame->addView(gl);
  // The context is made current before the created callback, so a subclass can already use OpenGL
  // in it.
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "current", "size 10 20 50 60", "created", "sizeChanged",
                                             "invalid 0 0 40 40"}));
  IPlatformOpenGLView* first = gl->getPlatformOpenGLView();
  ASSERT_NE(first, nullptr);

  calls.clear();
  gl->invalidRect(CRect(15, 25, 20, 30));  // moved to the view's origin
  // The platform view gets its new size first. The callback then runs between lock and unlock with
  // the context current, so a subclass may use OpenGL there.
  gl->setViewSize(CRect(10, 20, 70, 60));
  EXPECT_EQ(calls, (std::vector<std::string>{"invalid 5 5 10 10", "size 10 20 70 60", "lock", "current",
                                             "sizeChanged", "unlock"}));

  calls.clear();
  // willDestroy comes before remove and release, so the subclass can still clean up while its
  // platform view exists.
  gl->setVisible(false);
  EXPECT_EQ(gl->getPlatformOpenGLView(), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"invalid 0 0 60 40", "willDestroy", "remove", "released"}));
  gl->setVisible(true);
  // The count proves that a second object was made; comparing addresses would not, as a freed one
  // can be reused.
  EXPECT_EQ(made, 2);
  EXPECT_NE(gl->getPlatformOpenGLView(), nullptr);

  // A platform view that cannot be initialised is dropped.
  frame->removeView(gl, false);
  // Passing false to removeView leaves the reference with the test, which can then attach the view
  // by hand and has to call forget at the end.
  initResult = false;
  calls.clear();
  EXPECT_FALSE(gl->attached(frame));
  EXPECT_EQ(gl->getPlatformOpenGLView(), nullptr);
  // After a failed init there is no created or willDestroy callback and no remove, only the
  // release.
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "released"}));
  gl->removed(frame);
  gl->forget();
}

TEST_F(DecorTest, AnOpenGLViewWithoutPlatformViewInvalidatesThroughItsParent) {
  auto* gl = new GLView(CRect(10, 20, 50, 60), nullptr);
  frame->addView(gl);  // the headless frame makes no OpenGL views
  EXPECT_EQ(gl->getPlatformOpenGLView(), nullptr);
  window->clearCalls();
  gl->invalid();
  EXPECT_EQ(window->getCalls(), std::vector<std::string>{"invalidRect 10 20 50 60"});
  // A copy is refused with null, so code that copies views has to check the result.
  EXPECT_EQ(gl->newCopy(), nullptr);
}

}  // namespace
