#include "cgradient.h"

namespace QPNGUI {

CGradient* CGradient::create(const ColorStopMap& colorStopMap) { return new CGradient(colorStopMap); }

CGradient* CGradient::makeTwoStop(CCoord offset1, CCoord offset2, const CColor& color1, const CColor& color2) {
  ColorStopMap map;
  map.emplace(offset1, color1);
  map.emplace(offset2, color2);
  return create(map);
}

// multimap insertion goes after the existing stops of an equal offset.
void CGradient::addColorStop(const ColorStop& colorStop) { colorStops.insert(colorStop); }

void CGradient::addColorStop(ColorStop&& colorStop) { colorStops.insert(std::move(colorStop)); }

}  // namespace QPNGUI
