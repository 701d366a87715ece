/*
 * Tests graphics paths and the ordering of gradient stops. A path records its calls as a list of
 * elements; some tests compare that list, others the geometry worked out from it: bounds, current
 * position and hit tests. The dirty count shows how often a path was told that it changed. The
 * gradient tests copy the stops into a vector and compare offsets, colours and order together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qpngui/lib/cgradient.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessgraphicspath.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

using namespace QPNGUI;
using Element = CGraphicsPath::Element;

namespace {

// Leaves out the direction, because arcs() already checks that each arc runs clockwise.
struct Arc {
  CRect rect;
  CCoord start, end;
};

// The arcs of a path, in order.
std::vector<Arc> arcs(const CGraphicsPath& path) {
  std::vector<Arc> out;
  for (const Element& e : path.getElements())
    if (e.type == Element::kArc) {
      // An EXPECT reports and goes on, which also works in a function that returns a value; an
      // ASSERT needs a void one.
      EXPECT_TRUE(e.clockwise);
      out.push_back({e.rect, e.startAngle, e.endAngle});
    }
  return out;
}

// Lives in the same namespace as Arc so that the comparison of two vectors finds it by
// argument-dependent lookup.
bool operator==(const Arc& a, const Arc& b) { return a.rect == b.rect && a.start == b.start && a.end == b.end; }

std::vector<Element::Type> types(const CGraphicsPath& path) {
  std::vector<Element::Type> out;
  for (const Element& e : path.getElements())
    out.push_back(e.type);
  return out;
}

TEST(GraphicsPath, RoundRectIsFourClockwiseQuarterArcs) {
  auto path = makeOwned<HeadlessGraphicsPath>();
  path->addRoundRect(CRect(0, 0, 100, 20), 4);
  EXPECT_EQ(types(*path), (std::vector<Element::Type>{Element::kBeginSubpath, Element::kArc, Element::kArc,
                                                      Element::kArc, Element::kArc, Element::kCloseSubpath}));
  EXPECT_EQ(path->getElements()[0].points[0], CPoint(96, 0));  // right - r, top
  // Boxes of 2r = 8 in each corner, clockwise from the top right.
  const std::vector<Arc> expected{{CRect(92, 0, 100, 8), 270, 360},
                                  {CRect(92, 12, 100, 20), 0, 90},
                                  {CRect(0, 12, 8, 20), 90, 180},
                                  {CRect(0, 0, 8, 8), 180, 270}};
  EXPECT_TRUE(arcs(*path) == expected);
  // Each recorded element counts as a change: one start, four arcs and one close.
  EXPECT_EQ(path->getDirtyCount(), 6);

  auto inverted = makeOwned<HeadlessGraphicsPath>();
  // Left and right as well as top and bottom are swapped here; the rectangle is put in order
  // first, so the arcs come out the same.
  inverted->addRoundRect(CRect(100, 20, 0, 0), 4);
  EXPECT_TRUE(arcs(*inverted) == expected);

  auto square = makeOwned<HeadlessGraphicsPath>();
  // A radius of 0 leaves no corners to round, and a single rectangle element is recorded instead
  // of arcs.
  square->addRoundRect(CRect(0, 0, 100, 20), 0);
  ASSERT_EQ(types(*square), std::vector<Element::Type>{Element::kRect});
  EXPECT_EQ(square->getElements()[0].rect, CRect(0, 0, 100, 20));
}

TEST(GraphicsPath, AddPathMapsPointsAndCornersOnly) {
  auto source = makeOwned<HeadlessGraphicsPath>();
  source->beginSubpath(CPoint(1, 2));
  source->addLine(CPoint(3, 4));
  source->addBezierCurve(CPoint(5, 6), CPoint(7, 8), CPoint(9, 10));
  source->addArc(CRect(0, 0, 10, 20), 30, 60, false);
  source->addEllipse(CRect(1, 1, 2, 2));
  source->closeSubpath();

  auto path = makeOwned<HeadlessGraphicsPath>();
  const CGraphicsTransform move(1, 0, 0, 1, 10, 5);
  path->addPath(*source, &move);
  // Adding a whole path counts as one change, however many elements it brings.
  EXPECT_EQ(path->getDirtyCount(), 1);
  const auto& e = path->getElements();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].points[0], CPoint(11, 7));
  EXPECT_EQ(e[1].points[0], CPoint(13, 9));
  EXPECT_EQ(e[2].points[0], CPoint(15, 11));
  EXPECT_EQ(e[2].points[1], CPoint(17, 13));
  EXPECT_EQ(e[2].points[2], CPoint(19, 15));
  // The box is mapped by its two corners: (0, 0) goes to (10, 5) and (10, 20) to (20, 25). Angles
  // and direction are copied untouched.
  EXPECT_EQ(e[3].rect, CRect(10, 5, 20, 25));
  EXPECT_EQ(e[3].startAngle, 30);
  EXPECT_EQ(e[3].endAngle, 60);
  EXPECT_FALSE(e[3].clockwise);
  EXPECT_EQ(e[4].rect, CRect(11, 6, 12, 7));
  EXPECT_EQ(e[5].type, Element::kCloseSubpath);

  // A mirror maps the corners without reordering them.
  auto mirrored = makeOwned<HeadlessGraphicsPath>();
  const CGraphicsTransform mirror(-1, 0, 0, 1, 0, 0);
  mirrored->addPath(*source, &mirror);
  // The corner (10, 20) becomes (-10, 20), so the right edge ends up left of the left edge and
  // stays there.
  EXPECT_EQ(mirrored->getElements()[3].rect, CRect(0, 0, -10, 20));

  auto empty = makeOwned<HeadlessGraphicsPath>();
  path->addPath(*empty);
  EXPECT_EQ(path->getElements().size(), 6u);
  // Adding an empty path brings no elements but still counts as a change.
  EXPECT_EQ(path->getDirtyCount(), 2);

  // The elements to copy must be fixed before the first is appended, or the loop would read its
  // own output; 6 becomes 12 and no more.
  path->addPath(*path);  // a path into itself doubles once
  EXPECT_EQ(path->getElements().size(), 12u);
}

TEST(GraphicsPath, AFullTurnArcIsAWholeEllipse) {
  // A sweep of exactly 360 degrees either way stays a full turn: the ellipse of box
  // (0, 0, 100, 60) covers its centre and reaches every side of the box.
  for (bool clockwise : {true, false}) {
    auto path = makeOwned<HeadlessGraphicsPath>();
    // The end lies 360 degrees from the start in the direction of travel. Reducing it to the range
    // below 360 would give 0, an arc with no sweep.
    path->addArc(CRect(0, 0, 100, 60), 0, clockwise ? 360 : -360, clockwise);
    path->closeSubpath();
    const CRect box = path->getBoundingBox();
    // Points on a curve are computed in floating point, so the sides are compared with a small
    // tolerance.
    EXPECT_NEAR(box.left, 0, 1e-9) << clockwise;
    EXPECT_NEAR(box.top, 0, 1e-9) << clockwise;
    EXPECT_NEAR(box.right, 100, 1e-9) << clockwise;
    EXPECT_NEAR(box.bottom, 60, 1e-9) << clockwise;
    EXPECT_TRUE(path->hitTest(CPoint(50, 30))) << clockwise;
  }
}

TEST(GraphicsPath, HeadlessBoundsPositionAndHitTest) {
  auto empty = makeOwned<HeadlessGraphicsPath>();
  // A path without elements answers with default values and contains no point, not even the
  // origin.
  EXPECT_EQ(empty->getBoundingBox(), CRect());
  EXPECT_EQ(empty->getCurrentPosition(), CPoint());
  EXPECT_FALSE(empty->hitTest(CPoint(0, 0)));

  auto round = makeOwned<HeadlessGraphicsPath>();
  round->addRoundRect(CRect(0, 0, 100, 20), 4);
  EXPECT_EQ(round->getBoundingBox(), CRect(0, 0, 100, 20));
  // The last arc ends at 270 degrees of box (0, 0, 8, 8): (4, 0).
  const CPoint last = round->getCurrentPosition();
  EXPECT_NEAR(last.x, 4, 1e-9);
  EXPECT_NEAR(last.y, 0, 1e-9);
  EXPECT_TRUE(round->hitTest(CPoint(50, 10)));
  EXPECT_TRUE(round->hitTest(CPoint(2, 10)));
  // The corner circle has its centre at (4, 4) and radius 4; this point is about 4.95 away from
  // it.
  EXPECT_FALSE(round->hitTest(CPoint(0.5, 0.5)));  // cut off by the corner arc
  EXPECT_FALSE(round->hitTest(CPoint(101, 10)));
  const CGraphicsTransform move(1, 0, 0, 1, 100, 0);
  // The transform moves the path by 100, so (150, 10) falls where (50, 10) was.
  EXPECT_TRUE(round->hitTest(CPoint(150, 10), false, &move));

  // A rectangle inside another: a hole only under the even-odd rule.
  auto nested = makeOwned<HeadlessGraphicsPath>();
  nested->addRect(CRect(0, 0, 10, 10));
  nested->addRect(CRect(2, 2, 8, 8));
  EXPECT_TRUE(nested->hitTest(CPoint(5, 5)));
  // (5, 5) lies inside both rectangles, an even count, while (1, 5) lies inside the outer one
  // only.
  EXPECT_FALSE(nested->hitTest(CPoint(5, 5), true));
  EXPECT_TRUE(nested->hitTest(CPoint(1, 5), true));
  nested->addLine(CPoint(50, 50));  // a change drops the flattened form
  EXPECT_EQ(nested->getBoundingBox(), CRect(0, 0, 50, 50));
}

TEST(GraphicsPath, ContextMakesRoundRectPaths) {
  // Declared first so that it is destroyed last, after the context and the path made below.
  HeadlessPlatform platform;
  auto context = owned(HeadlessDrawContext::create(10, 10));
  auto path = owned(context->createRoundRectGraphicsPath(CRect(0, 0, 10, 10), 2));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->getElements().size(), 6u);
}

TEST(Gradient, StopsOrderedByOffsetThenInsertion) {
  // Starts without stops; they are then added out of order, with three sharing the offset 0.5.
  auto gradient = owned(CGradient::create({}));
  gradient->addColorStop({1.0, kColorRed});
  gradient->addColorStop({0.0, kColorBlue});
  const CGradient::ColorStop green{0.5, kColorGreen};
  gradient->addColorStop(green);
  gradient->addColorStop({0.5, kColorYellow});
  gradient->addColorStop(CGradient::ColorStop{0.5, kColorBlack});
  // Copied into a vector so that the whole sequence, equal offsets included, can be compared in
  // one go.
  std::vector<CGradient::ColorStop> stops(gradient->getColorStops().begin(), gradient->getColorStops().end());
  EXPECT_EQ(stops, (std::vector<CGradient::ColorStop>{{0.0, kColorBlue},
                                                      {0.5, kColorGreen},
                                                      {0.5, kColorYellow},
                                                      {0.5, kColorBlack},
                                                      {1.0, kColorRed}}));

  auto twoStop = owned(CGradient::makeTwoStop(0.7, 0.2, kColorWhite, kColorBlack));
  // The first colour belongs to the first offset, so white sits at 0.7 and black at 0.2; sorting
  // by offset then puts black in front.
  EXPECT_EQ(std::vector<CGradient::ColorStop>(twoStop->getColorStops().begin(), twoStop->getColorStops().end()),
            (std::vector<CGradient::ColorStop>{{0.2, kColorBlack}, {0.7, kColorWhite}}));
  auto path = makeOwned<HeadlessGraphicsPath>();
  // Both stops share 0.3, so the order of the arguments decides: red before blue.
  auto fromPath = owned(path->createGradient(0.3, 0.3, kColorRed, kColorBlue));
  EXPECT_EQ(std::vector<CGradient::ColorStop>(fromPath->getColorStops().begin(), fromPath->getColorStops().end()),
            (std::vector<CGradient::ColorStop>{{0.3, kColorRed}, {0.3, kColorBlue}}));
}

}  // namespace
