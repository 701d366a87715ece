// The kit's rotary controls. CKnob maps its value to an angle on an arc of the view's
// ellipse and draws a handle there (bitmap, small circle or line from the centre), with an
// optional corona arc from the start of the range to the value. The mouse turns it by the
// pointer's angle around the centre (circular) or by the distance dragged right and up
// (linear, chosen by the frame's knob mode and alt); arrow keys and the wheel step it.
// CAnimKnob shows one image of a vertical strip chosen by the value instead.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "../ccolor.h"
#include "ccontrol.h"

namespace QPNGUI {

// Knob modes that the frame answers (CFrame::getKnobMode); 1 is handled as circular.
enum CKnobMode : int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

enum CKnobDrawStyle : int32_t {
  kKnobCircleHandle = 1 << 0,
  kKnobCorona = 1 << 1,
  kKnobCoronaFromCentre = 1 << 2,
  kKnobCoronaInverted = 1 << 3,
  kKnobCoronaDashDot = 1 << 4,
  kKnobCoronaOutline = 1 << 5,
  kKnobCoronaCapFromStyle = 1 << 6,
  kKnobNoHandle = 1 << 7,
};

class CKnob : public CControl {
public:
  // Pixels of linear drag for the whole range (times the zoom factor with shift).
  static constexpr CCoord kLinearDragRange = 200.;

  CKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
        const CPoint& offset = CPoint(0, 0), int32_t drawStyle = 0);
  // Copies the look; the drag state starts at zero.
  CKnob(const CKnob& knob);
  ~CKnob() override;

  // ---- CView / CControl ----
  CBaseObject* newCopy() const override { return new CKnob(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  using CControl::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool sizeToFit() override;
  // Also move a value beyond the new bound onto it, then mark dirty.
  void setMin(float val) override;
  void setMax(float val) override;

  // ---- IFocusDrawing: an ellipse along the corona, else the control's ring ----
  bool drawFocusOnTop() override { return false; }
  bool getFocusPath(CGraphicsPath& outPath) override;

  // Radians, clockwise on the screen from the positive x axis.
  virtual void setStartAngle(float val);
  virtual float getStartAngle() const { return startAngle; }
  virtual void setRangeAngle(float val);
  virtual float getRangeAngle() const { return rangeAngle; }
  // The handle position for the value, relative to the view's top-left corner.
  virtual void valueToPoint(CPoint& point) const;
  // The value at the angle of point (relative to the view's top-left corner): the maximum
  // or minimum beyond the ends of the arc. A knob whose radius is not above the inset, or
  // whose range angle is 0, answers its own value.
  virtual float valueFromPoint(CPoint& point) const;
  virtual CCoord getInsetValue() const { return inset; }
  virtual void setInsetValue(CCoord val) { inset = val; }
  virtual int32_t getDrawStyle() const { return drawStyle; }
  virtual void setDrawStyle(int32_t style);
  virtual CColor getCoronaColor() const { return coronaColor; }
  virtual void setCoronaColor(CColor color);
  virtual CCoord getCoronaInset() const { return coronaInset; }
  virtual void setCoronaInset(CCoord val);
  virtual CColor getHandleShadowColor() const { return handleShadowColor; }
  virtual void setHandleShadowColor(CColor color);
  virtual CColor getHandleColor() const { return handleColor; }
  virtual void setHandleColor(CColor color);
  virtual CCoord getHandleLineWidth() const { return handleLineWidth; }
  virtual void setHandleLineWidth(CCoord width);
  virtual CCoord getCoronaOutlineWidthAdd() const { return coronaOutlineWidthAdd; }
  virtual void setCoronaOutlineWidthAdd(CCoord width);
  virtual CBitmap* getHandleBitmap() const { return handleBitmap; }
  // The inset becomes the bitmap's width * 0.5 + 2.5.
  virtual void setHandleBitmap(CBitmap* bitmap);
  // The fine-drag divisor of the linear mode; 0 or less counts as 1.
  virtual void setZoomFactor(float val) { zoomFactor = val; }
  virtual float getZoomFactor() const { return zoomFactor; }

  virtual void drawHandleBitmap(CDrawContext* context);
  virtual void drawCoronaOutline(CDrawContext* context);
  virtual void drawCorona(CDrawContext* context);
  virtual void drawCircleHandle(CDrawContext* context);
  virtual void drawLineHandle(CDrawContext* context);

  const CPoint& getOffset() const { return offset; }
  bool isLinearDrag() const { return modeLinear; }

protected:

  CPoint offset;
  int32_t drawStyle;
  CColor handleColor{255, 255, 255, 255};
  CColor handleShadowColor{127, 127, 127, 255};
  CColor coronaColor{255, 255, 255, 255};
  CCoord handleLineWidth{1.};
  CCoord inset{3.};
  CCoord coronaInset{0.};
  CCoord coronaOutlineWidthAdd{2.};
  SharedPointer<CBitmap> handleBitmap;
  float startAngle{0.f};
  float rangeAngle{0.f};
  float zoomFactor{1.5f};

  CPoint firstPoint;
  CPoint lastPoint;
  float startValue{0.f};
  float entryValue{0.f};
  float range{0.f};
  float coef{0.f};
  CButtonState oldButton;
  bool modeLinear{false};
};

// A knob that draws one image of a vertical strip (image count images of image height).
class CAnimKnob : public CKnob, public IMultiBitmapControl {
public:
  CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, int32_t imageCount, CCoord imageHeight,
            CBitmap* background, const CPoint& offset = CPoint(0, 0));
  // One image per view height of the background.
  CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
            const CPoint& offset = CPoint(0, 0));
  CAnimKnob(const CAnimKnob& knob);
  ~CAnimKnob() override;

  CBaseObject* newCopy() const override { return new CAnimKnob(*this); }
  // An image height below 1 shows the first image.
  void draw(CDrawContext* context) override;
  bool sizeToFit() override;
  void setBackground(CBitmap* background) override;

  // ---- IMultiBitmapControl ----
  void setImageHeight(CCoord height) override;
  void setImageCount(int32_t count) override;

  // True: the strip is read from its end.
  void setInverseBitmap(bool val) { inverseBitmap = val; }
  bool getInverseBitmap() const { return inverseBitmap; }

private:
  bool inverseBitmap{false};
};

}  // namespace QPNGUI
