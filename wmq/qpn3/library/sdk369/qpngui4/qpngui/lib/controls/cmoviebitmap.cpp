/*
 * Draws one image out of a vertical strip by moving the bitmap's source point down a whole number
 * of image heights, chosen from the normalised value.
 */
#include "cmoviebitmap.h"

#include "displaycontrolhelpers.h"

namespace QPNGUI {

CMovieBitmap::CMovieBitmap(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount,
                           CCoord imageHeight, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset) {
  setImageCount(imageCount);
  setImageHeight(imageHeight);
}

CMovieBitmap::CMovieBitmap(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                           const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset) {
  // The height must be set before the count, because the count is worked out from
  // getImageHeight().
  setImageHeight(size.getHeight());
  setImageCount(imageCountOf(background, getImageHeight()));
}

CMovieBitmap::CMovieBitmap(const CMovieBitmap& other) : CControl(other), IMultiBitmapControl(other), offset(other.offset) {
  invalid();
}

void CMovieBitmap::draw(CDrawContext* context) {
  if (CBitmap* bitmap = drawnBackground(this)) {
    // Works on a copy, so the stored offset stays put. With 5 images of height 20 and a value of
    // 0.5, 0.5 * 4 + 0.5 = 2.5 truncates to 2, and the source point moves down by 40.
    CPoint where(offset);
    where.y += static_cast<int32_t>(getValueNormalized() * static_cast<float>(getImageCount() - 1) + 0.5f) *
               getImageHeight();
    bitmap->draw(context, getViewSize(), where, 1.f);
  }
  setDirty(false);
}

bool CMovieBitmap::sizeToFit() { return sizeToBackground(this, getImageHeight()); }

void CMovieBitmap::setImageCount(int32_t count) {
  IMultiBitmapControl::setImageCount(count);
  invalid();
}

}  // namespace QPNGUI
