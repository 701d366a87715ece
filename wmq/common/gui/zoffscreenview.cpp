/*
 * Keeps a view's picture in one offscreen canvas. Draw and Redraw call EnsureCanvas, let ZView
 * paint into the cache and copy the whole cache to the target, even when no pane needed
 * repainting. A hidden view, or a call with the cache itself as target, goes straight to ZView.
 */
#include "gui/zoffscreenview.h"

#include "gui/zoffscreencanvas.h"

ZOffscreenView::ZOffscreenView(ZGuiEditor* inGuiEditor, const ZRect& inRect) : ZView(inGuiEditor, inRect) {}

ZOffscreenView::~ZOffscreenView() {
    // A virtual call in a destructor runs this class's version, not a derived override.
    ReleaseCanvas();
}

void ZOffscreenView::EnsureCanvas(ZCanvas* inTarget, const ZRect& inRect) {
    if (!(inRect == mCanvasRect)) ReleaseCanvas();
    if (mCanvas || !inTarget) return;
    mCanvasRect = inRect;
    mSourcePoint = {inRect.left, inRect.top};
    mCanvas = new ZOffscreenCanvas(inTarget, inRect);
    // The new surface is still unpainted, so the next Redraw must not skip panes that were clean
    // before.
    SetDirty(true);
}

void ZOffscreenView::ReleaseCanvas() {
    delete mCanvas;
    mCanvas = nullptr;
    mCanvasRect = {};
    mSourcePoint = {};
}

void ZOffscreenView::Draw(ZCanvas* inCanvas, uint32_t inTime) {
    EnsureCanvas(inCanvas, GetRect());
    if (IsVisible() && mCanvas && inCanvas != mCanvas) {
        ZView::Draw(mCanvas, inTime);
        inCanvas->CopyCanvas(mCanvas, mCanvasRect, mSourcePoint);
    } else {
        ZView::Draw(inCanvas, inTime);
    }
}

void ZOffscreenView::Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    EnsureCanvas(inCanvas, GetRect());
    if (IsVisible() && mCanvas && inCanvas != mCanvas) {
        ZView::Redraw(mCanvas, inTime, inUpdateRect);
        inCanvas->CopyCanvas(mCanvas, mCanvasRect, mSourcePoint);
    } else {
        ZView::Redraw(inCanvas, inTime, inUpdateRect);
    }
}
