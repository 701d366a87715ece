/*
 * Chooses which value text is visible from the editor's captured and hovered panes, each time
 * OnMouseOver runs. A captured pane wins at once, while a hovered one waits for the hold time; the
 * state kept from the previous call reveals the end of a drag.
 */
#include "gui/zmultitextview.h"

#include "gui/zguieditor.h"

ZMultiTextView::ZMultiTextView(ZGuiEditor* inGuiEditor, const ZRect& inRect) : ZView(inGuiEditor, inRect) {}

bool ZMultiTextView::AddPane(ZPane* inPane) {
    if (inPane) {
        inPane->SetMouseEnabled(false);
        inPane->Hide();
    }
    return ZView::AddPane(inPane);
}

void ZMultiTextView::OnMouseOver(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t inTime) {
    ZGuiEditor* editor = GetGuiEditor();
    if (!editor) return;
    int32_t candidate = mShownTag;
    int32_t state;
    if (ZPane* captured = editor->GetCapturePane()) {
        candidate = captured->GetTag();
        state = kStateCaptured;
    } else {
        ZPane* hovered = editor->GetHoverPane();
        // With a hold start of 1000 and a hold time of 500, the text stays at 1500 and may change
        // from 1501.
        state = hovered ? kStateHovered : kStateNone;
        // Elapsed time as an unsigned difference, as the tick count wraps.
        if (uint32_t(inTime - mHoldStart) > mHoldTime) candidate = hovered ? hovered->GetTag() : kZNoTag;
    }
    if (Panes().FindByTag(mShownTag, 0) && mState == kStateCaptured && state != kStateCaptured) {
        // A drag has just ended: its text stays for the hold time.
        candidate = mShownTag;
        mHoldStart = inTime;
    }
    if (candidate != mShownTag) {
        for (int32_t i = 0; i < GetPaneCount(); ++i) {
            ZPane* child = GetPaneAt(i);
            if (!child) continue;
            // Panes without a tag carry kZNoTag themselves, so without the first test they would
            // all show when nothing is hovered.
            if (candidate != kZNoTag && child->GetTag() == candidate)
                child->Show();
            else
                child->Hide();
        }
        // Hide clears the child's own dirty mark, so the view must be marked for the old text to
        // be painted over.
        SetDirty(true);
    }
    mState = state;
    mShownTag = candidate;
}
