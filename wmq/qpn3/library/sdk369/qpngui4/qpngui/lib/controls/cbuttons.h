// The kit's bitmap buttons, each toggling or pulsing its value between the minimum and the
// maximum:
// - COnOffButton: two states, upper and lower half of the background; toggles on a release
//   inside it;
// - CKickButton: at the maximum while pressed inside, back to the minimum on release;
// - CMovieButton: two images; toggles while the pointer is inside and keeps the new state
//   on release.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "ccontrol.h"

namespace QPNGUI {

class COnOffButton : public CControl {
public:
  COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
               CBitmap* background = nullptr, int32_t style = 0);
  COnOffButton(const COnOffButton& button);
  ~COnOffButton() override;

  CBaseObject* newCopy() const override { return new COnOffButton(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  // Toggles when where lies inside (the right and bottom edges are outside).
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  // Return without a modifier toggles.
  int32_t onKeyDown(KeyCode& keyCode) override;
  // Background width, half its height.
  bool sizeToFit() override;

  // Stored; the button itself does not consult it.
  virtual int32_t getStyle() const { return style; }
  virtual void setStyle(int32_t val) { style = val; }

protected:
  void toggle() { value = value == getMax() ? getMin() : getMax(); }

  int32_t style;
};

class CKickButton : public CControl, public IMultiBitmapControl {
public:
  CKickButton(const CRect& size, IControlListener* listener, int32_t tag, CCoord imageHeight, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
  // One image per view height.
  CKickButton(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
  CKickButton(const CKickButton& button);
  ~CKickButton() override;

  CBaseObject* newCopy() const override { return new CKickButton(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  // Reports the maximum (when above 0), then the minimum.
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  // The maximum inside (edges included), the minimum outside; nothing is reported.
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  // Return without a modifier: the maximum until the key is released.
  int32_t onKeyDown(KeyCode& keyCode) override;
  int32_t onKeyUp(KeyCode& keyCode) override;
  bool sizeToFit() override;

  void setImageCount(int32_t count) override;

  const CPoint& getOffset() const { return offset; }

protected:
  CPoint offset;
};

class CMovieButton : public CControl, public IMultiBitmapControl {
public:
  CMovieButton(const CRect& size, IControlListener* listener, int32_t tag, CCoord imageHeight, CBitmap* background,
               const CPoint& offset = CPoint(0, 0));
  // One image per view height.
  CMovieButton(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
               const CPoint& offset = CPoint(0, 0));
  CMovieButton(const CMovieButton& button);
  ~CMovieButton() override;

  CBaseObject* newCopy() const override { return new CMovieButton(*this); }
  // The offset is kept but the images are always read from the top of the background.
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  bool sizeToFit() override;

  void setImageCount(int32_t count) override;

  const CPoint& getOffset() const { return offset; }

protected:
  CPoint offset;
  float entryValue{0.f};
};

}  // namespace QPNGUI
