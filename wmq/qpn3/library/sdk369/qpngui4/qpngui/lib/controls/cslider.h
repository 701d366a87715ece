// The kit's linear control: a handle bitmap travelling along a horizontal or vertical track
// over an optional background, with an optional drawn frame, back and value bar. The mouse
// drags the value (shift for a fine drag), the arrow keys and the wheel step it.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "../ccolor.h"
#include "ccontrol.h"

namespace QPNGUI {

class CSlider : public CControl {
public:
  enum Style : int32_t {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kOriginRight = 1 << 4,
    kOriginTop = 1 << 5,
    kOriginBottom = 1 << 6,
  };
  enum Mode : int32_t {
    // A press must hit the handle; the drag keeps the grab distance.
    kHandleGrabMode = 0,
    // A press anywhere; the drag keeps the distance to the handle.
    kRelativeDragMode = 1,
    // A press anywhere; the handle's centre jumps under the pointer.
    kJumpToClickMode = 2,
  };
  enum DrawStyle : int32_t {
    kSliderDrawFrame = 1 << 0,
    kSliderDrawBack = 1 << 1,
    kSliderDrawValue = 1 << 2,
    kSliderDrawValueFromCentre = 1 << 3,
    kSliderDrawInverted = 1 << 4,
  };

  // The handle travels rangeHandle pixels less its own size from offsetHandle.
  CSlider(const CRect& size, IControlListener* listener, int32_t tag, const CPoint& offsetHandle,
          int32_t rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
          int32_t style = kHorizontal);
  // The track runs from minPos to maxPos (parent coordinates); the handle's size is added.
  CSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
          CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0), int32_t style = kHorizontal);
  // Copies the configuration; the drag state starts at zero.
  CSlider(const CSlider& slider);
  ~CSlider() override;

  // ---- CView / CControl ----
  CBaseObject* newCopy() const override { return new CSlider(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  // A handle range of 0 or less does not move the value.
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  using CControl::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  // Recomputes the track from the new size, the handle offset and the handle's size.
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool sizeToFit() override;

  // Stored only; drawing does not consult it.
  virtual void setDrawTransparentHandle(bool val) { drawTransparentHandle = val; }
  virtual bool getDrawTransparentHandle() const { return drawTransparentHandle; }
  virtual void setMode(int32_t val) { mode = val; }
  virtual int32_t getMode() const { return mode; }
  virtual void setOffsetHandle(const CPoint& val);
  virtual CPoint getOffsetHandle() const { return offsetHandle; }
  virtual void setOffset(const CPoint& val) { offset = val; }
  virtual CPoint getOffset() const { return offset; }
  virtual void setStyle(int32_t val) { style = val; }
  virtual int32_t getStyle() const { return style; }
  virtual void setHandle(CBitmap* handle);
  virtual CBitmap* getHandle() const { return pHandle; }
  // The fine-drag divisor; 0 or less counts as 1.
  virtual void setZoomFactor(float val) { zoomFactor = val; }
  virtual float getZoomFactor() const { return zoomFactor; }
  virtual void setDrawStyle(int32_t val);
  // Negative: the context's hairline width.
  virtual void setFrameWidth(CCoord width);
  virtual void setFrameColor(CColor color);
  virtual void setBackColor(CColor color);
  virtual void setValueColor(CColor color);

  int32_t getDrawStyle() const { return drawStyle; }
  CCoord getFrameWidth() const { return frameWidth; }
  CColor getFrameColor() const { return frameColor; }
  CColor getBackColor() const { return backColor; }
  CColor getValueColor() const { return valueColor; }

  CCoord getHandleRange() const { return rangeHandle; }
  CCoord getMinHandlePosition() const { return minTmp; }
  CCoord getMaxHandlePosition() const { return maxTmp; }

protected:
  bool isHorizontal() const { return (style & kHorizontal) != 0; }
  // Value 0 at the far end of the track.
  bool isInverseStyle() const { return (style & (kOriginRight | kOriginBottom)) != 0; }
  // Keys and the wheel run the other way.
  bool isReversedStepping() const {
    return (style & (kOriginTop | kVertical)) == (kOriginTop | kVertical) ||
           (style & (kOriginRight | kHorizontal)) == (kOriginRight | kHorizontal);
  }
  // The grab distance of a press at where; fills handleRect unless the mode is jump-to-click.
  float calculateDelta(const CPoint& where, CRect* handleRect = nullptr) const;

  CPoint offset;
  CPoint offsetHandle;
  SharedPointer<CBitmap> pHandle;
  int32_t style;
  int32_t mode{kJumpToClickMode};
  CCoord widthOfSlider{1};
  CCoord heightOfSlider{1};
  CCoord rangeHandle{0};
  CCoord minTmp{0};
  CCoord maxTmp{0};
  CCoord minPos{0};
  CCoord widthControl{0};
  CCoord heightControl{0};
  CCoord frameWidth{1.};
  float zoomFactor{10.f};
  bool drawTransparentHandle{true};
  int32_t drawStyle{0};
  CColor frameColor{127, 127, 127, 255};
  CColor backColor{0, 0, 0, 255};
  CColor valueColor{255, 255, 255, 255};

  CCoord delta{0};
  float oldVal{0.f};
  float startVal{0.f};
  CButtonState oldButton;
  CPoint mouseStartPoint;
};

class CHorizontalSlider : public CSlider {
public:
  CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, const CPoint& offsetHandle,
                    int32_t rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                    int32_t style = 0);
  CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                    int32_t style = 0);
  ~CHorizontalSlider() override;
  CBaseObject* newCopy() const override { return new CHorizontalSlider(*this); }
};

class CVerticalSlider : public CSlider {
public:
  CVerticalSlider(const CRect& size, IControlListener* listener, int32_t tag, const CPoint& offsetHandle,
                  int32_t rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                  int32_t style = 0);
  CVerticalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                  CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                  int32_t style = 0);
  ~CVerticalSlider() override;
  CBaseObject* newCopy() const override { return new CVerticalSlider(*this); }
};

}  // namespace QPNGUI
