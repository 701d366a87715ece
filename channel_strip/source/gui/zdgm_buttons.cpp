/*
 * Handles presses and wheel steps for an on/off button, and draws a text button with a name over
 * its picture. The on/off button works out the state it wants from GetBoolValue, offers it through
 * NotifyValue and marks itself dirty only when that call returns true. The text button looks its
 * name up through the editor's effect at each draw, so no copy of the name has to be kept in step.
 * Both Create functions hand back a newly allocated, configured button.
 */
#include "zdgm_buttons.h"

#include "gui/zcanvas.h"
#include "gui/zguieditor.h"
#include "misc/zassert.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"
#include "zdgm_dialsetup.h"

namespace {
constexpr const char* kButtonsSource = "channel_strip/source/gui/zdgm_buttons.cpp";
}

// ---- ZDGM_AnimOnOffButton ----

ZDGM_AnimOnOffButton::ZDGM_AnimOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZAnimOnOffButton(inGuiEditor, inRect, inTag), mClickRect(inRect) {}

ZDGM_AnimOnOffButton::~ZDGM_AnimOnOffButton() = default;

ZDGM_AnimOnOffButton* ZDGM_AnimOnOffButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                                   ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                                   const ZPoint& inOffset, int32_t inFramePreset, int32_t inMode) {
    auto* button = new ZDGM_AnimOnOffButton(inGuiEditor, inRect, inTag);
    button->SetMode(inMode);
    button->SetFramePreset(inFramePreset);
    button->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return button;
}

bool ZDGM_AnimOnOffButton::OnMouseDown(ZEvent*, const ZPoint& inPoint, int32_t inButtons, int32_t, uint32_t) {
    if (!(inButtons & kZButtonLeft) || !chstrip::gui::InRect(mClickRect, inPoint)) return false;
    // The wanted value is the opposite of the current one. If NotifyValue returns false, the press
    // still counts as handled but no redraw is requested.
    if (!NotifyValue(GetTag(), GetBoolValue() ? 0.0f : 1.0f)) return true;
    SetDirty(true);
    return true;
}

bool ZDGM_AnimOnOffButton::OnMouseWheel(ZEvent*, const ZPoint& inPoint, int32_t inDelta, uint32_t) {
    if (inDelta == 0 || !chstrip::gui::InRect(mClickRect, inPoint)) return false;
    // Only the sign of the delta matters, so a step of 3 does the same as a step of 1. Repeated
    // steps in one direction notify once the state differs and are otherwise just consumed.
    const bool on = inDelta > 0;
    if (on != GetBoolValue()) {
        if (!NotifyValue(GetTag(), on ? 1.0f : 0.0f)) return true;
        SetDirty(true);
    }
    return true;
}

// ---- ZDGM_KLMDTextButton ----

ZDGM_KLMDTextButton::ZDGM_KLMDTextButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZBitmapClickButton(inGuiEditor, inRect, inTag), mTextRect(inRect) {}

ZDGM_KLMDTextButton::~ZDGM_KLMDTextButton() = default;

ZDGM_KLMDTextButton* ZDGM_KLMDTextButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                                 ZBitmap* inBackBitmap, const ZPoint& inBackOffset,
                                                 const ZRect& inTextRect, int32_t inTextSize,
                                                 const ZColor& inTextColour, ZParameterStorageBase* inStorage,
                                                 int32_t inClickFlags, int32_t inRepeatInterval) {
    auto* button = new ZDGM_KLMDTextButton(inGuiEditor, inRect, inTag);
    button->SetClickFlags(inClickFlags);
    button->SetRepeatInterval(inRepeatInterval);
    button->SetBackBitmap(inBackBitmap, inBackOffset);
    button->SetTextRect(inTextRect);
    button->SetTextSize(inTextSize);
    button->SetTextColour(inTextColour);
    button->SetStripStorage(inStorage);
    return button;
}

void ZDGM_KLMDTextButton::SetTextRect(const ZRect& inRect) {
    const ZRect r = GetRect();
    // Moves the rectangle by the button's corner: with the button's left at 100, text from 5 to 65
    // is kept as 105 to 165. The sums are made in 64 bits and then clamped, so large coordinates
    // can't overflow. The corner is read at this call, so a later move of the button needs a new
    // call.
    mTextRect = {ZClampToInt(int64_t(inRect.left) + r.left), ZClampToInt(int64_t(inRect.top) + r.top),
                 ZClampToInt(int64_t(inRect.right) + r.left), ZClampToInt(int64_t(inRect.bottom) + r.top)};
}

void ZDGM_KLMDTextButton::SetStripStorage(ZParameterStorageBase* inStorage) {
    // A storage holding the strip's morph-data library: the plug-in's, module's or linked one.
    mStripStorage = dynamic_cast<ChStripLibraryHolder*>(inStorage);
    // A null argument ends here too, because dynamic_cast of null gives null. Any earlier storage
    // has already been replaced, so the button then draws its picture without a name.
    if (!mStripStorage) WMQ_ASSERT("0 != mParameterStorage", kButtonsSource, __LINE__);
}

void ZDGM_KLMDTextButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    ZBitmapClickButton::DrawEnabled(inCanvas, inTime);
    // The storage only decides whether a name is shown; the name itself comes from the effect
    // below.
    if (!mStripStorage) return;
    inCanvas->SetFont("Arial", mTextSize, 0);
    inCanvas->SetColor(mTextColour, 255);
    ZEffect* effect = nullptr;
    ZGuiEditor* editor = GetGuiEditor();
    if (!editor || !editor->QueryValue(kZEditorEffect, &effect)) return;
    auto* strip = dynamic_cast<ZChannel_StripEffect*>(effect);
    if (!strip) return;
    const char* name = strip->GetMorphDataName();
    // The width depends on the font, so SetFont has to come before this measurement.
    const int32_t width = inCanvas->GetTextWidth(name);
    // Centring needs spare room: in a rectangle 60 wide, a name of 59 is centred and one of 60
    // starts at the left edge.
    const int32_t flags = mTextRect.Width() > width ? kZAlignCenter | kZAlignMiddle : kZAlignLeft | kZAlignMiddle;
    inCanvas->DrawText(name, mTextRect, flags);
}

void ZDGM_KLMDTextButton::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawEnabled(inCanvas, inTime);
}
