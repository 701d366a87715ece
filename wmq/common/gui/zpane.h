// The base of everything that occupies a rectangle of a framework editor: views, controls,
// pictures, meters and graphs.
//
// A pane's rect is in its parent view's coordinate system; the origin of that system in
// editor coordinates (GetOrigin) is the sum of the positions of all ancestors. The dispatch
// operations take editor coordinates, set the event's offset to the origin and call the
// handlers (On*) with local points; Draw clips to the draw rect and calls DrawEnabled or
// DrawDisabled with the canvas origin at the parent's origin, so handlers and draw code never
// add offsets.
//
// Flags are effective only when the pane's own flag and every ancestor's are set (dirty:
// own flag or any ancestor's). Tag -2 is no parameter; -1 as the argument of the IfTag
// operations means every pane.
//
// The editor's pane list owns the panes; the parent view holds without owning. A pane that
// is destroyed leaves its view and the editor's lists and roles (modal, capture, hover,
// focus, tooltip). UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/zevent.h"
#include "gui/zguitypes.h"
#include "misc/zlifeline.h"

class ZCanvas;
class ZGuiEditor;
class ZView;

inline constexpr int32_t kZNoTag = -2;
inline constexpr int32_t kZAllTags = -1;

class ZPane {
public:
    explicit ZPane(ZGuiEditor* inGuiEditor);
    ZPane(const ZPane&) = delete;
    ZPane& operator=(const ZPane&) = delete;
    virtual ~ZPane();

    virtual ZGuiEditor* GetGuiEditor() { return mGuiEditor; }
    virtual void SetParent(ZView* inParent) { mParent = inParent; }
    virtual ZView* GetParent() { return mParent; }
    // Marks the pane dirty when any coordinate changes.
    virtual void SetRect(const ZRect& inRect);
    virtual ZRect GetRect() { return mRect; }
    virtual void SetPosition(const ZPoint& inPoint);
    virtual ZPoint GetPosition() { return {mRect.left, mRect.top}; }
    virtual ZPoint GetOrigin();
    virtual void SetTag(int32_t inTag) { mTag = inTag; }
    virtual int32_t GetTag() { return mTag; }

    // Draws when effectively visible and dirty, or when the update rect (canvas
    // coordinates) meets the draw rect.
    virtual void Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect);
    // Clipped to the draw rect; clears the dirty flag in every case.
    virtual void Draw(ZCanvas* inCanvas, uint32_t inTime);

    // Points in editor coordinates. Mouse-down marks double clicks (buttons bit 8): a click
    // at exactly the previous click's point, within the double-click time, after a click
    // that was not itself a double click.
    virtual bool DispatchMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime);
    // A pane no longer visible or mouse-enabled ends the drag (DispatchMouseUp).
    virtual bool DispatchMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime);
    virtual bool DispatchMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime);
    virtual bool DispatchMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime);
    virtual bool DispatchKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                 uint32_t inTime);
    virtual bool DispatchKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                   uint32_t inTime);
    virtual bool DispatchKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                               uint32_t inTime);
    // A pane whose OnModalMouseDown takes the click becomes the editor's modal pane.
    virtual bool DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                        int32_t inModifiers, uint32_t inTime);
    // OnModalEnd, then the editor has no modal pane.
    virtual bool EndModal(bool inCommit);
    virtual void DispatchMouseEnter(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime);
    virtual void DispatchMouseExit(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime);
    virtual bool QueryEditorState();
    virtual void DispatchMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime);
    virtual bool NeedsRedraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect);
    // This pane when effectively visible and mouse-enabled and the point (in the parent's
    // coordinates) hits; views search their children.
    virtual ZPane* FindPaneAt(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime);

    virtual void Show();
    virtual void Hide();
    virtual void ShowIfTag(int32_t inTag);
    virtual void HideIfTag(int32_t inTag);
    virtual bool IsVisible();
    virtual void SetDirty(bool inDirty) { mDirty = inDirty; }
    virtual void SetDirtyIfTag(int32_t inTag, bool inDirty);
    virtual bool IsDirty();
    virtual void SetEnabled(bool inEnabled);
    virtual void SetEnabledIfTag(int32_t inTag, bool inEnabled);
    virtual bool IsEnabled();
    // Relative to the pane's top-left corner; all zero stands for the pane's rect.
    virtual void SetDrawRect(const ZRect& inRect) { mDrawRect = inRect; }
    // In the parent's coordinates.
    virtual ZRect GetDrawRect();
    virtual void SetMouseEnabled(bool inEnabled) { mMouseEnabled = inEnabled; }
    virtual void SetMouseEnabledIfTag(int32_t inTag, bool inEnabled);
    virtual bool IsMouseEnabled();
    virtual void SetHitRect(const ZRect& inRect) { mHitRect = inRect; }
    virtual ZRect GetHitRect();
    virtual void SetWheelEnabled(bool inEnabled) { mWheelEnabled = inEnabled; }
    virtual void SetWheelEnabledIfTag(int32_t inTag, bool inEnabled);
    virtual bool IsWheelEnabled();
    virtual void SetKeyEnabled(bool inEnabled) { mKeyEnabled = inEnabled; }
    virtual void SetKeyEnabledIfTag(int32_t inTag, bool inEnabled);
    virtual bool IsKeyEnabled();
    // UTF-8, any length; null is the empty name. The editor then makes its tooltip.
    virtual void SetName(const char* inName);
    virtual const char* GetName() { return mName.c_str(); }

    // Hooks; points are local.
    virtual void DrawEnabled(ZCanvas* /*inCanvas*/, uint32_t /*inTime*/) {}
    virtual void DrawDisabled(ZCanvas* /*inCanvas*/, uint32_t /*inTime*/) {}
    virtual bool OnMouseDown(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnMouseMoved(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnMouseUp(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnMouseWheel(ZEvent*, const ZPoint&, int32_t /*inDelta*/, uint32_t) { return false; }
    virtual bool OnKeyDown(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) { return false; }
    virtual bool OnKeyRepeat(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) {
        return false;
    }
    virtual bool OnKeyUp(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) { return false; }
    virtual bool OnModalMouseDown(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnModalEnd(bool /*inCommit*/) { return false; }
    virtual void OnMouseEnter(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {}
    virtual void OnMouseExit(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {}
    virtual void OnMouseOver(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {}

    // The rect in the pane's parent coordinates meets the draw rect.
    virtual bool IntersectsRect(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect);
    // Left and top edges hit, right and bottom edges do not.
    virtual bool HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                         uint32_t inTime);

    // Watched across a call that may destroy the pane (a listener that removes a control from
    // its ValueChanged): ZLifelineGuard alive(pane->GetLifeline()).
    ZLifeline& GetLifeline() { return mLifeline; }

protected:
    // True when tag addresses this pane: equal or the wildcard -1.
    bool MatchesTag(int32_t inTag) { return inTag == kZAllTags || inTag == mTag; }
    // Sets the event's offset to the pane's origin for one handler call and gives the point
    // in local coordinates; the offset is put back at the end of the scope. A null event
    // leaves the point as it is.
    class LocalScope {
    public:
        LocalScope(ZPane* inPane, ZEvent* inEvent, const ZPoint& inPoint);
        ~LocalScope();
        LocalScope(const LocalScope&) = delete;
        LocalScope& operator=(const LocalScope&) = delete;
        ZPoint point;

    private:
        ZEvent* mEvent;
        ZPoint mSavedOffset;
    };
    // Buttons with bit 8 as the last mouse-down left it.
    int32_t WithDoubleClickBit(int32_t inButtons) const;

private:
    ZGuiEditor* mGuiEditor;
    ZView* mParent = nullptr;
    ZRect mRect;
    int32_t mTag = kZNoTag;
    bool mVisible = true;
    bool mDirty = true;
    bool mEnabled = true;
    ZRect mDrawRect;
    bool mMouseEnabled = true;
    ZRect mHitRect;
    bool mWheelEnabled = true;
    bool mKeyEnabled = true;
    uint32_t mLastClickTime = 0;
    bool mDoubleClick = false;
    ZPoint mLastClickPoint;
    bool mHasLastClick = false;  // no click seen yet: the first one is never a double click
    std::string mName;
    ZLifeline mLifeline;
};
