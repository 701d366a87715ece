// The channel-strip editor's buttons, each a framework button with one behaviour changed:
// - DGM_ClickButton ignores the wheel and the keys;
// - ZDGM_AnimOnOffButton switches at once on a press inside its click rectangle (whatever
//   its on/off mode says), and the wheel switches it on (up) or off (down);
// - ZDGM_KLMDTextButton shows the name of the effect's current morph data over its picture,
//   centred, or from the left edge and cut at the right when it is wider than its rectangle.
// Like every control they only notify the wanted value. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zbutton.h"
#include "controls/zclickonlybutton.h"

class ChStripLibraryHolder;
class ZParameterStorageBase;

using DGM_ClickButton = ZClickOnlyButton;

class ZDGM_AnimOnOffButton : public ZAnimOnOffButton {
public:
    // The click rectangle starts as the button's rectangle.
    ZDGM_AnimOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_AnimOnOffButton() override;

    static ZDGM_AnimOnOffButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                        ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                        const ZPoint& inOffset, int32_t inFramePreset, int32_t inMode);

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return false; }
    bool OnMouseUp(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return false; }
    // True inside the click rectangle even when the button is already in the wheel's state.
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;

    virtual ZRect GetClickRect() { return mClickRect; }
    // In the same coordinates as the button's rectangle.
    virtual void SetClickRect(const ZRect& inRect) { mClickRect = inRect; }

private:
    ZRect mClickRect;
};

class ZDGM_KLMDTextButton : public ZBitmapClickButton {
public:
    // The text rectangle starts as the button's rectangle.
    ZDGM_KLMDTextButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_KLMDTextButton() override;

    static ZDGM_KLMDTextButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                       ZBitmap* inBackBitmap, const ZPoint& inBackOffset, const ZRect& inTextRect,
                                       int32_t inTextSize, const ZColor& inTextColour,
                                       ZParameterStorageBase* inStorage, int32_t inClickFlags,
                                       int32_t inRepeatInterval);

    // The enabled look in both states; the name only with a strip storage set.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    // Relative to the button's top-left corner.
    virtual void SetTextRect(const ZRect& inRect);
    virtual void SetTextSize(int32_t inSize) { mTextSize = inSize; }
    virtual void SetTextColour(const ZColor& inColour) { mTextColour = inColour; }
    // Keeps only a channel-strip storage (one with the strip's library, on any storage base);
    // any other is reported and none kept.
    virtual void SetStripStorage(ZParameterStorageBase* inStorage);

    ZRect GetTextRect() const { return mTextRect; }
    ChStripLibraryHolder* GetStripStorage() const { return mStripStorage; }

private:
    ZRect mTextRect;
    int32_t mTextSize = 0;
    ZColor mTextColour{255, 255, 255};
    ChStripLibraryHolder* mStripStorage = nullptr;
};
