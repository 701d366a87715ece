// Colour stops of a gradient fill, ordered by offset; stops at equal offsets stay in the
// order they were added.
#pragma once

#include <map>
#include <utility>

#include "ccolor.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CGradient : public AtomicReferenceCounted {
public:
  using ColorStop = std::pair<CCoord, CColor>;
  using ColorStopMap = std::multimap<CCoord, CColor>;

  // A new gradient (count 1) holding a copy of the stops.
  static CGradient* create(const ColorStopMap& colorStopMap);
  // A new gradient with the first stop, then the second.
  static CGradient* makeTwoStop(CCoord offset1, CCoord offset2, const CColor& color1, const CColor& color2);

  virtual void addColorStop(const ColorStop& colorStop);
  virtual void addColorStop(ColorStop&& colorStop);

  const ColorStopMap& getColorStops() const { return colorStops; }

protected:
  explicit CGradient(const ColorStopMap& map) : colorStops(map) {}

private:
  ColorStopMap colorStops;
};

}  // namespace QPNGUI
