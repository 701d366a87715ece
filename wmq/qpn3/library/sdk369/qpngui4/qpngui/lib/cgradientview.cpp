/*
 * Paints a gradient shape from an outline that is built on demand. The first draw creates the
 * path, and later draws reuse it to fill the gradient and then stroke the frame on top. Setters
 * ignore an unchanged value, otherwise store it and invalidate; those that alter the outline's
 * geometry also clear the path, so the next draw rebuilds it.
 */
#include "cgradientview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cdrawcontext.h"
#include "clinestyle.h"

namespace QPNGUI {

CGradientView::CGradientView(const CRect& size) : CView(size) {}

// The path is left out, so the copy builds its own on its first draw. The gradient is shared:
// stops added to it later belong to both views.
CGradientView::CGradientView(const CGradientView& o)
    : CView(o),
      gradientStyle(o.gradientStyle),
      frameColor(o.frameColor),
      gradientAngle(o.gradientAngle),
      roundRectRadius(o.roundRectRadius),
      frameWidth(o.frameWidth),
      radialRadius(o.radialRadius),
      radialCenter(o.radialCenter),
      drawAntialiased(o.drawAntialiased),
      gradient(o.gradient) {}

void CGradientView::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == getViewSize())
    return;
  CView::setViewSize(rect, invalidate);
  path = nullptr;
}

void CGradientView::draw(CDrawContext* context) {
  CCoord w = frameWidth;
  if (w < 0)
    w = context->getHairlineSize();
  if (!path) {
    CRect r = getViewSize();
    // The stroke is centred on the path, so half its width is taken off each side to keep it
    // inside the view. In a view 100 wide with a frame of 2, the path runs from 1 to 99.
    r.inset(w / 2., w / 2.);
    path = owned(context->createGraphicsPath());
    // The path stays null here, so the next draw tries again.
    if (!path)
      return;
    path->addRoundRect(r, roundRectRadius);
  }
  if (!gradient)
    return;
  const CDrawMode mode(drawAntialiased ? CDrawMode::kAntiAliasing : CDrawMode::kAliasing);
  context->setDrawMode(mode);
  const CRect& v = getViewSize();
  // Style values outside the enum are painted as radial too.
  if (gradientStyle != kLinearGradient) {
    const CPoint center(v.left + v.getWidth() * radialCenter.x, v.top + v.getHeight() * radialCenter.y);
    const CCoord radius = std::max(v.getWidth(), v.getHeight()) * radialRadius;
    context->fillRadialGradient(path, *gradient, center, radius, CPoint(0, 0), false, nullptr);
  } else {
    // Gives a point on the ellipse inscribed in the view; subtracting 90 puts 0 degrees at the
    // top. For a 200 x 100 view at the origin, angle 0 yields (100, 0) and its opposite (100,
    // 100), and angle 90 runs from (200, 50) to (0, 50).
    auto pointAt = [&](CCoord degrees) {
      const CCoord a = (degrees - 90) * std::numbers::pi / 180.;
      return CPoint(v.left + v.getWidth() / 2. + std::cos(a) * v.getWidth() / 2.,
                    v.top + v.getHeight() / 2. + std::sin(a) * v.getHeight() / 2.);
    };
    context->fillLinearGradient(path, *gradient, pointAt(gradientAngle), pointAt(gradientAngle + 180), false,
                                nullptr);
  }
  if (frameColor.alpha != 0 && w > 0) {
    context->setDrawMode(mode);
    context->setFrameColor(frameColor);
    context->setLineWidth(w);
    context->setLineStyle(kLineSolid);
    context->drawGraphicsPath(path, CDrawContext::kPathStroked);
  }
}

void CGradientView::setGradientStyle(int32_t style) {
  if (style == gradientStyle)
    return;
  gradientStyle = style;
  invalid();
}

void CGradientView::setFrameColor(const CColor& color) {
  if (color == frameColor)
    return;
  frameColor = color;
  invalid();
}

void CGradientView::setGradientAngle(CCoord angle) {
  if (angle == gradientAngle)
    return;
  gradientAngle = angle;
  invalid();
}

void CGradientView::setRoundRectRadius(CCoord radius) {
  if (radius == roundRectRadius)
    return;
  roundRectRadius = radius;
  path = nullptr;
  invalid();
}

void CGradientView::setFrameWidth(CCoord width) {
  if (width == frameWidth)
    return;
  frameWidth = width;
  path = nullptr;
  invalid();
}

void CGradientView::setRadialRadius(CCoord radius) {
  if (radius == radialRadius)
    return;
  radialRadius = radius;
  invalid();
}

void CGradientView::setRadialCenter(const CPoint& center) {
  if (center == radialCenter)
    return;
  radialCenter = center;
  invalid();
}

void CGradientView::setDrawAntialiased(bool state) {
  if (state == drawAntialiased)
    return;
  drawAntialiased = state;
  invalid();
}

void CGradientView::setGradient(CGradient* g) {
  // Compares the pointer, not the stops. After adding stops to the current gradient, call
  // refresh() to redraw.
  if (g == gradient.get())
    return;
  gradient = g;
  invalid();
}

}  // namespace QPNGUI
