// A view of value texts that shows one child at a time: the one whose tag is the dragged
// control's, else, once the hold time has passed, the hovered pane's; none when no child
// matches. After a drag ends the dragged control's text stays for the hold time. Children
// never take the mouse. The editor's idle step advances it (OnMouseOver).
#pragma once

#include "gui/zview.h"

class ZMultiTextView : public ZView {
public:
    static constexpr uint32_t kHoldTime = 500;  // ms

    ZMultiTextView(ZGuiEditor* inGuiEditor, const ZRect& inRect);

    // The pane is made mouse-blind and hidden before it is added.
    bool AddPane(ZPane* inPane) override;
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    int32_t GetShownTag() const { return mShownTag; }
    void SetHoldTime(uint32_t inTime) { mHoldTime = inTime; }
    uint32_t GetHoldTime() const { return mHoldTime; }
    void SetHoldStart(uint32_t inTime) { mHoldStart = inTime; }
    uint32_t GetHoldStart() const { return mHoldStart; }

protected:
    // For a derived view that picks the shown child itself: the tag counts as shown with
    // nothing dragged.
    void SetShownTag(int32_t inTag) {
        mShownTag = inTag;
        mState = kStateNone;
    }

private:
    enum : int32_t { kStateNone = 0, kStateCaptured = 1, kStateHovered = 2 };

    int32_t mShownTag = kZNoTag;
    int32_t mState = kStateNone;
    uint32_t mHoldStart = 0;
    uint32_t mHoldTime = kHoldTime;
};
