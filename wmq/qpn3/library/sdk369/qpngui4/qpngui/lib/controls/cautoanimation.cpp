/*
 * Draws one image of a vertical bitmap strip, using the control's value as the vertical read
 * position. No timer runs here: starting and stopping just set a flag, and stepping moves the
 * value by one image height without telling the listener. A left click rewinds to 0, flips the
 * flag and reports the change.
 */
#include "cautoanimation.h"

#include "displaycontrolhelpers.h"

namespace QPNGUI {

CAutoAnimation::CAutoAnimation(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount,
                               CCoord imageHeight, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset) {
  setImageCount(imageCount);
  setImageHeight(imageHeight);
  totalHeightOfBitmap = imageCount * imageHeight;
  setMin(0.f);
  setMax(static_cast<float>(totalHeightOfBitmap - (imageHeight + 1)));
}

CAutoAnimation::CAutoAnimation(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                               const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset) {
  // The height has to be set first, because the image count is worked out from it and the total
  // from both.
  setImageHeight(size.getHeight());
  setImageCount(imageCountOf(background, getImageHeight()));
  totalHeightOfBitmap = getImageCount() * getImageHeight();
}

CAutoAnimation::CAutoAnimation(const CAutoAnimation& other)
    : CControl(other),
      IMultiBitmapControl(other),
      offset(other.offset),
      totalHeightOfBitmap(other.totalHeightOfBitmap),
      running(other.running) {
  invalid();
}

// A stopped control paints no image but still clears its dirty state.
void CAutoAnimation::draw(CDrawContext* context) {
  if (running) {
    if (CBitmap* bitmap = drawnBackground(this))
      bitmap->draw(context, getViewSize(), CPoint(offset.x, static_cast<int32_t>(value) + offset.y), 1.f);
  }
  setDirty(false);
}

CMouseEventResult CAutoAnimation::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons.getButtonState() & CButtonState::kLButton))
    return kMouseEventNotHandled;
  value = 0.f;
  if (running) {
    invalid();
    stopAnimation();
  } else {
    startAnimation();
    invalid();
  }
  // The value is 0 after a start and after a stop, so a listener has to ask isRunning to tell them
  // apart.
  valueChanged();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CAutoAnimation::setImageCount(int32_t count) {
  IMultiBitmapControl::setImageCount(count);
  invalid();
}

void CAutoAnimation::nextImage() {
  value += static_cast<float>(getImageHeight());
  if (value >= totalHeightOfBitmap - getImageHeight())
    value = 0.f;
}

void CAutoAnimation::previousImage() {
  value -= static_cast<float>(getImageHeight());
  if (value < 0.f)
    value = static_cast<float>(totalHeightOfBitmap - getImageHeight() - 1);
}

}  // namespace QPNGUI
