// The set-up that the creators of the channel-strip film dials share.
#pragma once

#include <cstdint>

#include "gui/zevent.h"
#include "gui/zguitypes.h"

class ZBitmap;

namespace chstrip::gui {

// The source offset of column inColumn of a bitmap whose columns lie inWidth apart.
inline ZPoint ColumnOffset(int32_t inColumn, int64_t inWidth) {
    return {ZClampToInt(int64_t(inColumn) * inWidth), 0};
}

// Direction, angles, centre and film columns; the film strip from (0, 0), the disabled one
// from the disabled column, and the background drawn from the control's own position.
template <class Dial>
Dial* SetUpColumnDial(Dial* inDial, const ZRect& inRect, ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap,
                      int32_t inFrameCount, int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                      int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY, int32_t inNormalColumn,
                      int32_t inHighlightColumn, int32_t inDisabledColumn) {
    inDial->SetDirectionFlags(inDirectionFlags);
    inDial->SetAngleRange(inAngleStart, inAngleEnd);
    inDial->SetCentre(inCentreX, inCentreY);
    inDial->SetFrameColumns(inNormalColumn, inHighlightColumn);
    inDial->SetFilmStrip(inFilmBitmap, inFrameCount, inFrameHeight, {0, 0});
    inDial->SetDisabledFilmStrip(inFilmBitmap, inFrameCount, inFrameHeight,
                                 ColumnOffset(inDisabledColumn, inRect.Width()));
    inDial->SetBackBitmap(inBackBitmap, {inRect.left, inRect.top});
    return inDial;
}

// Frame int(value x (frames - 1) + 0.5).
inline int32_t ValueFrame(float inValue, int32_t inFrameCount) {
    return ZTruncToInt(inValue * float(int64_t(inFrameCount) - 1) + 0.5f);
}

// left <= x < right and top <= y < bottom.
inline bool InRect(const ZRect& inRect, const ZPoint& inPoint) {
    return inRect.left <= inPoint.x && inPoint.x < inRect.right && inRect.top <= inPoint.y &&
           inPoint.y < inRect.bottom;
}

// Page down, page up, up and down.
inline bool IsStepKey(int32_t inKeyCode) {
    return inKeyCode == kZKeyPageDown || inKeyCode == kZKeyPageUp || inKeyCode == kZKeyUp ||
           inKeyCode == kZKeyDown;
}

}  // namespace chstrip::gui
