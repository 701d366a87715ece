// The angle mapper of a dial: turns a mouse point into a whole-degree angle around a centre
// and maps angles into and out of the dial's angular range.
//
// Absolute angles grow clockwise on the screen from straight below the centre: 0 below,
// 90 left, 180 above, 270 right. A relative angle counts from the reference angle (the
// middle of the dead zone) in the dial's direction. Every result lies in 0..359.
#pragma once

#include <cstdint>

#include "gui/zguitypes.h"

// Direction flags.
enum : int32_t { kZDialClockwise = 4, kZDialCounterClockwise = 8 };

class ZVectorToDegree {
public:
    virtual ~ZVectorToDegree() = default;

    virtual void SetDirectionFlags(int32_t inFlags) { mDirectionFlags = inFlags; }
    virtual int32_t GetDirectionFlags() { return mDirectionFlags; }
    virtual void SetCentre(const ZPoint& inCentre) { mCentre = inCentre; }
    virtual ZPoint GetCentre() { return mCentre; }
    virtual void SetRange(int32_t inStart, int32_t inEnd);
    virtual int32_t GetStart() { return mStart; }
    virtual int32_t GetEnd() { return mEnd; }

    // The absolute angle opposite the middle of the range.
    virtual int32_t GetReference();
    virtual int32_t AngleOf(const ZPoint& inPoint);
    virtual int32_t ToRelative(int32_t inAngle);
    virtual int32_t ToAbsolute(int32_t inRelative);
    virtual int32_t RelativeStart() { return ToRelative(GetStart()); }
    virtual int32_t RelativeEnd() { return ToRelative(GetEnd()); }
    virtual int32_t RelativeAngleOf(const ZPoint& inPoint) { return ToRelative(AngleOf(inPoint)); }

    // The remainder by 360 in 0..359 (-1 gives 359).
    static int32_t Normalise(int64_t inAngle);

private:
    int32_t mStart = 45;
    int32_t mEnd = 315;
    int32_t mDirectionFlags = kZDialClockwise;
    ZPoint mCentre;
};
