// A rounded rectangle filled with a linear or radial gradient and optionally framed. The
// path is kept until the size, the corner radius or the frame width changes.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "ccolor.h"
#include "cgradient.h"
#include "cgraphicspath.h"
#include "cview.h"

namespace QPNGUI {

class CGradientView : public CView {
public:
  enum GradientStyle : int32_t { kLinearGradient = 0, kRadialGradient = 1 };

  explicit CGradientView(const CRect& size);
  CGradientView(const CGradientView& other);

  CBaseObject* newCopy() const override { return new CGradientView(*this); }
  void draw(CDrawContext* context) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  virtual void refresh() { invalid(); }

  // Each redraws when the value changes.
  void setGradientStyle(int32_t style);
  void setFrameColor(const CColor& color);
  // Degrees; 0 runs from the middle of the top edge to the middle of the bottom edge.
  void setGradientAngle(CCoord angle);
  void setRoundRectRadius(CCoord radius);
  // A negative width is one device pixel.
  void setFrameWidth(CCoord width);
  // Relative to the larger side.
  void setRadialRadius(CCoord radius);
  // Relative to the width and height.
  void setRadialCenter(const CPoint& center);
  void setDrawAntialiased(bool state);
  void setGradient(CGradient* gradient);

  int32_t getGradientStyle() const { return gradientStyle; }
  const CColor& getFrameColor() const { return frameColor; }
  CCoord getGradientAngle() const { return gradientAngle; }
  CCoord getRoundRectRadius() const { return roundRectRadius; }
  CCoord getFrameWidth() const { return frameWidth; }
  CCoord getRadialRadius() const { return radialRadius; }
  const CPoint& getRadialCenter() const { return radialCenter; }
  bool getDrawAntialiased() const { return drawAntialiased; }
  CGradient* getGradient() const { return gradient; }
  CGraphicsPath* getPath() const { return path; }

private:
  int32_t gradientStyle{kLinearGradient};
  CColor frameColor{0, 0, 0, 255};
  CCoord gradientAngle{0};
  CCoord roundRectRadius{5};
  CCoord frameWidth{1};
  CCoord radialRadius{1};
  CPoint radialCenter{0.5, 0.5};
  bool drawAntialiased{true};
  SharedPointer<CGraphicsPath> path;
  SharedPointer<CGradient> gradient;
};

}  // namespace QPNGUI
