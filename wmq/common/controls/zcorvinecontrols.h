// Knobs and switches that share one value box with a value view.
//
// A ZPluginFontTextEditControl is a bitmap-font value box that the pointer never finds (its
// hit test always fails): it shows a value and is reached only through the knob or switch
// linked to it. A left double click on a ZCorvineAnimDial or ZCorvineRotarySwitch opens the
// box's edit field exactly as a double click on the box would; the knob then becomes the
// editor's modal pane and hands the mouse and the keys to the box until the edit ends.
//
// A ZCorvineMultiTextView shows one value box at a time like ZMultiTextView, without the
// hover delay, and keeps a box whose typed value was just committed shown for the sticky
// time (kZStickyValueTime, ms, measured with event times) while the pointer rests on its
// control or on no control; another control dragged or hovered ends it at once. A box whose
// field is open stays shown.
//
// Nothing here owns its linked box or view; a link to a pane that is destroyed reads as
// none. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zdial.h"
#include "controls/ztextedit.h"
#include "gui/zmultitextview.h"
#include "misc/zlifeline.h"

class ZCorvineMultiTextView;

class ZPluginFontTextEditControl : public ZFontTextEdit {
public:
    ZPluginFontTextEditControl(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZPluginFontTextEditControl() override;

    // The base, then the value view forgets its sticky box.
    bool DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) override;
    // The base, then this box becomes the value view's sticky box.
    bool EndModal(bool inCommit) override;
    // Always true, whatever this pane's and its parents' mouse flags.
    bool IsMouseEnabled() override { return true; }
    // Always outside.
    bool HitTest(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return false; }

    void SetValueView(ZCorvineMultiTextView* inView) { mValueView = inView; }
    ZCorvineMultiTextView* GetValueView() { return mValueView.Get(); }

private:
    ZWatchedPtr<ZCorvineMultiTextView> mValueView;
};

class ZCorvineAnimDial : public ZAnimDial {
public:
    using ZAnimDial::ZAnimDial;
    ~ZCorvineAnimDial() override;

    static ZCorvineAnimDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                    int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                    int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd,
                                    int32_t inCentreX, int32_t inCentreY);

    // A left press goes to the linked box; when the box opens its field, this knob becomes
    // the modal pane and routes the input to the box.
    bool DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) override;
    // Ends the box's editing; false without a box.
    bool EndModal(bool inCommit) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    bool OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                 uint32_t inTime) override;

    virtual void SetLinkedDisplay(ZTextEdit* inDisplay) { mLinkedDisplay = inDisplay; }
    ZTextEdit* GetLinkedDisplay() { return mLinkedDisplay.Get(); }
    // True while the box's field that this knob opened is open.
    bool IsDisplayModal() { return ModalDisplay() != nullptr; }

private:
    // The linked box while its field opened from this knob is open, else null.
    ZTextEdit* ModalDisplay();

    ZWatchedPtr<ZTextEdit> mLinkedDisplay;
    bool mDisplayModal = false;
};

class ZCorvineRotarySwitch : public ZAnimRotarySwitch {
public:
    using ZAnimRotarySwitch::ZAnimRotarySwitch;
    ~ZCorvineRotarySwitch() override;

    static ZCorvineRotarySwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                        ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                        const ZPoint& inOffset, int32_t inDirectionFlags, int32_t inAngleStart,
                                        int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                        const ZRect* inAreas, int32_t inCount);

    // A left press goes to the linked box, which becomes the modal pane when it opens.
    bool DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) override;
    bool EndModal(bool inCommit) override;
    // A position area notifies its position; then the press drags, except a left press in
    // knob mode 2, which jumps to the pointer's position (not in fine mode) and hides the
    // cursor until the release, without dragging.
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    // Shows the cursor again after a mode-2 press.
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

    virtual void SetLinkedDisplay(ZTextEdit* inDisplay) { mLinkedDisplay = inDisplay; }
    ZTextEdit* GetLinkedDisplay() { return mLinkedDisplay.Get(); }

private:
    ZWatchedPtr<ZTextEdit> mLinkedDisplay;
    bool mPressOnly = false;  // a mode-2 press: the cursor is hidden and moves do nothing
};

class ZCorvineMultiTextView : public ZMultiTextView {
public:
    ZCorvineMultiTextView(ZGuiEditor* inGuiEditor, const ZRect& inRect);
    ~ZCorvineMultiTextView() override;

    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    // The box to keep shown; its time starts at the next hover step. Null ends it.
    void SetStickyDisplay(ZPluginFontTextEditControl* inDisplay);
    ZPluginFontTextEditControl* GetStickyDisplay() { return mStickyDisplay.Get(); }

private:
    // Hides every child but that one and records its tag as shown.
    void ShowOnly(ZPane* inPane);

    ZWatchedPtr<ZPluginFontTextEditControl> mStickyDisplay;
    uint32_t mStickyStart = 0;
    bool mStickyStarted = false;
};
