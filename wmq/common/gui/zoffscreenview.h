// A view that draws its group into a cached offscreen canvas and copies that to the target;
// only its dirty panes are repainted into the cache. The canvas is made on the first draw
// and made again when the view's rect changes.
#pragma once

#include "gui/zview.h"

class ZOffscreenCanvas;

class ZOffscreenView : public ZView {
public:
    ZOffscreenView(ZGuiEditor* inGuiEditor, const ZRect& inRect);
    ~ZOffscreenView() override;

    void Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) override;
    void Draw(ZCanvas* inCanvas, uint32_t inTime) override;

    virtual void EnsureCanvas(ZCanvas* inTarget, const ZRect& inRect);
    virtual void ReleaseCanvas();

    ZOffscreenCanvas* GetOffscreenCanvas() { return mCanvas; }

private:
    ZOffscreenCanvas* mCanvas = nullptr;
    ZRect mCanvasRect;
    ZPoint mSourcePoint;
};
