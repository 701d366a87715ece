// Steps through a vertical strip (the background) under outside control: the owner calls
// nextImage or previousImage and invalidates; a click starts or stops it. The value is the
// current image's top in the strip.
#pragma once

#include "ccontrol.h"

namespace QPNGUI {

class CAutoAnimation : public CControl, public IMultiBitmapControl {
public:
  // Range 0 .. imageCount * imageHeight - (imageHeight + 1).
  CAutoAnimation(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount, CCoord imageHeight,
                 CBitmap* background, const CPoint& offset = CPoint(0, 0));
  // One image as high as the view; the range stays 0 .. 1.
  CAutoAnimation(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                 const CPoint& offset = CPoint(0, 0));
  CAutoAnimation(const CAutoAnimation& other);

  CBaseObject* newCopy() const override { return new CAutoAnimation(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  void setImageCount(int32_t count) override;

  virtual void startAnimation() { running = true; }
  virtual void stopAnimation() { running = false; }
  // Wraps to 0 past the last image.
  virtual void nextImage();
  // Wraps to the last image's top - 1 before the first.
  virtual void previousImage();
  bool isRunning() const { return running; }

protected:
  CPoint offset;
  CCoord totalHeightOfBitmap{0};
  bool running{false};
};

}  // namespace QPNGUI
