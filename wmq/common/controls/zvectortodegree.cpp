/*
 * Converts between points, absolute angles and relative angles in whole degrees. AngleOf supplies
 * the absolute angle, ToRelative and ToAbsolute convert around the angle from GetReference, and
 * Normalise wraps the results. The range and direction flags decide that reference.
 */
#include "controls/zvectortodegree.h"

#include <cmath>

void ZVectorToDegree::SetRange(int32_t inStart, int32_t inEnd) {
    mStart = inStart;
    mEnd = inEnd;
}

int32_t ZVectorToDegree::Normalise(int64_t inAngle) {
    const int64_t r = inAngle % 360;
    return int32_t(r < 0 ? r + 360 : r);
}

int32_t ZVectorToDegree::GetReference() {
    const int64_t mid = (int64_t(mStart) + mEnd) / 2;  // truncates toward zero
    int64_t reference = mid + 180;
    // For 45 to 315 clockwise, mid is 180 and the reference 360, wrapped to 0; counterclockwise
    // the same range runs through 0, so the reference becomes 180.
    if ((mDirectionFlags & kZDialClockwise) && mEnd < mStart) reference = mid;
    if ((mDirectionFlags & kZDialCounterClockwise) && mStart < mEnd) reference -= 180;
    return Normalise(reference);
}

int32_t ZVectorToDegree::AngleOf(const ZPoint& inPoint) {
    // atan2 and the scaling by 360 in single precision, the division by 2 pi in double.
    const float dy = float(int64_t(mCentre.y) - inPoint.y);
    const float dx = float(int64_t(inPoint.x) - mCentre.x);
    const float turned = std::atan2(dy, dx) * 360.0f;
    const int32_t a = ZTruncToInt(double(turned) / 6.283185307179586);
    // Directly left of the centre a is 180 and the result 90; the centre itself gives 270.
    return Normalise(270 - int64_t(a));
}

int32_t ZVectorToDegree::ToRelative(int32_t inAngle) {
    const int64_t reference = GetReference();
    if (mDirectionFlags & kZDialCounterClockwise) return Normalise(reference + 360 - inAngle);
    return Normalise(int64_t(inAngle) - reference);
}

int32_t ZVectorToDegree::ToAbsolute(int32_t inRelative) {
    const int64_t reference = GetReference();
    if (mDirectionFlags & kZDialCounterClockwise) return Normalise(reference + 360 - inRelative);
    return Normalise(reference + inRelative);
}
