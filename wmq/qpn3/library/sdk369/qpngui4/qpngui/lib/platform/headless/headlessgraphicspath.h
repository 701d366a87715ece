// The headless platform's graphics path: the element list flattened into polygons (one per
// figure) on first use after a change, for bounds, the last point and hit tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "../../cgraphicspath.h"

namespace QPNGUI {

class HeadlessGraphicsPath : public CGraphicsPath {
public:
  using Polygon = std::vector<CPoint>;

  CGradient* createGradient(CCoord offset1, CCoord offset2, const CColor& color1, const CColor& color2) override;
  // Every figure counts as closed. Non-zero winding, or even-odd when asked.
  bool hitTest(const CPoint& point, bool evenOddFilled = false,
               const CGraphicsTransform* transform = nullptr) override;
  CPoint getCurrentPosition() override;
  CRect getBoundingBox() override;
  void dirty() override;

  // Arcs, ellipses and curves become polylines of short segments.
  const std::vector<Polygon>& getFigures();
  int getDirtyCount() const { return dirtyCount; }

private:
  void flatten();

  std::optional<std::vector<Polygon>> figures;
  CPoint lastPoint;
  int dirtyCount{0};
};

}  // namespace QPNGUI
