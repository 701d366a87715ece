/*
 * Builds a canvas on a surface obtained from another canvas. The constructor takes over the scale,
 * shifts the origin and requests the surface, which the object then owns; each failure on the way
 * is asserted and marked as reported, leaving the surface pointer null.
 */
#include "gui/zoffscreencanvas.h"

#include "misc/zassert.h"

namespace {

constexpr const char* kOffscreenCanvasSource = "wmq/common/gui/zoffscreencanvas";

// Each edge is truncated before subtracting, so the length depends on the position: 3 to 6 at
// scale 1.5 gives 9 - 4 = 5, though 3 * 1.5 truncates to 4. The 64-bit difference is limited
// afterwards.
int32_t DeviceLength(int32_t inFrom, int32_t inTo, float inScale) {
    const int64_t to = ZTruncToInt(static_cast<float>(inTo) * inScale);
    const int64_t from = ZTruncToInt(static_cast<float>(inFrom) * inScale);
    return ZClampToInt(to - from);
}

}  // namespace

ZOffscreenCanvas::ZOffscreenCanvas(ZCanvas* inCanvas, const ZRect& inRect) {
    if (!inCanvas) {
        WMQ_ASSERT("inCanvas != 0L", kOffscreenCanvasSource, __LINE__);
        MarkImpReported();
        return;
    }
    const ZScale scale = inCanvas->GetScale();
    SetScale(scale.x, scale.y);
    // Negated in 64 bits because -INT32_MIN does not fit in int32; it is limited to 2147483647.
    SetOrigin({ZClampToInt(-int64_t(inRect.left)), ZClampToInt(-int64_t(inRect.top))});
    mDeviceRect = {0, 0, DeviceLength(inRect.left, inRect.right, scale.x),
                   DeviceLength(inRect.top, inRect.bottom, scale.y)};
    if (mDeviceRect.IsEmpty()) {
        // Nothing to draw into: no surface, so no back end ever sees a zero or negative size.
        WMQ_ASSERT("(theDeviceRect.right > 0) && (theDeviceRect.bottom > 0)", kOffscreenCanvasSource, __LINE__);
        MarkImpReported();
        return;
    }
    mOffscreenCanvasImp = inCanvas->CreateOffscreenImp(mDeviceRect);
    if (!mOffscreenCanvasImp) {
        WMQ_ASSERT("mOffscreenCanvasImp != 0L", kOffscreenCanvasSource, __LINE__);
        MarkImpReported();
    }
}

ZOffscreenCanvas::~ZOffscreenCanvas() {
    delete mOffscreenCanvasImp;
}

// Lets a further offscreen canvas be built on this one, using the same back end.
ZCanvasImp* ZOffscreenCanvas::CreateOffscreenImp(const ZRect& inDeviceRect) {
    return mOffscreenCanvasImp ? mOffscreenCanvasImp->CreateOffscreenImp(inDeviceRect) : nullptr;
}
