/*
 * Presents an implementation supplied by the caller as a canvas and passes requests for offscreen
 * surfaces on to it.
 */
#include "gui/zonscreencanvas.h"

#include "misc/zassert.h"

namespace {
constexpr const char* kOnscreenCanvasSource = "wmq/common/gui/zonscreencanvas";
}

ZOnscreenCanvas::ZOnscreenCanvas(ZCanvasImp* inCanvasImp) : mOnscreenCanvasImp(inCanvasImp) {
    if (!inCanvasImp) {
        WMQ_ASSERT("inCanvasImp != 0L", kOnscreenCanvasSource, __LINE__);
        MarkImpReported();
    }
}

// Null without an implementation; an offscreen canvas built on this one then has no surface.
ZCanvasImp* ZOnscreenCanvas::CreateOffscreenImp(const ZRect& inDeviceRect) {
    return mOnscreenCanvasImp ? mOnscreenCanvasImp->CreateOffscreenImp(inDeviceRect) : nullptr;
}
