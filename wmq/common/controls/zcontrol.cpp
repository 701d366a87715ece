/*
 * Turns wheel, key and reset-click input into a wanted normalised value and passes it to
 * NotifyValueChanged; mValue itself is written only in SetValue. The wheel and the keys share
 * OffsetValue and skip the notification when the clamped result equals the current value, while a
 * reset click notifies regardless. SetParameterStorage fills step, range, default and value
 * through UpdateFromStorage, and the plain, text and step-index forms are computed on each call.
 * ZPositionAreas stands apart: a list of rectangles searched in the order of insertion.
 */
#include "controls/zcontrol.h"

#include <cstring>

#include "gui/zeditorwrapper.h"
#include "gui/zevent.h"
#include "gui/zguieditor.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"

namespace {

// n = int(1 / step + 0.5): the number of step positions; 0 for a step of 0 or below.
int32_t StepCount(float inStep) {
    // Written as a negated test so that a NaN step also gives 0. A step of 0.25 gives int(4.0 +
    // 0.5) = 4; the added half makes up for a quotient just below a whole number.
    if (!(inStep > 0.0f)) return 0;
    return ZTruncToInt(1.0f / inStep + 0.5f);
}

}  // namespace

ZControl::ZControl(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag) : ZPane(inGuiEditor) {
    ZPane::SetRect(inRect);
    ZPane::SetTag(inTag);
}

ZControl::~ZControl() {
    // Leave the editor's control and meter lists while this is still a control; the pane
    // part then leaves the pane list and the roles.
    if (ZGuiEditor* editor = GetGuiEditor()) editor->ForgetControl(this);
}

bool ZControl::NotifyValue(int32_t inTag, float inValue) {
    // The guard must exist before the notification, because afterwards the control may be gone;
    // the return then reads only this local and no member.
    ZLifelineGuard alive(GetLifeline());
    NotifyValueChanged(inTag, inValue);
    return alive.IsAlive();
}

bool ZControl::IsBound() {
    const int32_t tag = GetTag();
    return mParameterStorage && tag >= 0 && tag < mParameterStorage->GetNumParameters();
}

// ---- input ----

bool ZControl::DispatchMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    if (IsResetClick(inModifiers)) return DispatchResetClick(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZPane::DispatchMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZControl::DispatchResetClick(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    // A reset click does not pass through ZPane::DispatchMouseDown, so visibility and mouse
    // enabling are tested here.
    if (!IsVisible() || !IsMouseEnabled()) return false;
    LocalScope local(this, inEvent, inPoint);
    return OnResetClick(inEvent, local.point, inButtons, inModifiers, inTime);
}

bool ZControl::OnResetClick(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    NotifyValueChanged(GetTag(), GetDefaultValue());
    return false;
}

bool ZControl::OnMouseWheel(ZEvent* inEvent, const ZPoint&, int32_t inDelta, uint32_t) {
    // The live modifiers decide, not the fine-on-shift flag.
    const bool shift = inEvent && (inEvent->GetModifiers() & kZModifierShift) != 0;
    // Limiting the divider to at least 1 also rules out a division by zero below. With the default
    // divider of 3 and an unbound step of 0.01, one wheel step under shift moves the value by
    // about 0.0033.
    const int32_t divider = shift ? (mFineDivider < 1 ? 1 : mFineDivider) : 1;
    const float value = ZClampNormalized(OffsetValue(GetValue(), inDelta, 1.0f / float(divider)));
    // At a limit, such as 1.0 turned further up, nothing changes and the wheel event is reported
    // as not taken.
    if (value == GetValue()) return false;
    NotifyValueChanged(GetTag(), value);
    return true;
}

bool ZControl::StepByKey(int32_t inKeyCode) {
    // In 64 bits: the negated step of INT32_MIN does not fit.
    int64_t wide;
    switch (inKeyCode) {
        case kZKeyPageDown:
            wide = -int64_t(mLargeKeyStep);
            break;
        case kZKeyPageUp:
            wide = mLargeKeyStep;
            break;
        case kZKeyUp:
            wide = mSmallKeyStep;
            break;
        case kZKeyDown:
            wide = -int64_t(mSmallKeyStep);
            break;
        default:
            return false;
    }
    const int32_t steps = ZClampToInt(wide);
    // A key step of 0 asks for nothing, yet the key still counts as taken.
    if (steps != 0) {
        const float value = ZClampNormalized(OffsetValue(GetValue(), steps, 1.0f));
        if (value != GetValue()) NotifyValueChanged(GetTag(), value);
    }
    return true;
}

bool ZControl::OnKeyDown(ZEvent*, char, int32_t, int32_t inKeyCode, uint32_t) {
    return StepByKey(inKeyCode);
}

bool ZControl::OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                           uint32_t inTime) {
    // Goes through the virtual OnKeyDown, so a derived class that overrides only that method
    // handles repeats the same way.
    return OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

// ---- storage and values ----

void ZControl::SetParameterStorage(ZParameterStorageBase* inStorage) {
    mParameterStorage = inStorage;
    // A null storage only unbinds: the step, range, default and value pulled last stay in the
    // control.
    if (inStorage) UpdateFromStorage(kZAllTags);
}

void ZControl::UpdateFromStorage(int32_t inTag) {
    if (!mParameterStorage || (inTag != kZAllTags && inTag != GetTag()) || !IsBound()) return;
    const int32_t tag = GetTag();
    // Step, range and default go in before the value, so that a SetValue override already finds
    // the new ones.
    SetStep(mParameterStorage->GetStepSize(tag));
    SetPlainMin(mParameterStorage->GetMinimum(tag));
    SetPlainMax(mParameterStorage->GetMaximum(tag));
    SetDefaultValue(mParameterStorage->GetDefaultNormalizedValue(tag));
    SetValue(mParameterStorage->GetNormalizedValue(tag));
    // SetValue marks the control dirty only on a change, but a new range or step can alter what is
    // shown for the same value.
    SetDirty(true);
}

void ZControl::SetValue(float inValue) {
    if (inValue == mValue) return;
    mValue = inValue;
    SetDirty(true);
}

void ZControl::SetValueIfTag(int32_t inTag, float inValue) {
    if (inTag == GetTag()) SetValue(inValue);
}

void ZControl::SetPlainValue(float inPlain) {
    SetValue(ToNormalized(inPlain));
}

float ZControl::GetPlainValue() {
    return ToPlain(GetValue());
}

void ZControl::SetBoolValue(bool inValue) {
    SetValue(inValue ? 1.0f : 0.0f);
}

bool ZControl::GetBoolValue() {
    return GetValue() >= 0.5f;
}

void ZControl::SetStepIndex(int32_t inIndex) {
    SetValue(StepValueOf(inIndex));
}

int32_t ZControl::GetStepIndex() {
    return StepIndexOf(GetValue());
}

int32_t ZControl::StepIndexOf(float inValue) {
    const int32_t n = StepCount(GetStep());
    if (n <= 1) return 0;
    // Cuts 0..1 into n equal parts: with a step of 0.25, n is 4 and 0.5 gives index 2. The value
    // 1.0 gives 4, which the next line limits to 3.
    const int32_t i = ZTruncToInt(float(n) * inValue);
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

float ZControl::StepValueOf(int32_t inIndex) {
    const int32_t n = StepCount(GetStep());
    // A single position would make the divisor n - 1 zero. With n = 4, index 2 gives 2 / 3, which
    // StepIndexOf turns back into int(2.67) = 2.
    if (n < 2) return 0.0f;
    return ZClampNormalized(float(inIndex) / float(n - 1));
}

float ZControl::GetStep() {
    // An unset step therefore counts as 100 positions in StepIndexOf and StepValueOf.
    return mStep == 0.0f ? 0.01f : mStep;
}

void ZControl::SetConverters(const ZDisplayFunctions& inFunctions) {
    // All three are replaced together; a null entry removes that function, and the conversion
    // falls back to the storage.
    SetToTextFunction(inFunctions.toText);
    SetToPlainFunction(inFunctions.fromNormalized);
    SetToNormalizedFunction(inFunctions.toNormalized);
}

bool ZControl::IsResetClick(int32_t inModifiers) {
    return mResetOnControlClick && (inModifiers & kZModifierControl) != 0;
}

bool ZControl::IsFineClick(int32_t inModifiers) {
    return mFineOnShift && (inModifiers & kZModifierShift) != 0;
}

void ZControl::SetKeySteps(int32_t inSmall, int32_t inLarge) {
    mSmallKeyStep = inSmall;
    mLargeKeyStep = inLarge;
}

// ---- conversions ----

float ZControl::ToPlain(float inValue) {
    // A converter function wins even over a bound storage; with neither, the plain value is the
    // normalised one.
    if (mToPlain) return mToPlain(inValue, GetPlainMin(), GetPlainMax());
    if (IsBound()) return mParameterStorage->NormalizedToPlain(GetTag(), inValue);
    return inValue;
}

float ZControl::ToNormalized(float inPlain) {
    if (mToNormalized) return mToNormalized(inPlain, GetPlainMin(), GetPlainMax());
    if (IsBound()) return mParameterStorage->PlainToNormalized(GetTag(), inPlain);
    return inPlain;
}

float ZControl::OffsetValue(float inValue, int32_t inSteps, float inScale) {
    // A bound storage decides by itself how far a step goes. Unbound, 10 steps of 0.01 at scale 1
    // move 0.5 to 0.6.
    if (IsBound()) return mParameterStorage->StepNormalizedValue(GetTag(), inValue, inSteps, inScale);
    return ZClampNormalized(inValue + GetStep() * (float(inSteps) * inScale));
}

void ZControl::GetValueText(float inValue, char* outBuffer, int32_t inLength) {
    GetPlainValueText(ToPlain(inValue), outBuffer, inLength);
}

void ZControl::GetPlainValueText(float inPlain, char* outBuffer, int32_t inLength) {
    if (mToText) {
        if (!outBuffer || inLength <= 0) return;
        char text[kZControlTextSize] = {};
        mToText(inPlain, text);
        // A function that fills all 256 bytes still leaves a terminated text.
        text[kZControlTextSize - 1] = 0;
        const size_t length = std::strlen(text);
        // With inLength 8, a text of 9 characters is cut to 8 and the zero lands at index 8, which
        // is why the buffer needs inLength + 1 bytes.
        const size_t copied = length < size_t(inLength) ? length : size_t(inLength);
        std::memcpy(outBuffer, text, copied);
        outBuffer[copied] = 0;
        outBuffer[inLength] = 0;
        return;
    }
    // Without a to-text function, a missing storage or a negative tag leaves the buffer as it was.
    if (GetTag() >= 0 && mParameterStorage) mParameterStorage->GetValueText(GetTag(), inPlain, outBuffer, inLength);
}

ZEditorWrapper* ZControl::WrapperForImp(ZGuiEditor* inGuiEditor, const char* inSource, int32_t inLine) {
    // The caller passes its own source name and line, so the report points at the control being
    // built and not at this helper.
    if (!inGuiEditor) {
        WMQ_ASSERT("inGuiEditor != 0L", inSource, inLine);
        return nullptr;
    }
    ZEditorWrapper* theEditorWrapper = inGuiEditor->GetEditorWrapper();
    if (!theEditorWrapper) WMQ_ASSERT("theEditorWrapper != 0L", inSource, inLine);
    return theEditorWrapper;
}

// ---- ZPositionAreas ----

void ZPositionAreas::Add(const ZRect& inArea, int32_t inIndex) {
    // The size is read before the insertion, so the first entry added with -1 gets index 0.
    const int32_t index = inIndex == -1 ? int32_t(mPositions.size()) : inIndex;
    mPositions.push_back({index, inArea});
}

void ZPositionAreas::Set(const ZRect* inAreas, int32_t inCount) {
    if (!inAreas || inCount <= 0) return;
    // Entries already in the list stay in front of the new ones and win in Find where areas
    // overlap.
    for (int32_t i = 0; i < inCount; ++i) mPositions.push_back({i, inAreas[i]});
}

int32_t ZPositionAreas::Find(const ZRect& inControlRect, const ZPoint& inPoint) const {
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow. Right and
    // bottom edges are exclusive: for a control at left 100 with areas 0..20 and 20..40, a point
    // at x = 120 becomes 20 and falls in the second.
    const int64_t x = int64_t(inPoint.x) - inControlRect.left;
    const int64_t y = int64_t(inPoint.y) - inControlRect.top;
    for (const Position& p : mPositions)
        if (p.area.left <= x && x < p.area.right && p.area.top <= y && y < p.area.bottom) return p.index;
    return -1;
}
