// A canvas that draws into an image of its own, for composing a pane before it is copied to
// its target. Draw in the target's local coordinates, then copy back 1:1 with the target's
// CopyCanvas (this canvas, rect, rect's top-left): both share the scale.
#pragma once

#include "gui/zcanvas.h"

class ZOffscreenCanvas : public ZCanvas {
public:
    // Takes the target's scale and asks the target for a surface of the rect's device size,
    // {0, 0, trunc(right * sx) - trunc(left * sx), trunc(bottom * sy) - trunc(top * sy)};
    // the origin becomes (-left, -top), so the rect's top-left lands on the first pixel.
    // A missing target or an empty device size is reported once; such a canvas has no
    // surface, draws nothing and answers 0 x 0.
    ZOffscreenCanvas(ZCanvas* inCanvas, const ZRect& inRect);
    ~ZOffscreenCanvas() override;

    bool IsOffscreen() override { return true; }
    ZCanvasImp* GetCanvasImp() override { return mOffscreenCanvasImp; }
    ZCanvasImp* CreateOffscreenImp(const ZRect& inDeviceRect) override;

    // The surface's size in device pixels.
    int32_t GetDeviceWidth() const { return mOffscreenCanvasImp ? mDeviceRect.right : 0; }
    int32_t GetDeviceHeight() const { return mOffscreenCanvasImp ? mDeviceRect.bottom : 0; }

private:
    ZCanvasImp* mOffscreenCanvasImp = nullptr;
    ZRect mDeviceRect;
};
