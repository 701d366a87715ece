/*
 * Paints a view through two cached offscreen canvases. Draw and Redraw first call EnsureCanvases,
 * then bring mMainCanvas up to date and end in Compose, which builds the finished picture in
 * mCompositeCanvas before the target is touched. A hidden view, or one asked to draw onto one of
 * its own canvases, falls back to plain ZView drawing.
 */
#include "gui/zhoverview.h"

#include "gui/zoffscreencanvas.h"

ZHoverView::ZHoverView(ZGuiEditor* inGuiEditor, const ZRect& inRect)
    : ZView(inGuiEditor, inRect),
      mMainLayer(new ZView(inGuiEditor, inRect)),
      mHoverLayer(new ZView(inGuiEditor, inRect)) {
    AddPane(mMainLayer);
    AddPane(mHoverLayer);
}

ZHoverView::~ZHoverView() {
    ReleaseCanvases();
    // The layers leave this view (and the editor) as they go; the view's own destructor
    // then finds no children left.
    delete mHoverLayer;
    delete mMainLayer;
}

bool ZHoverView::IsOwnCanvas(ZCanvas* inCanvas) const {
    return inCanvas && (inCanvas == mMainCanvas || inCanvas == mCompositeCanvas);
}

void ZHoverView::EnsureCanvases(ZCanvas* inTarget, const ZRect& inRect) {
    if (!inTarget) return;
    const ZScale scale = inTarget->GetScale();
    // A new rect or scale changes the device size, so the old surfaces cannot be kept. The release
    // also resets the stored rect and scale, so it must come before they are set below.
    if (!(inRect == mCanvasRect) || !(scale == mCanvasScale)) ReleaseCanvases();
    mCanvasScale = scale;
    mCanvasRect = inRect;
    // The canvas origin is (-left, -top), so the rect's own corner addresses the first pixel: for
    // {10, 20, 110, 70} the source point is {10, 20}.
    mSourcePoint = {inRect.left, inRect.top};
    if (!mMainCanvas) {
        mMainCanvas = new ZOffscreenCanvas(inTarget, inRect);
        // A new canvas holds no picture yet; the dirty mark makes Redraw take its whole-layer
        // branch.
        SetDirty(true);
    }
    if (!mCompositeCanvas) {
        mCompositeCanvas = new ZOffscreenCanvas(inTarget, inRect);
        SetDirty(true);
    }
}

void ZHoverView::ReleaseCanvases() {
    delete mMainCanvas;
    delete mCompositeCanvas;
    mMainCanvas = nullptr;
    mCompositeCanvas = nullptr;
    mCanvasRect = {};
    mSourcePoint = {};
    mCanvasScale = {};
}

void ZHoverView::Compose(ZCanvas* inTarget, uint32_t inTime) {
    // Needs both canvases. EnsureCanvases makes them together, so the callers test just
    // mMainCanvas.
    mCompositeCanvas->SetClipRect(mCanvasRect);
    mCompositeCanvas->CopyCanvas(mMainCanvas, mCanvasRect, mSourcePoint);
    // Goes to the composite and not to mMainCanvas, or old overlays would stay in the cached
    // pixels.
    mHoverLayer->Draw(mCompositeCanvas, inTime);
    inTarget->SetClipRect(mCanvasRect);
    inTarget->CopyCanvas(mCompositeCanvas, mCanvasRect, mSourcePoint);
}

void ZHoverView::Draw(ZCanvas* inCanvas, uint32_t inTime) {
    EnsureCanvases(inCanvas, GetRect());
    if (IsVisible() && mMainCanvas && !IsOwnCanvas(inCanvas)) {
        ZPane::Draw(inCanvas, inTime);
        mMainLayer->Draw(mMainCanvas, inTime);
        Compose(inCanvas, inTime);
    } else {
        ZView::Draw(inCanvas, inTime);
    }
}

void ZHoverView::Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    EnsureCanvases(inCanvas, GetRect());
    if (!IsVisible() || !mMainCanvas || IsOwnCanvas(inCanvas)) {
        ZView::Redraw(inCanvas, inTime, inUpdateRect);
        return;
    }
    // The view's own drawing clears its dirty mark, which the main layer inherits: decide
    // first, so that a view made dirty (new canvases) repaints its whole main layer.
    const bool whole = IsDirty() || NeedsRedraw(inCanvas, inTime, inUpdateRect);
    if (whole) {
        ZPane::Draw(inCanvas, inTime);
        mMainLayer->Draw(mMainCanvas, inTime);
    } else {
        mMainLayer->Redraw(mMainCanvas, inTime, inUpdateRect);
    }
    Compose(inCanvas, inTime);
}
