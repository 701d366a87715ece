// A parameter display whose single value carries two coordinates in [0, 1], each rounded
// to thousandths: value = X * 0.001 + Y * 0.0000001 with X, Y the thousandths. A round
// handle (the font colour, as wide as the round-rect radius) is dragged or moved by the
// wheel; a run of wheel steps is one edit gesture that ends 500 ms after the last step.
#pragma once

#include "../cqpnguitimer.h"
#include "cparamdisplay.h"

namespace QPNGUI {

class CXYPad : public CParamDisplay {
public:
  static constexpr uint32_t kWheelEndEditDelay = 500;

  explicit CXYPad(const CRect& size = CRect(0, 0, 0, 0));
  ~CXYPad() override;

  void setStopTrackingOnMouseExit(bool state) { stopTrackingOnMouseExit = state; }
  bool getStopTrackingOnMouseExit() const { return stopTrackingOnMouseExit; }

  static float calculateValue(float x, float y);
  static void calculateXY(float value, float& x, float& y);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  // The range is fixed at 0 .. 2.
  void setMin(float) override {}
  void setMax(float) override {}

protected:
  float startValue{0.f};
  CPoint mouseChangeStartPoint;
  CPoint lastMouseChangePoint;
  bool stopTrackingOnMouseExit{false};
  SharedPointer<CQPNGUITimer> wheelEndEditTimer;
};

}  // namespace QPNGUI
