/*
 * Keeps a cached shadow image as the container's background and renews it lazily. Whatever makes
 * the image outdated sets scaleFactorUsed to 0 and invalidates the view; the next drawRect sees
 * that the scale differs, calls renderShadow and then draws background and children as usual. The
 * container listens to itself for child changes, and to the frame for scale changes while it is
 * attached.
 */
#include "cshadowviewcontainer.h"

#include <cmath>
#include <cstdint>

#include "cbitmapfilter.h"
#include "cdrawcontext.h"
#include "kitmessages.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kShadowViewContainerFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cshadowviewcontainer";

}  // namespace

CShadowViewContainer::CShadowViewContainer(const CRect& size) : CViewContainer(size) {
  registerViewContainerListener(this);
}

CShadowViewContainer::CShadowViewContainer(const CShadowViewContainer& o)
    : CViewContainer(o), shadowIntensity(o.shadowIntensity), shadowBlurSize(o.shadowBlurSize) {
  // The copy registers itself, as it has to hear about its own children. Its scaleFactorUsed
  // starts at 0, so it renders its own image when first drawn.
  registerViewContainerListener(this);
}

void CShadowViewContainer::beforeDelete() {
  // Done before the children go, so their removal does not call markStale on a container that is
  // being torn down.
  unregisterViewContainerListener(this);
  removeAll(true);
  CView::beforeDelete();
}

std::array<int32_t, 3> CShadowViewContainer::boxBlurSizes(CCoord sigma) {
  // A blur size that is no number blurs as 0; one too large for a 16-bit box holds at the
  // largest odd box (converting it unchecked is undefined).
  const double e = std::isnan(sigma) ? 0. : 12. * sigma * sigma;
  // For a sigma of 4, e is 192, the root floors to 8 and w drops to 7; m comes to 1, which gives
  // boxes of 7, 9 and 9. A sigma of 0 gives three boxes of 1. Sizes are kept odd so that each box
  // has a centre point, and w is at least 1, so the divisor below cannot be 0.
  const double root = std::floor(std::sqrt(e / 3. + 1.));
  auto w = root < double(INT16_MAX) ? static_cast<int16_t>(root) : int16_t{INT16_MAX};
  if (w % 2 == 0)
    --w;
  const double m = std::floor((e - 3. * w * w - 12. * w - 9.) / (-4. * w - 4.));
  std::array<int32_t, 3> boxes{};
  for (int32_t i = 0; i < 3; ++i)
    boxes[static_cast<std::size_t>(i)] = i < m ? w : w + 2;
  return boxes;
}

void CShadowViewContainer::markStale(CViewContainer* container) {
  if (container != this)
    reportAssertion(kShadowViewContainerFile, "232");
  // 0 matches no positive drawing scale, which forces a new image at the next drawing.
  scaleFactorUsed = 0;
  invalid();
}

void CShadowViewContainer::viewContainerViewAdded(CViewContainer* container, CView*) { markStale(container); }

void CShadowViewContainer::viewContainerViewRemoved(CViewContainer* container, CView*) { markStale(container); }

void CShadowViewContainer::viewContainerViewZOrderChanged(CViewContainer* container, CView*) {
  markStale(container);
}

void CShadowViewContainer::onScaleFactorChanged(CFrame*, double) {
  scaleFactorUsed = 0;
  invalid();
}

CBaseObject::CMessageResult CShadowViewContainer::notify(CBaseObject* sender, IdStringPtr message) {
  if (message == kMsgViewSizeChanged) {
    scaleFactorUsed = 0;
    invalid();
  }
  return CViewContainer::notify(sender, message);
}

void CShadowViewContainer::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == getViewSize())
    return;
  // The image is drawn relative to the container's corner, so a plain move keeps it and only a new
  // width or height makes it stale.
  const bool resized =
      rect.getWidth() != getViewSize().getWidth() || rect.getHeight() != getViewSize().getHeight();
  CViewContainer::setViewSize(rect, invalidate);
  if (resized) {
    scaleFactorUsed = 0;
    invalid();
  }
}

bool CShadowViewContainer::attached(CView* parent) {
  const bool result = CViewContainer::attached(parent);
  if (result) {
    // removed drops the image, so a container that is attached again must render a new one.
    scaleFactorUsed = 0;
    invalid();
    if (CFrame* frame = getFrame())
      frame->registerScaleFactorChangedListener(this);
  }
  return result;
}

bool CShadowViewContainer::removed(CView* parent) {
  // The frame is asked for before the base class detaches the view, while it can still be reached.
  if (CFrame* frame = getFrame())
    frame->unregisterScaleFactorChangedListener(this);
  setBackground(nullptr);
  return CViewContainer::removed(parent);
}

void CShadowViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  if (dontDrawBackground)
    return;
  const float alpha = context->getGlobalAlpha();
  // Multiplied with the alpha already in force: 0.5 with an intensity of 0.3 draws at 0.15. It is
  // put back afterwards so that the children are not faded as well.
  context->setGlobalAlpha(alpha * shadowIntensity);
  CViewContainer::drawBackgroundRect(context, rect);
  context->setGlobalAlpha(alpha);
}

void CShadowViewContainer::setShadowOffset(const CPoint& offset) {
  if (offset == shadowOffset)
    return;
  shadowOffset = offset;
  // The offset is part of the rendered image, so unlike the intensity it needs a new rendering.
  scaleFactorUsed = 0;
  invalid();
}

void CShadowViewContainer::setShadowIntensity(float intensity) {
  if (intensity == shadowIntensity)
    return;
  shadowIntensity = intensity;
  invalid();
}

void CShadowViewContainer::setShadowBlurSize(CCoord size) {
  if (size == shadowBlurSize)
    return;
  shadowBlurSize = size;
  scaleFactorUsed = 0;
  invalid();
}

bool CShadowViewContainer::renderShadow(double scaleFactor) {
  const CRect& size = getViewSize();
  if (size.getWidth() < 1 || size.getHeight() < 1)
    return false;
  auto offscreen = owned(COffscreenContext::create(getFrame(), size.getWidth(), size.getHeight(), scaleFactor));
  if (!offscreen)
    return false;
  offscreen->beginDraw();
  {
    // Moves the container's top left corner to the origin of the offscreen image.
    CDrawContext::Transform shift(
        *offscreen, CGraphicsTransform().translate(-size.left - shadowOffset.x, -size.top - shadowOffset.y));
    // The base drawRect also draws the background, which is the previous shadow; without this flag
    // it would be rendered into the new one.
    dontDrawBackground = true;
    CViewContainer::drawRect(offscreen, size);
    dontDrawBackground = false;
  }
  offscreen->endDraw();

  CBitmap* bitmap = offscreen->getBitmap();
  if (!bitmap)
    return true;
  // Set before the filters run, so if one cannot be created or fails, the image stays as far as it
  // got and the result is still true.
  setBackground(bitmap);
  auto& factory = BitmapFilter::Factory::getInstance();
  auto setColor = factory.createFilter(BitmapFilter::Standard::kSetColor);
  if (!setColor)
    return true;
  setColor->setProperty(BitmapFilter::Properties::kInputBitmap, BitmapFilter::Property(bitmap));
  setColor->setProperty(BitmapFilter::Properties::kInputColor, BitmapFilter::Property(CColor(0, 0, 0, 255)));
  setColor->setProperty(BitmapFilter::Properties::kIgnoreAlphaColorValue, BitmapFilter::Property(int32_t{1}));
  if (!setColor->run(true))
    return true;
  auto blur = factory.createFilter(BitmapFilter::Standard::kBoxBlur);
  if (!blur)
    return true;
  const auto boxes = boxBlurSizes(shadowBlurSize);
  blur->setProperty(BitmapFilter::Properties::kInputBitmap, BitmapFilter::Property(bitmap));
  blur->setProperty(BitmapFilter::Properties::kRadius, BitmapFilter::Property(boxes[0]));
  // The same filter runs once for each box on the same bitmap, each pass working on the previous
  // result. If the first pass fails, the other two are skipped.
  if (blur->run(true)) {
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      blur->setProperty(BitmapFilter::Properties::kRadius, BitmapFilter::Property(boxes[i]));
      blur->run(true);
    }
  }
  return true;
}

void CShadowViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  double scale = context->getScaleFactor();
  const CGraphicsTransform& t = context->getCurrentTransform();
  if (t.m11 == t.m22) {
    // An even zoom is rounded to a whole number, so small zoom steps do not each cause a
    // rendering. At a scale of 2, a zoom of 1.5 counts as 2 and gives 4, and 1.2 gives 2. A zoom
    // that rounds to 0 is ignored.
    const double zoom = std::floor(t.m11 + 0.5);
    if (zoom != 0)
      scale *= zoom;
  }
  if (scale != scaleFactorUsed && getViewSize().getWidth() > 0 && getViewSize().getHeight() > 0) {
    // Recorded before rendering, so a failed attempt is not repeated at every drawing; later
    // passes at this scale go straight to the base class until something marks the image stale.
    scaleFactorUsed = scale;
    // Without an offscreen context nothing is drawn in this pass.
    if (!renderShadow(scale))
      return;
  }
  CViewContainer::drawRect(context, updateRect);
}

}  // namespace QPNGUI
