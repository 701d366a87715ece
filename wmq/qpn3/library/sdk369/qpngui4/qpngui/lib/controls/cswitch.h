// Multi-position bitmap switches. CSwitchBase shows one image of a vertical strip per
// position and maps the pointer's position along the switch to a position; CVerticalSwitch
// and CHorizontalSwitch map along y and x. CRockerSwitch is a momentary three-position
// switch (minimum, middle, maximum) that springs back to the middle on release, on key
// release, or 200 ms after the last wheel step.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "../cqpnguitimer.h"
#include "ccontrol.h"

namespace QPNGUI {

class CSwitchBase : public CControl, public IMultiBitmapControl {
public:
  CSwitchBase(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount, CCoord imageHeight,
              CBitmap* background, const CPoint& offset = CPoint(0, 0));
  CSwitchBase(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
  CSwitchBase(const CSwitchBase& other);
  ~CSwitchBase() override;

  // The value rounded to the nearest position picks the image.
  void draw(CDrawContext* context) override;
  // Fewer than two positions (or no width per position) ignore the press.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool sizeToFit() override;

  // Pixels per position.
  virtual CCoord calculateCoef() const = 0;
  // The position under where as a normalised value (outside [0, 1] beyond the ends).
  virtual float normalizeValue(CPoint& where) const = 0;

  void setImageCount(int32_t count) override;

  const CPoint& getOffset() const { return offset; }

protected:
  // Steps to the neighbour position by direction (-1 or +1): 1 when it moved, else -1.
  int32_t stepPosition(int32_t direction);

  CPoint offset;
  CCoord coef{0};
  float startValue{0.f};
};

class CVerticalSwitch : public CSwitchBase {
public:
  CVerticalSwitch(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount, CCoord imageHeight,
                  CBitmap* background, const CPoint& offset = CPoint(0, 0));
  // One image per view height of the background.
  CVerticalSwitch(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                  const CPoint& offset = CPoint(0, 0));
  CVerticalSwitch(const CVerticalSwitch& other);
  ~CVerticalSwitch() override;

  CBaseObject* newCopy() const override { return new CVerticalSwitch(*this); }
  // Up and down without a modifier.
  int32_t onKeyDown(KeyCode& keyCode) override;
  CCoord calculateCoef() const override;
  float normalizeValue(CPoint& where) const override;
};

class CHorizontalSwitch : public CSwitchBase {
public:
  CHorizontalSwitch(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount,
                    CCoord imageHeight, CBitmap* background, const CPoint& offset = CPoint(0, 0));
  // One image per view width of the background (the strip is still read downwards).
  CHorizontalSwitch(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0));
  CHorizontalSwitch(const CHorizontalSwitch& other);
  ~CHorizontalSwitch() override;

  CBaseObject* newCopy() const override { return new CHorizontalSwitch(*this); }
  // Left and right without a modifier.
  int32_t onKeyDown(KeyCode& keyCode) override;
  CCoord calculateCoef() const override;
  float normalizeValue(CPoint& where) const override;
};

class CRockerSwitch : public CControl, public IMultiBitmapControl {
public:
  enum Style : int32_t { kHorizontal = 1 << 0, kVertical = 1 << 1 };
  // Time after the last wheel step before the switch springs back.
  static constexpr uint32_t kWheelReleaseDelay = 200;

  CRockerSwitch(const CRect& size, IControlListener* listener, int32_t tag, CCoord imageHeight, CBitmap* background,
                const CPoint& offset = CPoint(0, 0), int32_t style = kHorizontal);
  CRockerSwitch(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                const CPoint& offset = CPoint(0, 0), int32_t style = kHorizontal);
  CRockerSwitch(const CRockerSwitch& other);
  ~CRockerSwitch() override;

  // The wheel timer's message springs the switch back and ends the gesture.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return new CRockerSwitch(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  using CControl::onWheel;
  // Positive distances push to the minimum, others to the maximum, until the timer fires.
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  int32_t onKeyUp(KeyCode& keyCode) override;
  bool sizeToFit() override;

  void setImageCount(int32_t count) override;

  float getMiddle() const { return getMin() + (getMax() - getMin()) / 2.f; }
  int32_t getStyle() const { return style; }
  const CPoint& getOffset() const { return offset; }
  bool isWheelTimerRunning() const { return timer && timer->isRunning(); }

private:
  // False for a key the style does not use (or any modifier); else target is the end
  // the key pushes to.
  bool keyTarget(const KeyCode& keyCode, float& target) const;

  CPoint offset;
  int32_t style;
  SharedPointer<CQPNGUITimer> timer;
  float entryValue{0.f};
};

}  // namespace QPNGUI
