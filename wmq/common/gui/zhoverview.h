// A view of two layers: the main layer keeps its pixels in a cached canvas between redraws,
// and the hover layer is painted over a fresh copy of them on every redraw, so hover
// overlays come and go without repainting the controls underneath. Both layers are built
// with the hover view's rect and drawn straight onto its canvases. The canvases are made on
// the first draw and made again when the rect or the target's scale changes.
#pragma once

#include "gui/zcanvas.h"
#include "gui/zview.h"

class ZOffscreenCanvas;

class ZHoverView : public ZView {
public:
    ZHoverView(ZGuiEditor* inGuiEditor, const ZRect& inRect);
    ~ZHoverView() override;

    void Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) override;
    void Draw(ZCanvas* inCanvas, uint32_t inTime) override;

    virtual ZView* GetMainLayer() { return mMainLayer; }
    virtual ZView* GetHoverLayer() { return mHoverLayer; }
    virtual void EnsureCanvases(ZCanvas* inTarget, const ZRect& inRect);
    virtual void ReleaseCanvases();

private:
    bool IsOwnCanvas(ZCanvas* inCanvas) const;
    // Main canvas into the composite, hover layer over it, composite to the target.
    void Compose(ZCanvas* inTarget, uint32_t inTime);

    ZView* mMainLayer;
    ZView* mHoverLayer;
    ZOffscreenCanvas* mMainCanvas = nullptr;
    ZOffscreenCanvas* mCompositeCanvas = nullptr;
    ZRect mCanvasRect;
    ZPoint mSourcePoint;
    ZScale mCanvasScale;
};
