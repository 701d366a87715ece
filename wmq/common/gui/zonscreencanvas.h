// The canvas of one drawing pass on the editor's window. The caller makes the window's
// implementation for the pass, keeps ownership of it and destroys it afterwards.
#pragma once

#include "gui/zcanvas.h"

class ZOnscreenCanvas : public ZCanvas {
public:
    // A null implementation is reported here, once; the canvas then draws nothing.
    explicit ZOnscreenCanvas(ZCanvasImp* inCanvasImp);

    bool IsOffscreen() override { return false; }
    ZCanvasImp* GetCanvasImp() override { return mOnscreenCanvasImp; }
    ZCanvasImp* CreateOffscreenImp(const ZRect& inDeviceRect) override;

private:
    ZCanvasImp* mOnscreenCanvasImp;
};
