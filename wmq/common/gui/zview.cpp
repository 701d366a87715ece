/*
 * Gives a pane children and passes drawing and hit tests down to them. Drawing runs from the first
 * child to the last, so later ones cover earlier ones, and FindPaneAt walks backwards to meet the
 * topmost first. Both shift by GetPosition on the way down, since children are placed relative to
 * the view. Adding and removing keep the list and each child's parent pointer in step.
 */
#include "gui/zview.h"

#include "gui/zcanvas.h"

ZView::ZView(ZGuiEditor* inGuiEditor, const ZRect& inRect) : ZPane(inGuiEditor) {
    ZPane::SetRect(inRect);
}

ZView::~ZView() {
    // Children outlive the view, so their parent pointers must be cleared; calls from here reach
    // ZView's own RemovePane, not an override.
    RemoveAllPanes();
}

bool ZView::AddPane(ZPane* inPane) {
    if (!mPanes.Add(inPane)) return false;
    inPane->SetParent(this);
    return true;
}

bool ZView::RemovePane(ZPane* inPane) {
    if (!mPanes.Remove(inPane, false)) return false;
    inPane->SetParent(nullptr);
    return true;
}

void ZView::RemoveAllPanes() {
    while (mPanes.Count() > 0) {
        ZPane* last = mPanes.GetAt(mPanes.Count() - 1);
        // RemovePane is virtual and may refuse; dropping the entry directly keeps the loop from
        // running forever.
        if (!RemovePane(last)) mPanes.Remove(last, false);
    }
}

void ZView::FitToChildren() {
    ZRect r = GetRect();
    for (int32_t i = 0; i < mPanes.Count(); ++i) {
        ZPane* child = mPanes.GetAt(i);
        if (!child) continue;
        const ZRect c = child->GetRect();
        // A child's right edge is the width it needs: view left 50, width 100 and child right 130
        // move the view's right to 180.
        if (r.Width() < c.right) r.right = ZClampToInt(int64_t(r.left) + c.right);
        if (r.Height() < c.bottom) r.bottom = ZClampToInt(int64_t(r.top) + c.bottom);
    }
    SetRect(r);
}

void ZView::Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    if (!IsVisible()) return;
    if (IsDirty() || NeedsRedraw(inCanvas, inTime, inUpdateRect))
        Draw(inCanvas, inTime);
    else
        RedrawChildren(inCanvas, inTime, inUpdateRect);
}

void ZView::Draw(ZCanvas* inCanvas, uint32_t inTime) {
    if (IsVisible()) {
        ZPane::Draw(inCanvas, inTime);
        DrawChildren(inCanvas, inTime);
    }
    SetDirty(false);
}

ZPane* ZView::FindPaneAt(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                         uint32_t inTime) {
    if (!ZPane::FindPaneAt(inEvent, inPoint, inButtons, inModifiers, inTime)) return nullptr;
    const ZPoint position = GetPosition();
    // For a view at (20, 10), the point (25, 30) becomes (5, 20), the coordinates the children's
    // rects use.
    const ZPoint local = {ZClampToInt(int64_t(inPoint.x) - position.x), ZClampToInt(int64_t(inPoint.y) - position.y)};
    for (int32_t i = mPanes.Count() - 1; i >= 0; --i) {
        ZPane* child = mPanes.GetAtChecked(i);
        if (!child) continue;
        if (ZPane* found = child->FindPaneAt(inEvent, local, inButtons, inModifiers, inTime)) return found;
    }
    return nullptr;
}

namespace {

// Moves the canvas origin by the view's position for one child call.
class ChildOrigin {
public:
    // mState is constructed before the origin moves, so it holds the earlier state to put back
    // when this object goes.
    ChildOrigin(ZCanvas* inCanvas, const ZPoint& inPosition) : mState(inCanvas) {
        const ZPoint origin = inCanvas->GetOrigin();
        inCanvas->SetOrigin({ZClampToInt(int64_t(origin.x) + inPosition.x),
                             ZClampToInt(int64_t(origin.y) + inPosition.y)});
    }

private:
    ZCanvasStateSt mState;
};

}  // namespace

void ZView::RedrawChild(ZPane* inChild, ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    if (!inChild || !inCanvas) return;
    ChildOrigin origin(inCanvas, GetPosition());
    inChild->Redraw(inCanvas, inTime, inUpdateRect);
}

void ZView::RedrawChildren(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    for (int32_t i = 0; i < mPanes.Count(); ++i) RedrawChild(mPanes.GetAtChecked(i), inCanvas, inTime, inUpdateRect);
}

void ZView::DrawChild(ZPane* inChild, ZCanvas* inCanvas, uint32_t inTime) {
    if (!inChild || !inCanvas) return;
    ChildOrigin origin(inCanvas, GetPosition());
    inChild->Draw(inCanvas, inTime);
}

void ZView::DrawChildren(ZCanvas* inCanvas, uint32_t inTime) {
    for (int32_t i = 0; i < mPanes.Count(); ++i) DrawChild(mPanes.GetAtChecked(i), inCanvas, inTime);
}
