// The kit's vector path on GDI+: the GDI+ path is built from the element list on demand and
// dropped whenever the list changes.
//
// UI thread only.
#pragma once

#include "../../cgraphicspath.h"
#include "gdiplusapi.h"

namespace QPNGUI {

class GdiPlusFont;

class GdiplusGraphicsPath : public CGraphicsPath {
public:
  GdiplusGraphicsPath();
  // The outline of a UTF-8 text in the font, laid out from (0, 0). It lives only until the
  // next change of the elements: the text is no element.
  GdiplusGraphicsPath(const GdiPlusFont* font, UTF8StringPtr text);
  ~GdiplusGraphicsPath() override;

  CGradient* createGradient(CCoord offset1, CCoord offset2, const CColor& color1, const CColor& color2) override;
  // The point is tested against the path's own fill mode; evenOddFilled is not used.
  bool hitTest(const CPoint& point, bool evenOddFilled = false, const CGraphicsTransform* transform = nullptr) override;
  CPoint getCurrentPosition() override;
  CRect getBoundingBox() override;
  void dirty() override { dissolve(); }

  // Drops the GDI+ form; the next use builds it anew.
  void dissolve();
  // Built on demand; null only when GDI+ cannot make a path.
  GpPath* getGraphicsPath();

  // The sweep GDI+ is given for an arc element: end - start brought into 0..360 when
  // clockwise, into -360..0 otherwise.
  static double arcSweep(double startAngle, double endAngle, bool clockwise);

private:
  GpPath* path{nullptr};
};

}  // namespace QPNGUI
