// Stroke style: cap, join and an optional dash pattern (an empty pattern is a solid line).
#pragma once

#include <cstdint>
#include <vector>

#include "qpnguifwd.h"

namespace QPNGUI {

using CoordVector = std::vector<CCoord>;

class CLineStyle {
public:
  enum LineCap : int32_t { kLineCapButt = 0, kLineCapRound = 1, kLineCapSquare = 2 };
  enum LineJoin : int32_t { kLineJoinMiter = 0, kLineJoinRound = 1, kLineJoinBevel = 2 };

  CLineStyle(LineCap cap = kLineCapButt, LineJoin join = kLineJoinMiter, CCoord dashPhase = 0,
             const CoordVector& dashLengths = {});
  CLineStyle(LineCap cap, LineJoin join, CCoord dashPhase, CoordVector&& dashLengths) noexcept;
  // No dashes when count is 0 or lengths is null.
  CLineStyle(LineCap cap, LineJoin join, CCoord dashPhase, uint32_t count, const CCoord* lengths);
  CLineStyle(const CLineStyle& other) = default;
  // The source is left without dashes.
  CLineStyle(CLineStyle&& other) noexcept;
  CLineStyle& operator=(const CLineStyle& other) = default;
  CLineStyle& operator=(CLineStyle&& other) noexcept;
  ~CLineStyle() = default;

  LineCap getLineCap() const { return cap; }
  LineJoin getLineJoin() const { return join; }
  CCoord getDashPhase() const { return dashPhase; }
  const CoordVector& getDashLengths() const { return dashLengths; }
  CoordVector& getDashLengths() { return dashLengths; }
  uint32_t getDashCount() const { return static_cast<uint32_t>(dashLengths.size()); }

  void setLineCap(LineCap newCap) { cap = newCap; }
  void setLineJoin(LineJoin newJoin) { join = newJoin; }
  void setDashPhase(CCoord phase) { dashPhase = phase; }

  // Exact comparison of every field and of the dashes in order.
  bool operator==(const CLineStyle& other) const;
  bool operator!=(const CLineStyle& other) const { return !(*this == other); }

private:
  LineCap cap;
  LineJoin join;
  CCoord dashPhase;
  CoordVector dashLengths;
};

extern const CLineStyle kLineSolid;
// Butt, miter, phase 0, dashes 1 and 1.
extern const CLineStyle kLineOnOffDash;

}  // namespace QPNGUI
