// A level meter of whole LEDs: the lit part from the on bitmap (the view's background), the
// rest from the off bitmap. The old value holds the level shown, which falls by the
// decrease step per redraw towards the value and jumps up at once.
#pragma once

#include "ccontrol.h"

namespace QPNGUI {

class CVuMeter : public CControl {
public:
  enum Style : int32_t { kVertical = 0, kHorizontal = 1 };

  // Asks for idle time: every idle step redraws while the shown level still falls.
  CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t ledCount, int32_t style = kVertical);
  CVuMeter(const CVuMeter& other);
  ~CVuMeter() override;

  virtual void setDecreaseStepValue(float value) { decreaseValue = value; }
  float getDecreaseStepValue() const { return decreaseValue; }
  virtual CBitmap* getOnBitmap() const { return getBackground(); }
  virtual CBitmap* getOffBitmap() const { return offBitmap; }
  virtual void setOnBitmap(CBitmap* bitmap) { setBackground(bitmap); }
  virtual void setOffBitmap(CBitmap* bitmap) { offBitmap = bitmap; }

  CBaseObject* newCopy() const override { return new CVuMeter(*this); }
  void draw(CDrawContext* context) override;
  // The view's dirty flag only; the shown level is kept.
  void setDirty(bool state = true) override { CView::setDirty(state); }
  void setViewSize(const CRect& newSize, bool doInvalid = true) override;
  bool sizeToFit() override;
  void onIdle() override;

protected:
  SharedPointer<CBitmap> offBitmap;
  int32_t ledCount;
  int32_t style;
  float decreaseValue{0.1f};
  CRect rectOn;
  CRect rectOff;
};

}  // namespace QPNGUI
