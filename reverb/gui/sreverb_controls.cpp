/*
 * Builds the reverb editor's controls and turns mouse, wheel, key and idle events into
 * notifications, state changes and redraws. Switching to another reverb type rewrites bitmap
 * source offsets from the type index, either straight on the control or in the enabled and
 * disabled draw info of its base class. The menu and the zoom button report through NotifyValue,
 * while the parameter box runs a small state machine in which SetState is the one place that
 * changes the state. Geometry and strips have to be set before SetReverbType, because the offsets
 * are computed from the sizes stored at that moment.
 */
#include "sreverb_controls.h"

#include <algorithm>
#include <cstring>

#include "controls/ztextcut.h"
#include "gui/zcanvas.h"
#include "sreverb_timing.h"

namespace sreverb {

namespace {

constexpr int32_t kTextFlags = 17;  // left-aligned, vertically centred
constexpr uint8_t kOpaque = 255;

// Key codes the reverb controls read (the framework's step keys).
constexpr int32_t kKeyLargeDown = 10;
constexpr int32_t kKeyLargeUp = 11;
constexpr int32_t kKeySmallUp = 16;
constexpr int32_t kKeySmallDown = 18;

// Wheel and key events on a zoom button send one of these tags instead of the button's own, so
// either button can zoom both ways.
constexpr int32_t kZoomOutTag = 1001;
constexpr int32_t kZoomInTag = 1002;

// The type is used as a multiplier for source offsets, so a value outside 0..2 would point the
// drawing at rows or columns beyond the three looks.
bool IsType(int32_t inType) {
    return inType >= 0 && inType < kReverbTypeCount;
}

// Film-strip looks stacked vertically, frame count x frame height rows each.
void StackedStripVariant(ZDrawAnim& ioAnim, int32_t inType) {
    // Works on a copy that is written back, so only the vertical offset changes. With 4 frames of
    // 20 rows, type 2 starts at row 2 * 4 * 20 = 160. The offset is computed afresh rather than
    // added to, so repeated calls do not accumulate.
    ZAnimInfo info = ioAnim.GetAnimInfo();
    info.offset.y = inType * info.frameCount * info.frameHeight;
    ioAnim.SetAnimInfo(info);
    info = ioAnim.GetDisabledAnimInfo();
    info.offset.y = inType * info.frameCount * info.frameHeight;
    ioAnim.SetDisabledAnimInfo(info);
}

// A control drawn from a stacked film strip shows the look of a known type.
template <typename Control>
void ShowStackedVariant(Control& ioControl, int32_t inType) {
    if (!IsType(inType)) return;
    // Control has to be a ZDrawAnim that also offers SetDirty; the template joins the two without
    // a common base class.
    StackedStripVariant(ioControl, inType);
    ioControl.SetDirty(true);
}

// The right and bottom edges lie outside, so adjoining rectangles never both claim a point, and an
// empty rectangle contains nothing. Left 10 and right 20 cover x from 10 to 19.
bool Contains(const ZRect& inRect, const ZPoint& inPoint) {
    return inPoint.x >= inRect.left && inPoint.x < inRect.right && inPoint.y >= inRect.top &&
           inPoint.y < inRect.bottom;
}

// "At least inDelay ms after inSince", in wrapping 32-bit time.
bool Elapsed(uint32_t inNow, uint32_t inSince, uint32_t inDelay) {
    // Unsigned subtraction gives the right distance across the wrap: since 0xFFFFFFFB and now 5
    // give 10. A delay of 0 is met at once.
    return uint32_t(inNow - inSince) >= inDelay;
}

}  // namespace

// ---- ZSReverbAboutPicture ----

ZSReverbAboutPicture* ZSReverbAboutPicture::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                                   ZBitmap* inBitmap, const ZPoint& inOffset) {
    auto* picture = new ZSReverbAboutPicture(inEditor, inRect, inTag);
    picture->SetBackBitmap(inBitmap, inOffset);
    picture->SetDisabledBackBitmap(inBitmap, inOffset);
    return picture;
}

void ZSReverbAboutPicture::SetTitle(const char* inText) {
    // The limit is one below the buffer size to leave room for the terminating zero, which makes
    // 254 bytes of text.
    ZCopyTextCut(mTitle, inText, kTitleSize - 1);
}

void ZSReverbAboutPicture::SetSecondText(const char* inText) {
    ZCopyTextCut(mSecond, inText, kSecondSize - 1);
}

void ZSReverbAboutPicture::SetTitleRect(const ZRect& inRect) {
    const ZRect r = GetRect();
    // Stored shifted by the picture's position: a title at left 10 in a picture at left 100 is
    // kept as 110. The shift uses the position at the time of the call, so the rectangle has to be
    // set again if the picture moves, and GetTitleRect returns the shifted one.
    mTitleRect = {inRect.left + r.left, inRect.top + r.top, inRect.right + r.left, inRect.bottom + r.top};
}

void ZSReverbAboutPicture::SetSecondRect(const ZRect& inRect) {
    const ZRect r = GetRect();
    mSecondRect = {inRect.left + r.left, inRect.top + r.top, inRect.right + r.left, inRect.bottom + r.top};
}

void ZSReverbAboutPicture::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    ZBitmapPicture::DrawEnabled(inCanvas, inTime);
    if (mTitle[0] == 0) return;
    inCanvas->SetFont("Arial", mFontSize, 0);
    inCanvas->SetColor(mColour, kOpaque);
    // Drawn after the base class has painted the background, otherwise the bitmap would cover the
    // text.
    inCanvas->DrawText(mTitle, mTitleRect, kTextFlags);
    inCanvas->DrawText(mSecond, mSecondRect, kTextFlags);
}

// ---- ZSReverbMatrixMenu ----

ZSReverbMatrixMenu* ZSReverbMatrixMenu::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                               ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                               int32_t inItemsPerColumn, int32_t inMenuType) {
    auto* menu = new ZSReverbMatrixMenu(inEditor, inRect, inTag);
    menu->SetItemsPerColumn(inItemsPerColumn);
    menu->SetPlacement(inMenuType);
    menu->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, {0, 0});
    return menu;
}

bool ZSReverbMatrixMenu::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    // In 64 bits: the negation of INT32_MIN does not fit.
    const int64_t negated = -int64_t(inDelta);
    // The base class gets the wheel with its direction reversed. INT32_MIN becomes 2147483648 in
    // 64 bits and is clamped to 2147483647 before the narrowing.
    return ZAnimMatrixMenu::OnMouseWheel(inEvent, inPoint, int32_t(std::clamp<int64_t>(negated, INT32_MIN, INT32_MAX)),
                                         inTime);
}

bool ZSReverbMatrixMenu::OnKeyDown(ZEvent*, char, int32_t, int32_t inKeyCode, uint32_t) {
    int32_t steps = 0;
    if (inKeyCode == kKeyLargeDown || inKeyCode == kKeySmallDown) steps = 1;
    if (inKeyCode == kKeyLargeUp || inKeyCode == kKeySmallUp) steps = -1;
    if (steps == 0) return false;
    const float value = std::clamp(OffsetValue(GetValue(), steps, 1.0f), 0.0f, 1.0f);
    // At either end of the range the clamp gives back the current value, so nothing is notified
    // and the key is reported as unhandled.
    if (value == GetValue()) return false;
    NotifyValue(GetTag(), value);
    return true;
}

void ZSReverbMatrixMenu::SetReverbType(int32_t inType) {
    ShowStackedVariant(*this, inType);
}

// ---- ZSReverbOnOffButton ----

ZSReverbOnOffButton* ZSReverbOnOffButton::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                                 ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                                 int32_t inFramePreset, int32_t inMode) {
    auto* button = new ZSReverbOnOffButton(inEditor, inRect, inTag);
    button->SetMode(inMode);
    button->SetFramePreset(inFramePreset);
    button->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, {0, 0});
    return button;
}

void ZSReverbOnOffButton::SetReverbType(int32_t inType) {
    ShowStackedVariant(*this, inType);
}

// ---- ZSReverbSlider ----

ZSReverbSlider* ZSReverbSlider::Create(ZGuiEditor* inEditor, const ZRect& inRect, const ZRect& inThumbRect,
                                       int32_t inTag, ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                       int32_t inOrientation) {
    auto* slider = new ZSReverbSlider(inEditor, inRect, inTag);
    slider->SetOrientation(inOrientation);
    slider->SetHandleRect(inThumbRect);
    slider->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, {0, 0});
    return slider;
}

void ZSReverbSlider::SetReverbType(int32_t inType) {
    if (!IsType(inType)) return;
    // The step between looks is the width of the current draw rectangle, so this has to run again
    // if that width changes. With a width of 20, type 2 reads from x = 40; the vertical offset
    // stays as it was.
    const ZRect draw = GetDrawRect();
    const int32_t width = draw.right - draw.left;
    ZAnimInfo info = GetAnimInfo();
    info.offset.x = inType * width;
    SetAnimInfo(info);
    info = GetDisabledAnimInfo();
    info.offset.x = inType * width;
    SetDisabledAnimInfo(info);
    SetDirty(true);
}

// ---- ZSReverbVuMeter ----

ZSReverbVuMeter* ZSReverbVuMeter::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                         int32_t inFrameCount, int32_t inFrameHeight) {
    auto* meter = new ZSReverbVuMeter(inEditor, inRect, inTag);
    meter->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, {0, 0});
    return meter;
}

void ZSReverbVuMeter::SetReverbType(int32_t inType) {
    ShowStackedVariant(*this, inType);
}

// ---- ZSReverbTextEdit ----

ZSReverbTextEdit* ZSReverbTextEdit::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inFont,
                                           const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                           int32_t inAlignment, int32_t inEditFlags) {
    auto* edit = new ZSReverbTextEdit(inEditor, inRect, inTag);
    edit->SetEditFlags(inEditFlags);
    edit->SetGlyphFont(inFont, inGlyphs, inGlyphWidth, inGlyphHeight, inAlignment, {0, 0});
    return edit;
}

void ZSReverbTextEdit::SetTypeBackground(ZBitmap* inBitmap, const ZPoint& inOffset, int32_t inStride) {
    SetBackBitmap(inBitmap, inOffset);
    // Kept as the base from which SetReverbType computes each look. The new background stands at
    // the offset given here until SetReverbType is called again.
    mBackOffset = inOffset;
    mBackStride = inStride;
}

void ZSReverbTextEdit::SetReverbType(int32_t inType) {
    if (!IsType(inType)) return;
    for (bool disabled : {false, true}) {
        ZFontStyle font = disabled ? GetDisabledFontStyle() : GetFontStyle();
        // The length search is bounded by the array, so a glyph list that fills it without a
        // terminating zero is not read past its end.
        const int32_t glyphs = int32_t(strnlen(font.glyphs, sizeof font.glyphs));
        // Each look holds one row of glyphHeight per glyph. With 12 glyphs of 10 rows, type 2
        // starts at row 240, so the glyph list has to match the font bitmap.
        font.offset.y = inType * glyphs * font.glyphHeight;
        if (disabled)
            SetDisabledFontStyle(font);
        else
            SetFontStyle(font);
        ZBackInfo back = disabled ? GetDisabledBackInfo() : GetBackInfo();
        // Starts from the stored base offset, not from the current one, so switching types
        // repeatedly does not drift. With a stride of 0 all types share one background slice.
        back.offset = {mBackOffset.x, mBackOffset.y + inType * mBackStride};
        if (disabled)
            SetDisabledBackInfo(back);
        else
            SetBackInfo(back);
    }
    SetDirty(true);
}

// ---- ZSReverbZoomButton ----

ZSReverbZoomButton* ZSReverbZoomButton::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                               ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight) {
    auto* button = new ZSReverbZoomButton(inEditor, inRect, inTag);
    button->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, {0, 0});
    return button;
}

void ZSReverbZoomButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // Frame 1 is the pressed look and frame 0 the released one, so a strip needs at least two
    // frames per type.
    DrawAnim(inCanvas, inTime, GetDrawRect(), mPressed ? 1 : 0);
}

bool ZSReverbZoomButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                     uint32_t inTime) {
    mPressed = true;
    mLastNotify = inTime;
    mRepeatDelay = Scaled(kZoomRepeatFirstMs);
    SetDirty(true);
    // A false result ends the handling here, as the button may no longer exist. The timing fields
    // are set beforehand for the same reason.
    if (!NotifyValue(GetTag(), 1.0f)) return false;
    // Passing the press on as a move handles a press without the left button, which goes to
    // OnMouseUp. It does not notify a second time, because no time has passed since mLastNotify
    // and the first delay is still running.
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZSReverbZoomButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                      uint32_t inTime) {
    if (!(inButtons & kZButtonLeft)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The qualified name calls ZPane's own test directly, bypassing any virtual override.
    const bool on = ZPane::HitTest(inEvent, inPoint, inButtons, inModifiers, inTime);
    bool notify = false;
    if (!on) {
        // A zero delay makes the first move back onto the button pass the Elapsed check, which is
        // what notifies at once on return.
        mRepeatDelay = 0;
        mLastNotify = inTime;
    } else if (Elapsed(inTime, mLastNotify, mRepeatDelay)) {
        // The next delay counts from the move that notified, not from when it was due. With 500
        // and 250 ms and a press at 1000, a move at 1600 notifies and the next can do so from
        // 1850; missed repeats are not made up.
        mRepeatDelay = Scaled(kZoomRepeatMs);
        mLastNotify = inTime;
        notify = true;
    }
    if (on != mPressed) {
        mPressed = on;
        SetDirty(true);
    }
    // The button may be gone after the notification: nothing of it is touched then.
    if (notify && !NotifyValue(GetTag(), 1.0f)) return false;
    return true;
}

bool ZSReverbZoomButton::OnMouseUp(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    mPressed = false;
    mLastNotify = 0;
    mRepeatDelay = 0;
    SetDirty(true);
    return false;
}

bool ZSReverbZoomButton::OnMouseWheel(ZEvent*, const ZPoint&, int32_t inDelta, uint32_t) {
    // Only the sign of the delta counts; a large turn still sends a single zoom step.
    NotifyValue(inDelta > 0 ? kZoomInTag : kZoomOutTag, 1.0f);
    return true;
}

bool ZSReverbZoomButton::OnKeyDown(ZEvent*, char, int32_t, int32_t inKeyCode, uint32_t) {
    if (inKeyCode == kKeyLargeDown || inKeyCode == kKeySmallDown)
        NotifyValue(kZoomOutTag, 1.0f);
    else if (inKeyCode == kKeyLargeUp || inKeyCode == kKeySmallUp)
        NotifyValue(kZoomInTag, 1.0f);
    return true;
}

void ZSReverbZoomButton::SetReverbType(int32_t inType) {
    ShowStackedVariant(*this, inType);
}

// ---- ZSReverbParaBox ----

void ZSReverbParaBox::AddControl(ZControl* inControl) {
    // Adding a control does not show or hide it. Its visibility changes only when SetState next
    // hides or shows the list.
    mControls.Add(inControl);
}

void ZSReverbParaBox::SetBoxPictures(const ZRect& inRect, ZBitmap* inOpen, ZBitmap* inClosed, ZBitmap* inMoving) {
    mBoxRect = inRect;
    // New pictures start at offset 0, the look of type 0, so SetReverbType has to follow for
    // another type. The same holds for the type bar and the dial.
    mBoxOpen = {inOpen, {0, 0}};
    mBoxClosed = {inClosed, {0, 0}};
    mBoxMoving = {inMoving, {0, 0}};
    SetDirty(true);
}

void ZSReverbParaBox::SetTypeBarPictures(const ZRect& inRect, ZBitmap* inOpen, ZBitmap* inClosed) {
    mTypeBarRect = inRect;
    mTypeBarOpen = {inOpen, {0, 0}};
    mTypeBarClosed = {inClosed, {0, 0}};
    SetDirty(true);
}

void ZSReverbParaBox::SetDial(const ZRect& inRect, ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight) {
    mDialRect = inRect;
    mDial = {inBitmap, {0, 0}};
    mDialFrames = inFrameCount;
    mDialFrameHeight = inFrameHeight;
    SetDirty(true);
}

void ZSReverbParaBox::SetReverbType(int32_t inType) {
    if (!IsType(inType)) return;
    // All three box pictures share one layout, a box height per type: with a height of 60, type 2
    // starts at row 120. The rectangles must already be set, as an empty one gives offset 0 for
    // each type.
    const int32_t box = inType * BoxHeight();
    mBoxOpen.offset.y = mBoxClosed.offset.y = mBoxMoving.offset.y = box;
    const int32_t bar = inType * (mTypeBarRect.bottom - mTypeBarRect.top);
    mTypeBarOpen.offset.y = mTypeBarClosed.offset.y = bar;
    mDial.offset.y = inType * mDialFrames * mDialFrameHeight;
    SetDirty(true);
}

void ZSReverbParaBox::SetOpen(bool inOpen) {
    // Goes straight to the end state without a slide.
    SetState(inOpen ? kOpen : kClosed);
}

bool ZSReverbParaBox::IsOpen() {
    return mState == kOpening || mState == kOpen;
}

void ZSReverbParaBox::SetState(int32_t inState) {
    if (inState < kClosed || inState > kClosing) return;
    const int32_t old = mState;
    // The fields are hidden before the slide starts, so they do not stand over a box that is
    // moving away beneath them.
    if (old == kOpen && inState != kOpen) mControls.ForEach([](ZControl* c) { c->Hide(); });
    if (old != kClosed) {
        if (inState == kOpen) mControls.ForEach([](ZControl* c) { c->Show(); });
        if (inState == kClosed) mOffset = 0;
    } else {
        // A slide out of the bar begins at 0, whatever offset was left from before.
        mOffset = 0;
    }
    // Fully open means 3 pixels short of the box height, 57 for a height of 60, and closing starts
    // from there. Between kOpening and kClosing neither this nor the resets apply, so a slide
    // reversed halfway continues from its current offset.
    if (old == kOpen || inState == kOpen) mOffset = BoxHeight() - 3;
    mState = inState;
    SetDirty(true);
}

void ZSReverbParaBox::OnDialClick() {
    // A click during a slide reverses it.
    SetState(mState == kClosed || mState == kClosing ? kOpening : kClosing);
}

void ZSReverbParaBox::OnDialWheel(int32_t inDelta) {
    // Turning the wheel further in the direction the box already moves or rests in has no effect,
    // and a delta of 0 does nothing.
    if (inDelta < 0 && (mState == kClosed || mState == kClosing)) SetState(kOpening);
    if (inDelta >= 1 && (mState == kOpening || mState == kOpen)) SetState(kClosing);
}

bool ZSReverbParaBox::HitTest(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    return Contains(mDialRect, inPoint);
}

bool ZSReverbParaBox::OnMouseDown(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (Contains(mDialRect, inPoint)) OnDialClick();
    return false;
}

bool ZSReverbParaBox::OnMouseWheel(ZEvent*, const ZPoint& inPoint, int32_t inDelta, uint32_t) {
    if (Contains(mDialRect, inPoint)) OnDialWheel(inDelta);
    return false;
}

void ZSReverbParaBox::OnMouseOver(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t inTime) {
    // The added 1 demands strictly more than the scaled step time. Each accepted call moves one
    // step however late it comes, so sparse idle calls slow the slide down instead of making it
    // jump.
    if (!Elapsed(inTime, mLastStep, Scaled(kBoxSlideStepMs) + 1)) return;
    const int32_t full = BoxHeight() - 3;
    if (mState == kOpening) {
        mOffset += 2;
        // The offset may overshoot, and SetState settles it. With a height of 60, full is 57: step
        // 29 reaches 58 and opens the box, which sets 57. Closing runs from 57 to 1, then -1, and
        // ends at 0.
        if (mOffset >= full) SetState(kOpen);
        SetDirty(true);
    } else if (mState == kClosing) {
        mOffset -= 2;
        if (mOffset <= 0) SetState(kClosed);
        SetDirty(true);
    }
    mLastStep = inTime;
}

void ZSReverbParaBox::DrawPicture(ZCanvas* inCanvas, const Picture& inPicture, const ZRect& inRect,
                                  int32_t inRowsDown) {
    // Pictures that were never set and empty rectangles are skipped, so a box without all its
    // bitmaps can still be drawn, as can a slide at offset 0.
    if (!inPicture.bitmap || inRect.right <= inRect.left || inRect.bottom <= inRect.top) return;
    inCanvas->DrawBitmap(inPicture.bitmap, inRect, {inPicture.offset.x, inPicture.offset.y + inRowsDown});
}

void ZSReverbParaBox::DrawOpen(ZCanvas* inCanvas) {
    DrawPicture(inCanvas, mTypeBarOpen, mTypeBarRect, 0);
    DrawPicture(inCanvas, mBoxOpen, mBoxRect, 0);
}

void ZSReverbParaBox::DrawClosed(ZCanvas*) {
    // The closed bar is part of the editor's background.
}

void ZSReverbParaBox::DrawBox(ZCanvas* inCanvas) {
    // The dial switches between its first two frames with each 2-pixel step: offset 2 gives frame
    // 1, 4 gives 0, 6 gives 1. Its strip therefore needs two frames per type.
    const int32_t frame = (mOffset / 2) % 2;
    DrawPicture(inCanvas, mDial, mDialRect, frame * mDialFrameHeight);
    DrawPicture(inCanvas, mTypeBarOpen, mTypeBarRect, 0);
    // Keeps the slide inside the box even if SetBoxPictures gives it a smaller rectangle during a
    // slide.
    const int32_t offset = std::clamp(mOffset, 0, BoxHeight());
    const ZRect slide{mBoxRect.left, mBoxRect.top, mBoxRect.right, mBoxRect.top + offset};
    // The lower part of the picture comes out first, so the box seems to slide from under the bar.
    // With height 60 and offset 20, the source starts at row 37 and fills 20 rows; at 57 it starts
    // at row 0. The lower bound covers offsets above the height less 3.
    DrawPicture(inCanvas, mBoxMoving, slide, std::max(0, BoxHeight() - offset - 3));
}

void ZSReverbParaBox::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    switch (mState) {
        case kOpen: DrawOpen(inCanvas); break;
        case kOpening:
        case kClosing: DrawBox(inCanvas); break;
        // SetState refuses values outside the four states, so only kClosed arrives here.
        default: DrawClosed(inCanvas); break;
    }
}

}  // namespace sreverb
