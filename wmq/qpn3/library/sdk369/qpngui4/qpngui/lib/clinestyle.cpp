/*
 * Constructs, moves and compares line styles made of a cap, a join, a dash phase and a list of
 * dash lengths, and defines two shared constant styles.
 */
#include "clinestyle.h"

#include <utility>

namespace QPNGUI {

CLineStyle::CLineStyle(LineCap c, LineJoin j, CCoord phase, const CoordVector& dashes)
    : cap(c), join(j), dashPhase(phase), dashLengths(dashes) {}

// The exchange takes over the dashes and leaves the caller's list empty.
CLineStyle::CLineStyle(LineCap c, LineJoin j, CCoord phase, CoordVector&& dashes) noexcept
    : cap(c), join(j), dashPhase(phase), dashLengths(std::exchange(dashes, {})) {}

CLineStyle::CLineStyle(LineCap c, LineJoin j, CCoord phase, uint32_t count, const CCoord* lengths)
    : cap(c), join(j), dashPhase(phase) {
  // A zero count or a null pointer leaves the dash list empty.
  if (count > 0 && lengths)
    dashLengths.assign(lengths, lengths + count);
}

CLineStyle::CLineStyle(CLineStyle&& other) noexcept
    : cap(other.cap), join(other.join), dashPhase(other.dashPhase),
      dashLengths(std::exchange(other.dashLengths, {})) {}

CLineStyle& CLineStyle::operator=(CLineStyle&& other) noexcept {
  cap = other.cap;
  join = other.join;
  dashPhase = other.dashPhase;
  // Moving a style onto itself keeps its dashes: they are taken out, the member is emptied, and
  // they are assigned back.
  dashLengths = std::exchange(other.dashLengths, {});
  return *this;
}

// Lengths are compared exactly and in order, so {1, 2} differs from {2, 1}.
bool CLineStyle::operator==(const CLineStyle& other) const {
  return cap == other.cap && join == other.join && dashPhase == other.dashPhase && dashLengths == other.dashLengths;
}

const CLineStyle kLineSolid;
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0, CoordVector{1., 1.});

}  // namespace QPNGUI
