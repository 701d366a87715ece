/*
 * Shows a value as a row of decimal digits cut from one strip bitmap. The constructor settles
 * where each digit goes and sets a range that fits the digit count; draw clamps the value to that
 * range and peels off one place at a time, highest first.
 */
#include "cspecialdigit.h"

#include <algorithm>

#include "displaycontrolhelpers.h"

namespace QPNGUI {

CSpecialDigit::CSpecialDigit(const CRect& size, IControlListener* listener, int32_t tag, int32_t startValue,
                             int32_t count, const int32_t* xp, const int32_t* yp, int32_t w, int32_t h,
                             CBitmap* background)
    : CControl(size, listener, tag, background), digitCount(count), width(w), height(h) {
  setValue(static_cast<float>(startValue));
  const int32_t n = std::clamp(count, 0, kMaxDigits);
  const CCoord stripWidth = background ? background->getWidth() : 0;
  for (int32_t i = 0; i < n; ++i) {
    xpos[i] = xp ? xp[i] : static_cast<int32_t>(size.left + i * stripWidth);
    ypos[i] = (xp && yp) ? yp[i] : static_cast<int32_t>(size.top);
  }
  // Three digits give 1000 here and so a maximum of 999. Seven digits end at 9999999, which a
  // float still holds exactly.
  int32_t maxValue = 1;
  for (int32_t i = 0; i < n; ++i)
    maxValue *= 10;
  setMax(static_cast<float>(maxValue - 1));
  setMin(0.f);
}

CSpecialDigit::CSpecialDigit(const CSpecialDigit& other)
    : CControl(other), digitCount(other.digitCount), width(other.width), height(other.height) {
  std::copy(std::begin(other.xpos), std::end(other.xpos), xpos);
  std::copy(std::begin(other.ypos), std::end(other.ypos), ypos);
}

void CSpecialDigit::draw(CDrawContext* context) {
  const auto maxValue = static_cast<int32_t>(getMax());
  const auto minValue = static_cast<int32_t>(getMin());
  auto shown = static_cast<int32_t>(value);
  if (maxValue <= shown)
    shown = maxValue;
  else if (minValue > shown)
    shown = minValue;
  CBitmap* strip = drawnBackground(this);
  // The weight of the first digit: a maximum of 999 gives 100, so 42 is drawn as 0, 4, 2 with its
  // leading zero.
  int32_t place = (maxValue + 1) / 10;
  const int32_t n = std::clamp(digitCount, 0, kMaxDigits);
  for (int32_t i = 0; i < n; ++i) {
    int32_t digit = shown;
    // A range narrower than the digits leaves no place value: the rest is the last digit.
    if (place != 0) {
      digit = shown / place;
      shown %= place;
      place /= 10;
    } else {
      shown = 0;
    }
    if (strip) {
      const CRect dest(xpos[i], ypos[i], xpos[i] + width, ypos[i] + height);
      // The cap keeps the source row inside the strip when the maximum is not all nines: 1500
      // gives a first place of 150, and 1500 / 150 is 10.
      strip->draw(context, dest, CPoint(0, std::min(digit, 9) * height), 1.f);
    }
  }
  setDirty(false);
}

}  // namespace QPNGUI
