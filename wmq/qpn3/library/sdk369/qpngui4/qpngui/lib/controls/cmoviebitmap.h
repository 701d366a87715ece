// Shows one image of a vertical strip (the background), chosen by the normalised value.
#pragma once

#include "ccontrol.h"

namespace QPNGUI {

class CMovieBitmap : public CControl, public IMultiBitmapControl {
public:
  CMovieBitmap(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount, CCoord imageHeight,
               CBitmap* background, const CPoint& offset = CPoint(0, 0));
  // One image as high as the view; the count follows from the strip (0 without one).
  CMovieBitmap(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
               const CPoint& offset = CPoint(0, 0));
  CMovieBitmap(const CMovieBitmap& other);

  CBaseObject* newCopy() const override { return new CMovieBitmap(*this); }
  void draw(CDrawContext* context) override;
  bool sizeToFit() override;
  void setImageCount(int32_t count) override;

protected:
  CPoint offset;
};

}  // namespace QPNGUI
