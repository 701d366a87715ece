// Small rules shared by the bitmap display controls.
#pragma once

#include <cstdint>

#include "../cbitmap.h"
#include "../cview.h"

namespace QPNGUI {

// The disabled background while mouse input is off and one is set, else the background.
inline CBitmap* drawnBackground(const CView* view) {
  if (view->getDisabledBackground() && !view->getMouseEnabled())
    return view->getDisabledBackground();
  return view->getBackground();
}

// Whole images of imageHeight in a strip; 0 without a strip or for a height that is not
// above 0.
inline int32_t imageCountOf(CBitmap* strip, CCoord imageHeight) {
  if (!strip || !(imageHeight > 0))
    return 0;
  return static_cast<int32_t>(strip->getHeight() / imageHeight);
}

// The view takes the drawn background's width and the given height (the bitmap's own when
// negative) at its top-left corner; false without a background.
inline bool sizeToBackground(CView* view, CCoord height = -1) {
  CBitmap* bitmap = drawnBackground(view);
  if (!bitmap)
    return false;
  CRect r(view->getViewSize());
  r.right = r.left + bitmap->getWidth();
  r.bottom = r.top + (height < 0 ? bitmap->getHeight() : height);
  view->setViewSize(r, true);
  view->setMouseableArea(r);
  return true;
}

}  // namespace QPNGUI
