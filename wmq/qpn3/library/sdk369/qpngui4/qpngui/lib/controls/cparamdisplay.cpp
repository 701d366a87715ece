/*
 * Shows a value as text on a painted background. Drawing turns the number into a string, paints
 * the background, then draws the text clipped to the inset view and, if asked, rotated about the
 * centre of the inset rectangle. Setters that alter the look store the new value first and then
 * call drawStyleChanged, a virtual hook that marks the view dirty. The font is counted by hand: a
 * stored pointer owns one reference, which constructors and setFont take and the destructor or the
 * next setFont gives back.
 */
#include "cparamdisplay.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../cgraphicspath.h"
#include "../clinestyle.h"
#include "xhplat/text.h"

namespace QPNGUI {

namespace {

// One of these bits is enough to leave out the plain frame; the 3D styles draw their own edge
// instead.
constexpr int32_t kFrameSuppressingStyles = kStyle3DIn | kStyle3DOut | kStyleNoFrame;

// The rotation about centre, in degrees.
CGraphicsTransform rotationAbout(const CPoint& centre, double degrees) {
  const double a = degrees * std::numbers::pi / 180.;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const CGraphicsTransform toOrigin(1, 0, 0, 1, -centre.x, -centre.y);
  const CGraphicsTransform rotate(c, -s, s, c, 0, 0);
  const CGraphicsTransform back(1, 0, 0, 1, centre.x, centre.y);
  // Reads from right to left: the centre moves to the origin, the turn is applied, and the centre
  // moves back, so it stays fixed.
  return back * rotate * toOrigin;
}

}  // namespace

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, -1, background), style(style), fontID(kNormalFont) {
  // The base gets no listener and a tag of -1; a subclass that needs them sets them itself, as the
  // option menu does.
  backOffset = CPoint(0, 0);
  fontID->remember();
  if (style & kStyleNoDraw)
    setDirty(false);
}

CParamDisplay::CParamDisplay(const CParamDisplay& other)
    : CControl(other),
      valueToStringFunction(other.valueToStringFunction),
      horiTxtAlign(other.horiTxtAlign),
      style(other.style),
      valuePrecision(other.valuePrecision),
      fontID(other.fontID),
      fontColor(other.fontColor),
      backColor(other.backColor),
      frameColor(other.frameColor),
      shadowColor(other.shadowColor),
      textInset(other.textInset),
      shadowTextOffset(other.shadowTextOffset),
      roundRectRadius(other.roundRectRadius),
      frameWidth(other.frameWidth),
      textRotation(other.textRotation),
      antialias(other.antialias) {
  // The copy needs its own reference, since both destructors release one.
  if (fontID)
    fontID->remember();
}

CParamDisplay::~CParamDisplay() {
  if (fontID)
    fontID->forget();
}

void CParamDisplay::setValueToStringFunction(const ValueToStringFunction& func) { valueToStringFunction = func; }

void CParamDisplay::setValueToStringFunction(const ValueToStringFunction2& func) {
  // An empty function must not reach the lambda below: the wrapper would count as set, and calling
  // the empty function inside it would throw.
  if (!func) {
    valueToStringFunction = nullptr;
    return;
  }
  // Adapts the buffer form to the string form, holding its own copy of the function. On failure
  // the result is left untouched and valueToText falls back to the precision format.
  valueToStringFunction = [func](float value, std::string& result, CParamDisplay* display) {
    // Zeroed, so a function that succeeds without writing gives an empty text.
    char buffer[256] = {};
    if (!func(value, buffer, display))
      return false;
    // A function that filled all 256 bytes still gives at most 255 of them.
    buffer[255] = 0;
    result = buffer;
    return true;
  };
}

std::string CParamDisplay::valueToText(float value) {
  std::string text;
  if (valueToStringFunction && valueToStringFunction(value, text, this))
    return text;
  return xhplat::FormatFixed(value, valuePrecision);
}

// ---- setters ----

void CParamDisplay::setFont(CFontDesc* font) {
  if (!font)
    return;
  // The new font is retained before the old one is released. If both are the same object, the
  // reverse order could destroy it in between.
  font->remember();
  if (fontID)
    fontID->forget();
  fontID = font;
  drawStyleChanged();
}

void CParamDisplay::setFontColor(const CColor& color) {
  if (color == fontColor)
    return;
  fontColor = color;
  drawStyleChanged();
}

void CParamDisplay::setBackColor(const CColor& color) {
  if (color == backColor)
    return;
  backColor = color;
  drawStyleChanged();
}

void CParamDisplay::setFrameColor(const CColor& color) {
  if (color == frameColor)
    return;
  frameColor = color;
  drawStyleChanged();
}

void CParamDisplay::setShadowColor(const CColor& color) {
  if (color == shadowColor)
    return;
  shadowColor = color;
  drawStyleChanged();
}

void CParamDisplay::setShadowTextOffset(const CPoint& offset) {
  if (offset.x == shadowTextOffset.x && offset.y == shadowTextOffset.y)
    return;
  shadowTextOffset = offset;
  drawStyleChanged();
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign hAlign) {
  if (hAlign == horiTxtAlign)
    return;
  horiTxtAlign = hAlign;
  drawStyleChanged();
}

void CParamDisplay::setTextInset(const CPoint& p) {
  if (p.x == textInset.x && p.y == textInset.y)
    return;
  textInset = p;
  drawStyleChanged();
}

void CParamDisplay::setTextRotation(double angle) {
  // The same result as adding or subtracting 360 until the angle lies in [0, 360], without
  // a loop that never ends on huge or infinite angles.
  if (!std::isfinite(angle)) {
    angle = 0;
  } else if (angle < 0) {
    // The remainder keeps the sign of the angle: -450 gives -90 and then 270, while -720 gives
    // negative zero, which is replaced by 0.
    angle = std::fmod(angle, 360.);
    if (angle < 0)
      angle += 360.;
    if (angle == 0)
      angle = 0;  // no negative zero
  } else if (angle > 360) {
    // 450 becomes 90. Multiples such as 720 leave 0 and are set to 360, so they end at the upper
    // limit and not at 0.
    angle = std::fmod(angle, 360.);
    if (angle == 0)
      angle = 360.;
  }
  // Compared after the reduction, so passing 450 when 90 is stored does not restyle.
  if (angle == textRotation)
    return;
  textRotation = angle;
  drawStyleChanged();
}

void CParamDisplay::setRoundRectRadius(const CCoord& radius) {
  if (radius == roundRectRadius)
    return;
  roundRectRadius = radius;
  drawStyleChanged();
}

void CParamDisplay::setFrameWidth(const CCoord& width) {
  if (width == frameWidth)
    return;
  frameWidth = width;
  drawStyleChanged();
}

void CParamDisplay::setStyle(int32_t val) {
  if (val == style)
    return;
  style = val;
  drawStyleChanged();
}

void CParamDisplay::setPrecision(uint8_t val) {
  if (val == valuePrecision)
    return;
  valuePrecision = val;
  drawStyleChanged();
}

// The setters call this after storing the new value, so an override can compute from the fields
// directly.
void CParamDisplay::drawStyleChanged() { setDirty(true); }

// ---- drawing ----

void CParamDisplay::draw(CDrawContext* context) {
  if (style & kStyleNoDraw)
    return;
  // The background has to be painted before the text, which lies on top of it.
  const UTF8String text(valueToText(value));
  drawBack(context);
  drawPlatformText(context, text.getPlatformString());
  setDirty(false);
}

// Chooses the background in order: the bitmap passed in, the disabled bitmap if there is one and
// the mouse is off, the normal bitmap, and last a filled shape unless the view is transparent.
void CParamDisplay::drawBack(CDrawContext* context, CBitmap* newBack) {
  context->setDrawMode(CDrawMode::kAliasing);
  const CCoord lineWidth = frameWidth < 0 ? context->getHairlineSize() : frameWidth;
  // A stroke is centred on its outline, so insetting by half the width keeps it inside the view.
  // For a width of 2 on a left edge at 0, the outline lies at 1 and the line covers 0 to 2.
  const CCoord half = lineWidth / 2.;
  const CRect& viewRect = getViewSize();
  if (newBack) {
    newBack->draw(context, viewRect, backOffset, 1.f);
  } else {
    CBitmap* drawn = (getDisabledBackground() && !getMouseEnabled()) ? getDisabledBackground() : getBackground();
    if (drawn) {
      drawn->draw(context, viewRect, backOffset, 1.f);
      // Leaves before the 3D edge, so the view's own bitmap is drawn without one; a bitmap passed
      // in goes on to that step.
      return;
    }
    if (!getTransparency()) {
      context->setFillColor(backColor);
      const bool framed = (style & kFrameSuppressingStyles) == 0;
      auto stroke = [&](CGraphicsPath* path) {
        context->setLineStyle(kLineSolid);
        context->setLineWidth(lineWidth);
        context->setFrameColor(frameColor);
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
      };
      if (style & kStyleRoundRect) {
        CRect r(viewRect);
        r.inset(half, half);
        if (auto path = owned(context->createRoundRectGraphicsPath(r, roundRectRadius))) {
          context->setDrawMode(CDrawMode::kAntiAliasing);
          context->drawGraphicsPath(path, CDrawContext::kPathFilled);
          if (framed)
            stroke(path);
        }
      } else {
        context->setDrawMode(CDrawMode::kAntiAliasing);
        CRect inner(viewRect);
        inner.inset(half, half);
        if (auto path = owned(context->createGraphicsPath())) {
          // With a frame, the fill stops at the middle of the stroke, which covers the rest;
          // without one it takes the whole view.
          path->addRect(framed ? inner : viewRect);
          context->drawGraphicsPath(path, CDrawContext::kPathFilled);
          if (framed)
            stroke(path);
        } else {
          // Without a path the same look is made from plain rectangles, with the frame drawn over
          // the full fill.
          context->drawRect(viewRect, kDrawFilled);
          if (framed) {
            context->setLineStyle(kLineSolid);
            context->setLineWidth(lineWidth);
            context->setFrameColor(frameColor);
            context->drawRect(inner, kDrawStroked);
          }
        }
      }
    }
  }
  if (style & (kStyle3DIn | kStyle3DOut)) {
    context->setDrawMode(CDrawMode::kAliasing);
    context->setLineWidth(lineWidth);
    context->setLineStyle(kLineSolid);
    CRect r(viewRect);
    r.inset(half, half);
    // If both 3D bits are set, the sunken look wins.
    const bool in = (style & kStyle3DIn) != 0;
    // Draws the corner from a over b to c as one path, so the two sides join; without a path it
    // falls back to two separate lines.
    auto edge = [&](const CPoint& a, const CPoint& b, const CPoint& c, const CColor& color) {
      context->setFrameColor(color);
      if (auto path = owned(context->createGraphicsPath())) {
        path->beginSubpath(a);
        path->addLine(b);
        path->addLine(c);
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
      } else {
        context->drawLine(CDrawContext::LinePair(a, b));
        context->drawLine(CDrawContext::LinePair(b, c));
      }
    };
    // The first call draws the left and top sides, the second the right and bottom. Raised puts
    // the frame colour at top left and the back colour at bottom right; sunken swaps them.
    edge(CPoint(r.left, r.bottom), CPoint(r.left, r.top), CPoint(r.right, r.top), in ? backColor : frameColor);
    edge(CPoint(r.right, r.top), CPoint(r.right, r.bottom), CPoint(r.left, r.bottom), in ? frameColor : backColor);
  }
}

void CParamDisplay::drawPlatformText(CDrawContext* context, IPlatformString* string, const CRect& size) {
  if (style & kStyleNoText)
    return;
  context->saveGlobalState();
  CRect textRect(size);
  textRect.inset(textInset.x, textInset.y);
  CRect clip;
  context->getClipRect(clip);
  // Narrows the clip already in force to the inset text rectangle, so text does not spill into
  // areas the caller had excluded.
  clip.bound(textRect);
  context->setClipRect(clip);
  // Optional, because the transform must last until both strings are drawn but exists for a
  // rotated text alone. The clip is set before it, in unrotated coordinates.
  std::optional<CDrawContext::Transform> rotation;
  if (textRotation != 0) {
    const CPoint centre(textRect.left + textRect.getWidth() / 2., textRect.top + textRect.getHeight() / 2.);
    rotation.emplace(*context, rotationAbout(centre, textRotation));
  }
  context->setDrawMode(CDrawMode::kAntiAliasing);
  context->setFont(fontID, 0, -1);
  // Drawn first so that the text covers it. It lies inside the same rotation, so the shadow offset
  // turns with the text.
  if (style & kStyleShadowText) {
    CRect shadowRect(textRect);
    shadowRect.offset(shadowTextOffset);
    context->setFontColor(shadowColor);
    context->drawString(string, shadowRect, horiTxtAlign, antialias);
  }
  context->setFontColor(fontColor);
  context->drawString(string, textRect, horiTxtAlign, antialias);
  // The rotation has to end before the saved state is restored, undoing the two in reverse order.
  rotation.reset();
  context->restoreGlobalState();
}

void CParamDisplay::drawPlatformText(CDrawContext* context, IPlatformString* string) {
  drawPlatformText(context, string, getViewSize());
}

bool CParamDisplay::removed(CView* parent) { return CControl::removed(parent); }

bool CParamDisplay::getFocusPath(CGraphicsPath& outPath) {
  // Returns true with the path left as it was, so a view that does not want the focus adds no
  // ring.
  if (!wantsFocus())
    return true;
  // There is no drawing context here to ask for the hairline, so a negative width counts as 1,
  // half of it 0.5. The focus width is 2 while the view is in no frame.
  const CCoord half = frameWidth < 0 ? 0.5 : frameWidth / 2.;
  const CCoord focusWidth = getFrame() ? getFrame()->getFocusWidth() : 2.;
  CRect r(getViewSize());
  r.inset(half, half);
  CRect outer(r);
  // For a view from 0 to 100 with frame width 1 and focus width 2, the inner outline runs from 0.5
  // to 99.5 and the outer from -1.5 to 101.5.
  outer.extend(focusWidth, focusWidth);
  if (style & kStyleRoundRect) {
    outPath.addRoundRect(r, roundRectRadius);
    outPath.closeSubpath();
    outPath.addRoundRect(outer, roundRectRadius);
  } else {
    outPath.addRect(r);
    outPath.addRect(outer);
  }
  return true;
}

}  // namespace QPNGUI
