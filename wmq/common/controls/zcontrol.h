// The pane that edits one parameter: the base of every framework control.
//
// A control keeps the parameter's normalised value (0..1) for display, its default, step and
// plain range, and converts between normalised, plain and text forms. It never changes its
// own value in answer to user input: a gesture computes the wanted value and notifies the
// listeners (the editor), which clamps it, sends it to the host and hands it back to every
// control with the tag through SetValueIfTag. Controls that share a tag move together.
//
// While the tag lies within the bound parameter storage (0 <= tag < count) ranges, steps and
// conversions come from the storage; otherwise the control's own fields and functions serve.
//
// Derived controls: dials override SetKnobMode, sliders SetSliderMode (the editor sends the
// mode to every control). A listener may delete the control from inside a notification:
// a gesture writes its own state before it notifies, or stops when NotifyValue answers
// false. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/zpane.h"
#include "misc/zbroadcaster.h"
#include "old/zdisplayfunctions.h"

class ZEditorWrapper;
class ZParameterStorageBase;

inline constexpr int32_t kZControlTextSize = 256;  // a to-text function's work buffer

// The click areas of a switch's positions, relative to the control's top-left corner, each
// naming a position index.
class ZPositionAreas {
public:
    // Index -1 is the number of entries.
    void Add(const ZRect& inArea, int32_t inIndex);
    // Area i names position i; nothing for no areas or a count of 0 or less.
    void Set(const ZRect* inAreas, int32_t inCount);
    void Clear() { mPositions.clear(); }
    // The index of the first area holding the point (of the control at inControlRect);
    // -1 when none.
    int32_t Find(const ZRect& inControlRect, const ZPoint& inPoint) const;

private:
    struct Position {
        int32_t index;
        ZRect area;
    };
    std::vector<Position> mPositions;
};

class ZControl : public ZPane, public ZBroadcaster {
public:
    ZControl(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZControl() override;

    // Both bases have an enabled flag: unqualified, a control's is the pane's (drawing and
    // input); the notifications are switched through ZBroadcaster::SetEnabled.
    using ZPane::IsEnabled;
    using ZPane::SetEnabled;

    // A control-click (when enabled) asks for the default value instead.
    bool DispatchMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                           uint32_t inTime) override;
    // One step per wheel step; with shift a step divided by the fine divider.
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    // Up and down arrows step by the small key step, page up and down by the large one.
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    bool OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                     uint32_t inTime) override;
    bool OnKeyUp(ZEvent*, char, int32_t, int32_t, uint32_t) override { return false; }

    // Binds the storage and pulls everything for the tag from it.
    virtual void SetParameterStorage(ZParameterStorageBase* inStorage);
    ZParameterStorageBase* GetParameterStorage() { return mParameterStorage; }
    // Tag -1 stands for every control.
    virtual void UpdateFromStorage(int32_t inTag);
    // Marks the control dirty when the value changes; never notifies.
    virtual void SetValue(float inValue);
    virtual float GetValue() { return mValue; }
    // No wildcard: the tag must equal the control's.
    virtual void SetValueIfTag(int32_t inTag, float inValue);
    virtual bool DispatchResetClick(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime);
    // Asks for the default value; does not take the mouse.
    virtual bool OnResetClick(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime);
    virtual void SetPlainValue(float inPlain);
    virtual float GetPlainValue();
    virtual void SetBoolValue(bool inValue);
    virtual bool GetBoolValue();
    // Index i of n = int(1 / step + 0.5) steps is the value i / (n - 1).
    virtual void SetStepIndex(int32_t inIndex);
    virtual int32_t GetStepIndex();
    // The index of a value and the value of an index by the rule above; 0 both ways when
    // the step is 0 or less or there are fewer than two steps.
    int32_t StepIndexOf(float inValue);
    float StepValueOf(int32_t inIndex);
    virtual void SetDefaultValue(float inValue) { mDefaultValue = inValue; }
    virtual float GetDefaultValue() { return mDefaultValue; }
    virtual void SetStep(float inStep) { mStep = inStep; }
    // 0.01 while the step is 0.
    virtual float GetStep();
    virtual void SetPlainMin(float inPlain) { mPlainMin = inPlain; }
    virtual float GetPlainMin() { return mPlainMin; }
    virtual void SetPlainMax(float inPlain) { mPlainMax = inPlain; }
    virtual float GetPlainMax() { return mPlainMax; }
    virtual void SetConverters(const ZDisplayFunctions& inFunctions);
    virtual void SetToTextFunction(ZToTextFunc inFunction) { mToText = inFunction; }
    virtual void SetToPlainFunction(ZFromNormalizedFunc inFunction) { mToPlain = inFunction; }
    virtual void SetToNormalizedFunction(ZToNormalizedFunc inFunction) { mToNormalized = inFunction; }
    virtual void SetResetOnControlClick(bool inReset) { mResetOnControlClick = inReset; }
    virtual bool IsResetClick(int32_t inModifiers);
    virtual void SetFineOnShift(bool inFine) { mFineOnShift = inFine; }
    virtual bool IsFineClick(int32_t inModifiers);
    virtual void SetKeySteps(int32_t inSmall, int32_t inLarge);
    virtual int32_t GetSmallKeyStep() { return mSmallKeyStep; }
    virtual int32_t GetLargeKeyStep() { return mLargeKeyStep; }
    // Below 1 counts as 1.
    virtual void SetFineDivider(int32_t inDivider) { mFineDivider = inDivider; }
    int32_t GetFineDivider() { return mFineDivider; }
    // The buffer holds length + 1 bytes: at most length bytes of text and a zero.
    virtual void GetValueText(float inValue, char* outBuffer, int32_t inLength);
    virtual void GetPlainValueText(float inPlain, char* outBuffer, int32_t inLength);
    virtual float ToPlain(float inValue);
    virtual float ToNormalized(float inPlain);
    // The value moved by steps x scale steps, limited to 0..1.
    virtual float OffsetValue(float inValue, int32_t inSteps, float inScale);

    // Only dials and sliders have these modes.
    virtual void SetKnobMode(int32_t /*inMode*/) {}
    virtual void SetSliderMode(int32_t /*inMode*/) {}

protected:
    // True when the storage holds the control's parameter.
    bool IsBound();
    // NotifyValueChanged; false when a listener destroyed this control meanwhile (an editor
    // that removes it from its ValueChanged), and then nothing of it may be touched.
    bool NotifyValue(int32_t inTag, float inValue);
    // A key step request: true for the four step keys even when nothing changed.
    bool StepByKey(int32_t inKeyCode);
    // The editor's wrapper, which makes the control's platform part; null after reporting
    // (from inSource, line inLine) a missing editor or wrapper.
    static ZEditorWrapper* WrapperForImp(ZGuiEditor* inGuiEditor, const char* inSource, int32_t inLine);

private:
    ZParameterStorageBase* mParameterStorage = nullptr;
    float mValue = 0.0f;
    float mDefaultValue = 0.0f;
    float mStep = 0.0f;
    float mPlainMin = 0.0f;
    float mPlainMax = 1.0f;
    ZToTextFunc mToText = nullptr;
    ZFromNormalizedFunc mToPlain = nullptr;
    ZToNormalizedFunc mToNormalized = nullptr;
    bool mResetOnControlClick = true;
    bool mFineOnShift = true;
    int32_t mSmallKeyStep = 1;
    int32_t mLargeKeyStep = 10;
    int32_t mFineDivider = 3;
};
