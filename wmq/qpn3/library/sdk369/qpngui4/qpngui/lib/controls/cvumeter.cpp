/*
 * Draws a level as two complementary bitmap parts that meet at a whole-LED boundary. draw works
 * out the level to show from the value and the old value, stores it back as the old value, and
 * onIdle asks for another redraw while the two differ, so the fall is paced by redraws.
 */
#include "cvumeter.h"

#include <algorithm>
#include <cmath>

#include "displaycontrolhelpers.h"

namespace QPNGUI {

namespace {
CRect normalized(const CRect& r) {
  return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom));
}
}  // namespace

CVuMeter::CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* off, int32_t leds, int32_t style)
    : CControl(size, nullptr, 0, nullptr), offBitmap(off), ledCount(leds), style(style) {
  setOnBitmap(onBitmap);
  rectOn = rectOff = normalized(size);
  setWantsIdle(true);
}

CVuMeter::CVuMeter(const CVuMeter& other)
    : CControl(other),
      offBitmap(other.offBitmap),
      ledCount(other.ledCount),
      style(other.style),
      decreaseValue(other.decreaseValue),
      rectOn(other.rectOn),
      rectOff(other.rectOff) {
  setWantsIdle(true);
}

CVuMeter::~CVuMeter() { setBackground(nullptr); }

void CVuMeter::draw(CDrawContext* context) {
  CBitmap* onBitmap = getOnBitmap();
  if (!onBitmap)
    return;
  bounceValue();
  // With 0.8 shown, a value of 0.3 and a step of 0.1 this gives 0.7; the maximum keeps the fall
  // from passing the value.
  const float shown = std::max(value, getOldValue() - decreaseValue);
  setOldValue(shown);
  float v = (shown - getMin()) / (getMax() - getMin());
  // An empty range lights nothing rather than casting a NaN to an LED count.
  if (!std::isfinite(v))
    v = 0.f;
  // A meter without LEDs shows one.
  const int32_t n = std::max(ledCount, 1);
  CRect onPart(rectOn);
  CRect offPart(rectOff);
  CPoint onOffset(0, 0);
  CPoint offOffset(0, 0);
  if (style & kHorizontal) {
    // Rounds to whole LEDs: width 100, 10 LEDs and v 0.37 give 4 LEDs and t = 40.
    const CCoord t = onBitmap->getWidth() * static_cast<int32_t>(n * v + 0.5f) / n;
    onPart.right = rectOn.left + t;
    offPart.left = rectOff.left + t;
    offOffset = CPoint(t, 0);
  } else {
    // Here t is the unlit part at the top: height 100, 10 LEDs and v 0.37 give 60, leaving 40 lit
    // below.
    const CCoord t = onBitmap->getHeight() * static_cast<int32_t>(n * (1.f - v) + 0.5f) / n;
    onPart.top = rectOn.top + t;
    onOffset = CPoint(0, t);
    offPart.bottom = rectOff.top + t;
  }
  if (offBitmap)
    offBitmap->draw(context, offPart, offOffset, 1.f);
  onBitmap->draw(context, onPart, onOffset, 1.f);
  setDirty(false);
}

void CVuMeter::setViewSize(const CRect& newSize, bool doInvalid) {
  CControl::setViewSize(newSize, doInvalid);
  rectOn = rectOff = getViewSize();
}

bool CVuMeter::sizeToFit() { return sizeToBackground(this); }

void CVuMeter::onIdle() {
  if (getOldValue() != value)
    invalid();
}

}  // namespace QPNGUI
