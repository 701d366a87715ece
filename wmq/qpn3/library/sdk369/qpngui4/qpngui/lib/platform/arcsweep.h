// The sweep of a path's arc element as the platforms draw it, shared by every platform
// layer so that all of them draw the same arc.
#pragma once

#include <cmath>

namespace QPNGUI {

// end - start in degrees, brought into 0..360 when clockwise, into -360..0 otherwise; 0
// when it is not finite. A sweep already in its range is kept as it is (360 stays 360).
inline double arcElementSweep(double start, double end, bool clockwise) {
  double sweep = end - start;
  if (!std::isfinite(sweep))
    return 0;
  if (clockwise && (sweep < 0 || sweep > 360)) {
    sweep = std::fmod(sweep, 360.);
    if (sweep < 0)
      sweep += 360;
  } else if (!clockwise && (sweep > 0 || sweep < -360)) {
    sweep = std::fmod(sweep, 360.);
    if (sweep > 0)
      sweep -= 360;
  }
  return sweep;
}

}  // namespace QPNGUI
