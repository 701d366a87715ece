// Shows a whole number as up to seven digit images out of a strip (the background) that
// holds 0 to 9 from top to bottom.
#pragma once

#include "ccontrol.h"

namespace QPNGUI {

class CSpecialDigit : public CControl {
public:
  static constexpr int32_t kMaxDigits = 7;

  // xpos and ypos (parent coordinates, digitCount entries each) place the digits; without
  // them digit i sits at (left + i * strip width, top), and with xpos alone at
  // (xpos[i], top). The range becomes 0 .. 10^n - 1 for n = min(digitCount, 7).
  CSpecialDigit(const CRect& size, IControlListener* listener, int32_t tag, int32_t startValue, int32_t digitCount,
                const int32_t* xpos, const int32_t* ypos, int32_t width, int32_t height, CBitmap* background);
  CSpecialDigit(const CSpecialDigit& other);

  CBaseObject* newCopy() const override { return new CSpecialDigit(*this); }
  void draw(CDrawContext* context) override;

protected:
  int32_t digitCount;
  int32_t xpos[kMaxDigits]{};
  int32_t ypos[kMaxDigits]{};
  int32_t width;
  int32_t height;
};

}  // namespace QPNGUI
