/*
 * Implements the shared behaviour of panes: placement, repainting, input dispatch and inherited
 * flags. Input arrives in editor coordinates; a Dispatch method checks the flags where they
 * matter, opens a LocalScope and passes the local point to its On handler. Redraw decides whether
 * Draw is needed, and Draw picks the hook for the enabled or disabled look. Visibility, enabling
 * and dirtiness are worked out by walking up the parents at each query, so a change to a view
 * reaches its children without being stored in them.
 */
#include "gui/zpane.h"

#include "gui/zcanvas.h"
#include "gui/zguieditor.h"
#include "gui/zview.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kPaneSource = "wmq/common/gui/zpane";

// A relative rect (all zero: none) placed on the pane's rect.
ZRect Relative(const ZRect& inRelative, const ZRect& inRect) {
    if (inRelative == ZRect{}) return inRect;
    // All four edges are offsets from the pane's top-left corner: {2, 2, 10, 10} on a pane at
    // {100, 50, 200, 80} gives {102, 52, 110, 60}.
    return {ZClampToInt(int64_t(inRelative.left) + inRect.left), ZClampToInt(int64_t(inRelative.top) + inRect.top),
            ZClampToInt(int64_t(inRelative.right) + inRect.left),
            ZClampToInt(int64_t(inRelative.bottom) + inRect.top)};
}

}  // namespace

ZPane::LocalScope::LocalScope(ZPane* inPane, ZEvent* inEvent, const ZPoint& inPoint)
    : point(inPoint), mEvent(inEvent) {
    if (!mEvent) return;
    mEvent->GetOffset(mSavedOffset);
    // The offset has to be set before PointToLocal, which converts with it. The result is in the
    // same system as GetRect.
    mEvent->SetOffset(inPane->GetOrigin());
    point = mEvent->PointToLocal(inPoint);
}

ZPane::LocalScope::~LocalScope() {
    // Uses the event and not the pane, so the scope can still close after a handler has destroyed
    // its pane.
    if (mEvent) mEvent->SetOffset(mSavedOffset);
}

ZPane::ZPane(ZGuiEditor* inGuiEditor) : mGuiEditor(inGuiEditor) {
    WMQ_CHECK(inGuiEditor != 0L, kPaneSource);
}

ZPane::~ZPane() {
    ZGuiEditor* editor = mGuiEditor;
    // Cleared before the parent lets go of the pane, so GetGuiEditor already gives null during
    // RemovePane. The local copy serves the last call.
    mGuiEditor = nullptr;
    if (mParent) mParent->RemovePane(this);
    // The editor must not keep the pane in a list or a role once it is gone.
    if (editor) editor->ForgetPane(this);
}

void ZPane::SetRect(const ZRect& inRect) {
    if (inRect == mRect) return;
    mRect = inRect;
    SetDirty(true);
}

void ZPane::SetPosition(const ZPoint& inPoint) {
    const ZRect r = GetRect();
    // Keeps the size unless an edge reaches the int32 limit: a pane 10 wide moved to x =
    // 2147483647 ends with right equal to left.
    SetRect({inPoint.x, inPoint.y, ZClampToInt(inPoint.x + r.Width()), ZClampToInt(inPoint.y + r.Height())});
}

// Recurses to the top view, whose origin is {0, 0}. A parent at {10, 5} with origin {100, 0} gives
// its children {110, 5}.
ZPoint ZPane::GetOrigin() {
    if (!mParent) return {0, 0};
    const ZPoint origin = mParent->GetOrigin(), position = mParent->GetPosition();
    return {ZClampToInt(int64_t(origin.x) + position.x), ZClampToInt(int64_t(origin.y) + position.y)};
}

// ---- drawing ----

void ZPane::Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    // Returns without clearing the mark, so a pane that is dirty under a hidden view is still
    // painted once the view shows again.
    if (!IsVisible()) return;
    if (!IsDirty() && !NeedsRedraw(inCanvas, inTime, inUpdateRect)) return;
    Draw(inCanvas, inTime);
}

void ZPane::Draw(ZCanvas* inCanvas, uint32_t inTime) {
    if (IsVisible() && inCanvas) {
        ZCanvasStateSt state(inCanvas);
        inCanvas->SetClipRect(GetDrawRect());
        if (IsEnabled())
            DrawEnabled(inCanvas, inTime);
        else
            DrawDisabled(inCanvas, inTime);
    }
    // Comes after the hooks, so a SetDirty(true) made while drawing does not last.
    SetDirty(false);
}

bool ZPane::NeedsRedraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    // An all-zero update rect means that no area was invalidated; the dirty mark alone then
    // decides in Redraw.
    if (!IsVisible() || inUpdateRect == ZRect{} || !inCanvas) return false;
    ZCanvasStateSt state(inCanvas);
    return IntersectsRect(inCanvas, inTime, inCanvas->RectToLocal(inUpdateRect));
}

bool ZPane::IntersectsRect(ZCanvas*, uint32_t, const ZRect& inRect) {
    const ZRect draw = GetDrawRect();
    // Rects that merely touch do not meet: a draw rect ending at 20 and an update rect starting at
    // 20 share no pixel.
    return draw.left < inRect.right && inRect.left < draw.right && draw.top < inRect.bottom &&
           inRect.top < draw.bottom;
}

// ---- input ----

int32_t ZPane::WithDoubleClickBit(int32_t inButtons) const {
    // Also removes a bit that came in with the event, so moves and releases agree with the press
    // that began them.
    return mDoubleClick ? (inButtons | kZButtonDoubleClick) : (inButtons & ~kZButtonDoubleClick);
}

bool ZPane::DispatchMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime) {
    if (!IsVisible() || !IsMouseEnabled()) return false;
    if (mDoubleClick) {
        // The click after a double click starts afresh. Four quick clicks on one point count as
        // single, double, single, double.
        mDoubleClick = false;
    } else {
        const uint32_t interval = inEvent ? inEvent->GetDoubleClickTime() : 0;
        // Unsigned 32-bit, as the tick count wraps.
        const uint32_t limit = mLastClickTime + interval;
        mDoubleClick = mHasLastClick && inTime <= limit && inPoint == mLastClickPoint;
        inButtons = WithDoubleClickBit(inButtons);
    }
    // Recorded before any handler runs, because the pane may no longer exist afterwards.
    mLastClickTime = inTime;
    mLastClickPoint = inPoint;
    mHasLastClick = true;
    {
        // A pop-up that ends inside the call may have its pane removed by the choice.
        ZLifelineGuard alive(mLifeline);
        // The modal hook has the first choice, and OnMouseDown is skipped when it takes the click.
        // The point is passed unconverted because the callee opens its own LocalScope.
        if (DispatchModalMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime)) return true;
        if (!alive.IsAlive()) return false;
    }
    LocalScope local(this, inEvent, inPoint);
    return OnMouseDown(inEvent, local.point, inButtons, inModifiers, inTime);
}

bool ZPane::DispatchMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    // Hands over the editor point, as DispatchMouseUp does its own conversion.
    if (!IsVisible() || !IsMouseEnabled()) return DispatchMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    LocalScope local(this, inEvent, inPoint);
    return OnMouseMoved(inEvent, local.point, WithDoubleClickBit(inButtons), inModifiers, inTime);
}

bool ZPane::DispatchMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime) {
    // Has no flag test, so a drag can be finished on a pane that was hidden or disabled meanwhile.
    LocalScope local(this, inEvent, inPoint);
    return OnMouseUp(inEvent, local.point, WithDoubleClickBit(inButtons), inModifiers, inTime);
}

bool ZPane::DispatchMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    if (!IsVisible() || !IsWheelEnabled()) return false;
    LocalScope local(this, inEvent, inPoint);
    return OnMouseWheel(inEvent, local.point, inDelta, inTime);
}

bool ZPane::DispatchKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                            uint32_t inTime) {
    if (!IsVisible() || !IsKeyEnabled()) return false;
    // Keys have no position; the scope is opened for the event's offset alone.
    LocalScope local(this, inEvent, {});
    return OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZPane::DispatchKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                              uint32_t inTime) {
    if (!IsVisible() || !IsKeyEnabled()) return false;
    LocalScope local(this, inEvent, {});
    return OnKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZPane::DispatchKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                          uint32_t inTime) {
    // Not tested against the flags, so a pane switched off while a key is held still receives the
    // release.
    LocalScope local(this, inEvent, {});
    return OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZPane::DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    if (!IsVisible() || !IsMouseEnabled()) return false;
    bool taken;
    {
        ZLifelineGuard alive(mLifeline);
        LocalScope local(this, inEvent, inPoint);
        taken = OnModalMouseDown(inEvent, local.point, inButtons, inModifiers, inTime);
        // A destroyed pane must not become modal, even if its hook returned true.
        if (!alive.IsAlive()) return false;
    }
    if (taken) {
        // Set after the hook returns. A hook that has already called EndModal must therefore
        // return false, or the pane becomes modal again.
        if (mGuiEditor)
            mGuiEditor->SetModalPane(this);
        else
            WMQ_ASSERT("mGuiEditor != 0L", kPaneSource, __LINE__);
    }
    return taken;
}

bool ZPane::EndModal(bool inCommit) {
    // A pane may delete itself when it ends: nothing of it is read after the hook.
    ZGuiEditor* editor = mGuiEditor;
    // The hook runs while the editor has not yet been told, so code called from it can still find
    // this pane as the modal one.
    const bool result = OnModalEnd(inCommit);
    if (editor)
        editor->SetModalPane(nullptr);
    else
        WMQ_ASSERT("mGuiEditor != 0L", kPaneSource, __LINE__);
    return result;
}

void ZPane::DispatchMouseEnter(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    if (!IsVisible() || !IsMouseEnabled()) return;
    if (mGuiEditor) mGuiEditor->ShowTooltip(this);
    LocalScope local(this, inEvent, inPoint);
    OnMouseEnter(inEvent, local.point, inButtons, inModifiers, inTime);
}

void ZPane::DispatchMouseExit(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime) {
    // Runs without a flag test, so the tooltip goes away and OnMouseExit is called even if the
    // pane was hidden under the mouse.
    if (mGuiEditor) mGuiEditor->HideTooltip();
    LocalScope local(this, inEvent, inPoint);
    OnMouseExit(inEvent, local.point, inButtons, inModifiers, inTime);
}

bool ZPane::QueryEditorState() {
    if (!mGuiEditor) {
        WMQ_ASSERT("mGuiEditor != 0L", kPaneSource, __LINE__);
        return false;
    }
    return mGuiEditor->QueryEditorState();
}

void ZPane::DispatchMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime) {
    LocalScope local(this, inEvent, inPoint);
    OnMouseOver(inEvent, local.point, inButtons, inModifiers, inTime);
}

ZPane* ZPane::FindPaneAt(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                         uint32_t inTime) {
    // The point is compared as it comes, without a LocalScope, so the caller converts it to the
    // parent's coordinates first.
    if (IsVisible() && IsMouseEnabled() && HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) return this;
    return nullptr;
}

bool ZPane::HitTest(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const ZRect hit = GetHitRect();
    // An empty or inverted hit rect is never hit, as no coordinate can be at or above left and
    // below right.
    return hit.left <= inPoint.x && inPoint.x < hit.right && hit.top <= inPoint.y && inPoint.y < hit.bottom;
}

// ---- flags ----

void ZPane::Show() {
    if (mVisible) return;
    mVisible = true;
    SetDirty(true);
}

void ZPane::Hide() {
    if (!mVisible) return;
    mVisible = false;
    // A hidden pane has nothing to paint, and nothing else is marked here. Whoever hides it must
    // mark the view behind it if the old pixels are to be replaced.
    SetDirty(false);
}

void ZPane::ShowIfTag(int32_t inTag) {
    if (MatchesTag(inTag)) Show();
}

void ZPane::HideIfTag(int32_t inTag) {
    if (MatchesTag(inTag)) Hide();
}

bool ZPane::IsVisible() {
    // Show sets just the pane's own flag, so a shown pane in a hidden view still answers false.
    return mVisible && (!mParent || mParent->IsVisible());
}

void ZPane::SetDirtyIfTag(int32_t inTag, bool inDirty) {
    if (MatchesTag(inTag)) SetDirty(inDirty);
}

bool ZPane::IsDirty() {
    // Clearing the pane's own mark does not make it clean while an ancestor is dirty; a dirty view
    // thus repaints its children too.
    return mDirty || (mParent && mParent->IsDirty());
}

void ZPane::SetEnabled(bool inEnabled) {
    if (mEnabled == inEnabled) return;
    mEnabled = inEnabled;
    // The other draw hook applies from now on, so the pane needs repainting.
    SetDirty(true);
}

void ZPane::SetEnabledIfTag(int32_t inTag, bool inEnabled) {
    if (MatchesTag(inTag)) SetEnabled(inEnabled);
}

bool ZPane::IsEnabled() {
    return mEnabled && (!mParent || mParent->IsEnabled());
}

ZRect ZPane::GetDrawRect() {
    return Relative(mDrawRect, GetRect());
}

void ZPane::SetMouseEnabledIfTag(int32_t inTag, bool inEnabled) {
    if (MatchesTag(inTag)) SetMouseEnabled(inEnabled);
}

bool ZPane::IsMouseEnabled() {
    return mMouseEnabled && (!mParent || mParent->IsMouseEnabled());
}

ZRect ZPane::GetHitRect() {
    return Relative(mHitRect, GetRect());
}

void ZPane::SetWheelEnabledIfTag(int32_t inTag, bool inEnabled) {
    if (MatchesTag(inTag)) SetWheelEnabled(inEnabled);
}

bool ZPane::IsWheelEnabled() {
    return mWheelEnabled && (!mParent || mParent->IsWheelEnabled());
}

void ZPane::SetKeyEnabledIfTag(int32_t inTag, bool inEnabled) {
    if (MatchesTag(inTag)) SetKeyEnabled(inEnabled);
}

bool ZPane::IsKeyEnabled() {
    return mKeyEnabled && (!mParent || mParent->IsKeyEnabled());
}

void ZPane::SetName(const char* inName) {
    // Building a std::string from a null pointer is undefined, so null is replaced first.
    mName = inName ? inName : "";
    if (mGuiEditor) mGuiEditor->CreateTooltip();
}
