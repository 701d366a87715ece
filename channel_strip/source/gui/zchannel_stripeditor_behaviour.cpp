// The strip editor once open: section states from the bypasses, the morph check, the
// highlight of touched parameters, focus changes and input latches, the browser, the about
// view and the linked look's availability.
#include <algorithm>
#include <vector>

#include "channel_strip.h"
#include "chstrip_morph.h"
#include "controls/zpicture.h"
#include "gui/zview.h"
#include "klmd_data.h"
#include "klmd_manager.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"
#include "xhclient/elements.h"
#include "zchannel_stripeditor.h"
#include "zchannel_stripeffect.h"
#include "zdgm_editdial.h"
#include "zdgm_eqgraph.h"
#include "zdgm_filedialog.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_guidedial.h"
#include "zdgm_kneeswitch.h"
#include "zdgm_messages.h"

namespace {

// Keeps the open strip editor's controls in step with the parameter storage and the user's input.
// A stored value enters through SetParameterValue, which feeds the curve core and the base class
// and then runs the morph check or re-derives the section states from the two bypass switches.
// Touches go the other way: Message finds the sending control, and the highlight methods light the
// knobs, texts, LEDs and graph band that belong to its parameter tag. Controls are found by tag at
// each use, so most methods do nothing when a pane is absent. The two input latches, the browser's
// visibility and the last synced values are the state that these paths share.
constexpr const char* kBehaviourSource = "channel_strip/source/gui/zchannel_stripeditor_behaviour.cpp";
using namespace chstrip::gui;

using chstrip::kCompressorBypass;
using chstrip::kDrive;
using chstrip::kEqualizerBypass;
using chstrip::kMorph;
using chstrip::kTotalGain;

// The band of the EQ graph that shows a parameter; -1 for none.
int32_t BandOfParameter(int32_t inTag) {
    switch (inTag) {
        case chstrip::kLowF:
        case chstrip::kLowG:
            return 1;
        case chstrip::kMidF:
        case chstrip::kMidG:
        case chstrip::kMidQ:
            return 2;
        case chstrip::kHighF:
        case chstrip::kHighG:
            return 3;
        default:
            return -1;
    }
}

// Takes the result of BandOfParameter: kMidQ gives band 2 and so kTagMidLed. Band 0 and -1 give
// -1.
int32_t LedOfBand(int32_t inBand) {
    return inBand == 1 ? kTagLowLed : inBand == 2 ? kTagMidLed : inBand == 3 ? kTagHighLed : -1;
}

// A null control fails all three casts and nothing happens, so callers can pass a lookup result
// without testing it.
void ShowHighlightOf(ZControl* inControl, bool inOn, bool inRedraw) {
    if (auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(inControl))
        knob->ShowHighlight(inOn, inRedraw);
    else if (auto* dial = dynamic_cast<ZDGM_EditDialImp*>(inControl))
        dial->ShowHighlight(inOn, inRedraw);
    else if (auto* text = dynamic_cast<ZDGM_FontTextEdit*>(inControl))
        text->ShowHighlight(inOn, inRedraw);
}

}  // namespace

// Gives null both when the query fails and when the effect is of another type, so callers must
// test the result.
ZChannel_StripEffect* ZChannel_StripEditor::StripEffect() {
    ZEffect* effect = nullptr;
    if (!QueryValue(kZEditorEffect, &effect)) return nullptr;
    return dynamic_cast<ZChannel_StripEffect*>(effect);
}

ZDGM_MorphDial* ZChannel_StripEditor::MorphDial() {
    return dynamic_cast<ZDGM_MorphDial*>(FindControl(kMorph));
}

ZControl* ZChannel_StripEditor::FindControl(int32_t inTag) {
    return GetControlList().FindByTag(inTag, 0);
}

// Without a storage, or with an index past its last parameter, the switch reads as off, so a
// section then counts as not bypassed.
bool ZChannel_StripEditor::StorageSwitch(int32_t inIndex) {
    ZParameterStorageBase* storage = GetParameterStorage();
    return storage && inIndex < storage->GetNumParameters() && storage->GetSwitchValue(inIndex);
}

bool ZChannel_StripEditor::IsBrowserOpen() {
    ZControl* dialog = FindControl(kTagBrowser);
    return dialog && dialog->IsVisible();
}

// The base class handles the change first; the four tags below are the editor's own panes and not
// parameters.
void ZChannel_StripEditor::ValueChanged(int32_t inTag, float inValue) {
    ZOldHoverGuiEditor::ValueChanged(inTag, inValue);
    switch (inTag) {
        case kTagAboutClose:
            ShowAbout(false);
            break;
        case kTagAboutOpen:
            ShowAbout(true);
            break;
        case kTagMorphDataButton:
            OpenMorphDataBrowser();
            break;
        case kTagBrowser:
            CloseMorphDataBrowser();
            break;
        default:
            break;
    }
}

void ZChannel_StripEditor::Message(int32_t inCode, void* inData) {
    // The data is the sending control's own address (its most derived type): only a control
    // of this editor counts.
    ZPane* pane = nullptr;
    PaneList& controls = GetControlList();
    for (int32_t i = 0; i < controls.Count() && inData; ++i) {
        // Casting to void pointer yields the address of the whole object, which can differ from
        // the ZControl address under multiple inheritance. The incoming pointer is only compared
        // here, so an address that belongs to no control of this editor is dropped without being
        // read.
        ZControl* control = controls.GetAtChecked(i);
        if (control && dynamic_cast<void*>(control) == inData) pane = control;
    }
    if (!pane) return;
    if (inCode == kMessageHighlightOff || inCode == kMessageHighlightOn)
        OnHighlightMessage(pane, inCode == kMessageHighlightOn);
    else if (inCode >= kMessagePress && inCode <= kMessageRelease)
        OnValueTextMessage(pane, inCode);
}

bool ZChannel_StripEditor::HandleMessage(int32_t inCode, void* inData) {
    // A device change ends in this block whatever its address: it is either taken as a new morph
    // name or reported as not handled, and it does not reach the base class.
    if (inCode == kZEditorDeviceChange) {
        const auto* change = static_cast<const ZEditorDeviceChange*>(inData);
        if (!mLinked || !change || change->address != xh::client::MorphSystemName ||
            !dynamic_cast<DeviceLink*>(mAvailability))
            return false;
        SyncMorphDataWithDevice();
        return true;
    }
    // After a load the morph-data button is marked for redraw. The message is then consumed by the
    // range test below, like the others of the strip's save and load codes.
    if (inCode == kChStripAfterLoad) {
        if (ZControl* button = FindControl(kTagMorphDataButton)) button->SetDirty(true);
    }
    if (inCode >= kChStripBeforeSave && inCode <= kChStripAfterLoad) return true;
    return ZOldHoverGuiEditor::HandleMessage(inCode, inData);
}

bool ZChannel_StripEditor::HandleQuery(int32_t inCode, void* outData) {
    return ZOldHoverGuiEditor::HandleQuery(inCode, outData);
}

// ---- parameters ----

void ZChannel_StripEditor::SetParameterValue(int32_t inIndex, float inValue) {
    // The curve core gets the value before the base class does, and also while the editor is not
    // yet built, because the mBuilt test comes later.
    mCurveCore.SetNormalizedValue(GetParameterStorage(), inIndex, inValue);
    ZOldHoverGuiEditor::SetParameterValue(inIndex, inValue);
    // Like the base's cache: the value shown is the one the next sync compares against.
    if (inIndex >= 0 && size_t(inIndex) < mSyncedValues.size()) mSyncedValues[size_t(inIndex)] = inValue;
    // The steps below look up controls and switch their states, which makes sense only once the
    // panes exist.
    if (!mBuilt) return;
    if (inIndex >= 1 && inIndex <= chstrip::kMorphColumns) {
        ZChannel_StripEffect* effect = StripEffect();
        // A set morph flag suppresses the check for this one value: the flag is cleared and the
        // Morph knob keeps its present look. The next morphed parameter then finds the flag clear
        // and is compared normally.
        if (effect && effect->GetMorphFlag()) {
            effect->SetMorphFlag(0);
            return;
        }
        // The check reads the whole row from the storage, not just this parameter, so moving one
        // knob back clears the modified look only when no other morphed parameter differs.
        SetMorphModified(CheckMorphModified());
        if (effect) effect->SetMorphFlag(0);
    } else if (inIndex == kEqualizerBypass) {
        // Either bypass also refreshes Total Gain, because that section's state depends on both
        // switches.
        UpdateEqSection();
        UpdateTotalGainSection();
    } else if (inIndex == kCompressorBypass) {
        UpdateCompressorSection();
        UpdateTotalGainSection();
    }
}

// Brings the controls up to the storage from one snapshot of its values. Nothing happens before
// controls exist, and an unchanged snapshot ends the call early.
void ZChannel_StripEditor::SyncParameters() {
    ZParameterStorageBase* storage = GetParameterStorage();
    if (GetControlList().Count() == 0 || !storage) return;
    std::vector<float> values;
    storage->CopyValues(values);
    if (values.size() == mSyncedValues.size() && std::equal(values.begin(), values.end(), mSyncedValues.begin()))
        return;
    // As soon as anything differs, Morph is sent even if its own value did not change, and the
    // loop then skips it so that it is not sent twice.
    if (size_t(kMorph) < values.size()) SetParameterValue(kMorph, values[size_t(kMorph)]);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == size_t(kMorph)) continue;
        // An index beyond the previous snapshot counts as changed, so the first sync after the
        // list was empty sends everything. Writing the test as "not equal to itself or the old
        // value" via the negated comparison also makes a NaN count as changed.
        if (i >= mSyncedValues.size() || !(mSyncedValues[i] == values[i])) SetParameterValue(int32_t(i), values[i]);
    }
    // SetParameterValue updates only entries that already exist; taking over the whole snapshot is
    // what gives the list its new size.
    mSyncedValues = std::move(values);
}

// The rate must be in the core before the graph is redrawn, since the graph draws from the core.
void ZChannel_StripEditor::OnSampleRate(double inRate) {
    mCurveCore.SetSampleRate(inRate);
    if (mEqGraph) mEqGraph->SetDirty(true);
}

// ---- sections ----

void ZChannel_StripEditor::ApplySectionState(ZControl* inControl, bool inBypassed, bool inWithMouse) {
    // Null is accepted, so callers can hand over a lookup result directly.
    if (!inControl) return;
    // The browser test keeps a bypass change that arrives while the browser is open, for example
    // from automation, from giving the mouse back to controls beneath it.
    if (inWithMouse) inControl->SetMouseEnabled(!inBypassed && !IsBrowserOpen());
    inControl->SetEnabled(!inBypassed);
}

void ZChannel_StripEditor::UpdateCompressorSection() {
    // The cover stands for the built section: without it there is nothing to update.
    ZControl* cover = FindControl(kTagCompressorCover);
    if (!cover) return;
    const bool bypassed = StorageSwitch(kCompressorBypass);
    bypassed ? cover->Show() : cover->Hide();
    for (int32_t i = 0; i < mCompKnobs.Count(); ++i) {
        ZControl* knob = mCompKnobs.GetAtChecked(i);
        // The Drive knob is left as it is, because it stays usable while the compressor is
        // bypassed; SetControlsMouseEnabled follows the same rule.
        if (knob && knob->GetTag() != kDrive) ApplySectionState(knob, bypassed);
    }
    for (int32_t i = 0; i < mCompGuideDials.Count(); ++i) {
        if (ZControl* guide = mCompGuideDials.GetAtChecked(i)) {
            // The guide dials are switched off whatever the bypass says, so a section update
            // leaves none of them taking input.
            guide->SetMouseEnabled(false);
            guide->SetEnabled(false);
        }
    }
    ApplySectionState(FindControl(chstrip::kKnee), bypassed);
    for (int32_t i = 0; i < mCompValueTexts.Count(); ++i) ApplySectionState(mCompValueTexts.GetAtChecked(i), bypassed);
    for (int32_t i = 0; i < mCompGuideTexts.Count(); ++i)
        ApplySectionState(mCompGuideTexts.GetAtChecked(i), bypassed, false);
    // Meter tag 0 follows the compressor bypass. Tags 1 and 2 are handled with Total Gain, which
    // has a different rule.
    ApplySectionState(GetVuMeterList().FindByTag(0, 0), bypassed, false);
    ApplySectionState(FindControl(kTagCompressorGraph), bypassed, false);
    SetDirty(true);
}

void ZChannel_StripEditor::UpdateEqSection() {
    ZControl* cover = FindControl(kTagEqCover);
    if (!cover) return;
    const bool bypassed = StorageSwitch(kEqualizerBypass);
    bypassed ? cover->Show() : cover->Hide();
    for (PaneList* list : {&mEqKnobs, &mEqValueTexts, &mEqGuideTexts}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            ZControl* control = list->GetAtChecked(i);
            // Total Gain sits in the EQ lists but does not follow the EQ bypass alone, so it is
            // skipped here and left to UpdateTotalGainSection. The guide texts change only their
            // enabled state, not their mouse state.
            if (control && control->GetTag() != kTotalGain) ApplySectionState(control, bypassed, list != &mEqGuideTexts);
        }
    }
    for (int32_t i = 0; i < mEqGuideDials.Count(); ++i) {
        ZControl* guide = mEqGuideDials.GetAtChecked(i);
        if (guide && guide->GetTag() != kTotalGain) {
            guide->SetMouseEnabled(false);
            guide->SetEnabled(false);
        }
    }
    for (int32_t tag : {kTagLowLed, kTagMidLed, kTagHighLed}) {
        if (ZControl* led = FindControl(tag)) {
            // The LED goes dark in both cases, together with the graph's band selection below, so
            // no highlight from before the switch is left standing.
            led->SetBoolValue(false);
            led->SetEnabled(!bypassed);
        }
    }
    if (mEqGraph) {
        mEqGraph->SelectBand(-1);
        ApplySectionState(mEqGraph, bypassed);
    }
    SetDirty(true);
}

void ZChannel_StripEditor::UpdateTotalGainSection() {
    ZControl* cover = FindControl(kTagTotalGainCover);
    if (!cover) return;
    // Total Gain is off only when both sections are bypassed. With the compressor bypassed and the
    // EQ on, the result is false and the knob, its text and the two output meters stay enabled.
    const bool bypassed = StorageSwitch(kCompressorBypass) && StorageSwitch(kEqualizerBypass);
    bypassed ? cover->Show() : cover->Hide();
    ApplySectionState(mEqKnobs.FindByTag(kTotalGain, 0), bypassed);
    ApplySectionState(mEqValueTexts.FindByTag(kTotalGain, 0), bypassed);
    if (ZControl* guide = mEqGuideDials.FindByTag(kTotalGain, 0)) {
        guide->SetMouseEnabled(false);
        guide->SetEnabled(false);
    }
    ApplySectionState(mEqGuideTexts.FindByTag(kTotalGain, 0), bypassed, false);
    for (int32_t channel : {1, 2}) ApplySectionState(GetVuMeterList().FindByTag(channel, 0), bypassed, false);
    SetDirty(true);
}

// Gives or takes the mouse by the same bypass rules as the section updates, so switching it back
// on does not revive a bypassed section. With both sections bypassed, only the bypass buttons,
// Drive, Morph and the about button are touched. The morph-data button is not handled here; the
// browser methods switch it themselves.
void ZChannel_StripEditor::SetControlsMouseEnabled(bool inOn) {
    const bool compBypassed = StorageSwitch(kCompressorBypass);
    const bool eqBypassed = StorageSwitch(kEqualizerBypass);
    if (ZControl* button = FindControl(kCompressorBypass)) button->SetMouseEnabled(inOn);
    if (compBypassed) {
        // With the compressor bypassed its Drive knob is the one control of the section that still
        // follows the call.
        if (ZControl* drive = mCompKnobs.FindByTag(kDrive, 0)) drive->SetMouseEnabled(inOn);
    } else {
        for (int32_t i = 0; i < mCompKnobs.Count(); ++i)
            if (ZControl* knob = mCompKnobs.GetAtChecked(i)) knob->SetMouseEnabled(inOn);
        if (ZControl* knee = FindControl(chstrip::kKnee)) knee->SetMouseEnabled(inOn);
        for (int32_t i = 0; i < mCompValueTexts.Count(); ++i)
            if (ZControl* text = mCompValueTexts.GetAtChecked(i)) text->SetMouseEnabled(inOn);
    }
    if (ZControl* button = FindControl(kEqualizerBypass)) button->SetMouseEnabled(inOn);
    if (!eqBypassed) {
        for (PaneList* list : {&mEqKnobs, &mEqValueTexts})
            for (int32_t i = 0; i < list->Count(); ++i)
                if (ZControl* control = list->GetAtChecked(i)) control->SetMouseEnabled(inOn);
        if (mEqGraph) {
            mEqGraph->SelectBand(-1);
            mEqGraph->SetMouseEnabled(inOn);
        }
    } else if (!compBypassed) {
        // The EQ is bypassed but the compressor is not, so Total Gain is still live. When the EQ
        // is on, the loop over the EQ lists has already covered it.
        if (ZControl* knob = mEqKnobs.FindByTag(kTotalGain, 0)) knob->SetMouseEnabled(inOn);
        if (ZControl* text = mEqValueTexts.FindByTag(kTotalGain, 0)) text->SetMouseEnabled(inOn);
    }
    if (ZControl* morph = FindControl(kMorph)) morph->SetMouseEnabled(inOn);
    if (ZControl* about = FindControl(kTagAboutOpen)) about->SetMouseEnabled(inOn);
}

// ---- morph ----

bool ZChannel_StripEditor::CheckMorphModified() {
    ZChannel_StripEffect* effect = StripEffect();
    ZParameterStorageBase* storage = GetParameterStorage();
    // Without the strip's effect, or with a storage too short to hold Morph, there is nothing to
    // compare and the answer is "not modified".
    if (!effect || !storage || storage->GetNumParameters() <= kMorph) return false;
    const float morph = storage->NormalizedToPlain(kMorph, storage->GetNormalizedValue(kMorph));
    // The values the morph itself sets at this position, computed the same way.
    chstrip::MorphRow expected;
    // A morph that cannot be computed also counts as not modified.
    if (!chstrip::ComputeMorph(effect->GetMorphTable(), morph, expected)) return false;
    for (int32_t j = 0; j < chstrip::kMorphColumns; ++j) {
        const int32_t id = chstrip::MorphColumnParameter(j);
        // The cast drops the fraction, so a plain value of 12.7 is compared as 12. A move smaller
        // than one whole step can therefore go unnoticed, while rounding noise above a whole
        // number does not show as a change.
        const auto current = int32_t(storage->NormalizedToPlain(id, storage->GetNormalizedValue(id)));
        if (expected[size_t(j)] != current) return true;
    }
    return false;
}

void ZChannel_StripEditor::SetMorphModified(bool inModified) {
    // Expects a built Morph knob; without one it asserts and leaves.
    ZDGM_MorphDial* dial = MorphDial();
    if (!dial) {
        WMQ_ASSERT("0 != theDial", kBehaviourSource, __LINE__);
        return;
    }
    dial->SetMorphModified(inModified);
}

// ---- highlight ----

void ZChannel_StripEditor::OnHighlightMessage(ZPane* inPane, bool inOn) {
    if (!inPane) return;
    // For any control but the EQ graph, the pane's tag is the parameter itself. The graph stands
    // for several parameters, so its selected band decides which ones are meant.
    if (inPane != mEqGraph) {
        HighlightParameter(inPane->GetTag(), inOn);
        return;
    }
    // The band is read once, before the loops. That matters when switching off, because the first
    // HighlightParameter call already resets the graph's selection to -1.
    switch (mEqGraph->GetSelectedBand()) {
        case 1:
            for (int32_t tag : {chstrip::kLowF, chstrip::kLowG}) HighlightParameter(tag, inOn);
            break;
        case 2:
            for (int32_t tag : {chstrip::kMidF, chstrip::kMidG, chstrip::kMidQ}) HighlightParameter(tag, inOn);
            break;
        case 3:
            for (int32_t tag : {chstrip::kHighF, chstrip::kHighG}) HighlightParameter(tag, inOn);
            break;
        default:
            break;
    }
}

void ZChannel_StripEditor::OnValueTextMessage(ZPane* inPane, int32_t inCode) {
    if (!inPane) return;
    // Texts other than Drive are lit on press and drag and go dark on release. For Drive all three
    // codes call BeginHighlight with the text's last time, so a release does not switch the
    // highlight off here.
    if (inPane->GetTag() != kDrive) {
        HighlightParameter(inPane->GetTag(), inCode != kMessageRelease);
        return;
    }
    auto* text = dynamic_cast<ZDGM_FontTextEdit*>(inPane);
    auto* drive = dynamic_cast<ZDGM_EditDialImp*>(mCompKnobs.FindByTag(kDrive, 0));
    if (text && drive) drive->BeginHighlight(text->GetLastTime());
}

// Both section methods get the tag and ignore one that is not in their lists. Morph is the
// exception: each of them treats it as a touch of its whole section.
void ZChannel_StripEditor::HighlightParameter(int32_t inTag, bool inOn) {
    if (inTag == kMorph) {
        if (ZDGM_MorphDial* dial = MorphDial()) dial->ShowHighlight(inOn, true);
        if (ZControl* overlay = FindControl(kTagMorphOverlay)) {
            inOn ? overlay->Show() : overlay->Hide();
            overlay->SetDirty(true);
        }
    }
    HighlightCompressorParameter(inTag, inOn);
    HighlightEqParameter(inTag, inOn);
}

void ZChannel_StripEditor::HighlightCompressorParameter(int32_t inTag, bool inOn) {
    const bool bypassed = StorageSwitch(kCompressorBypass);
    const bool all = inTag == kMorph;
    // The value texts drive the loop and the matching knob is found by tag, so a knob without a
    // text in this list would not be lit.
    for (int32_t i = 0; i < mCompValueTexts.Count(); ++i) {
        ZControl* text = mCompValueTexts.GetAtChecked(i);
        if (!text) continue;
        const int32_t t = text->GetTag();
        if (!all && t != inTag) continue;
        // Drive is not lit by Morph. A Morph highlight passes false for it, which also puts out a
        // highlight Drive may still have.
        const bool on = inOn && !(all && t == kDrive);
        ShowHighlightOf(text, on, !bypassed);
        ZControl* knob = mCompKnobs.FindByTag(t, 0);
        // The Drive knob redraws even in bypass, since it stays in use then. The other knobs and
        // the texts take over the new state without a redraw while the section is bypassed.
        if (t == kDrive)
            ShowHighlightOf(knob, on, true);
        else
            ShowHighlightOf(knob, inOn, !bypassed);
    }
    if (all) {
        // The knee switch is not reached through the texts, so a Morph highlight sets it
        // separately.
        if (auto* knee = dynamic_cast<ZDGM_KneeSwitch*>(FindControl(chstrip::kKnee))) knee->SetLit(inOn, !bypassed);
    }
}

void ZChannel_StripEditor::HighlightEqParameter(int32_t inTag, bool inOn) {
    const bool eqBypassed = StorageSwitch(kEqualizerBypass);
    const bool compBypassed = StorageSwitch(kCompressorBypass);
    const bool all = inTag == kMorph;
    int32_t band = -1;
    for (int32_t i = 0; i < mEqValueTexts.Count(); ++i) {
        ZControl* text = mEqValueTexts.GetAtChecked(i);
        if (!text) continue;
        const int32_t t = text->GetTag();
        if (!all && t != inTag) continue;
        // Mirrors the section rules: an EQ control redraws while the EQ is on, and Total Gain also
        // while only the compressor is on.
        const bool redraw = !eqBypassed || (t == kTotalGain && eqBypassed && !compBypassed);
        ShowHighlightOf(text, inOn, redraw);
        ShowHighlightOf(mEqKnobs.FindByTag(t, 0), inOn, redraw);
        // LEDs and band stay untouched in bypass. Total Gain has no band, so it leaves the
        // variable at -1.
        if (!eqBypassed && BandOfParameter(t) > 0) {
            band = BandOfParameter(t);
            if (ZControl* led = FindControl(LedOfBand(band))) led->SetBoolValue(inOn);
        }
    }
    if (!mEqGraph) return;
    if (!inOn)
        mEqGraph->SelectBand(-1);
    else
        mEqGraph->SelectBand(all && !eqBypassed ? 0 : band);
}

// ---- focus and input ----

void ZChannel_StripEditor::OnFocusPaneChanged(ZPane* inNewPane, ZPane* inPreviousPane) {
    // Ends the highlight or guide of the pane that was left and, where needed, lights the one that
    // took over. A null on either side means no such change took place.
    if (!inNewPane || !inPreviousPane) return;
    const int32_t a = inNewPane->GetTag();
    const int32_t b = inPreviousPane->GetTag();
    // A knob and its guide dial carry the same tag, so moving between them is not leaving the
    // parameter.
    if (a == b) return;
    const bool toGraph = mEqGraph && inNewPane == mEqGraph;
    // The band is saved up front because ending the old highlight runs through
    // HighlightEqParameter, which sets the selection to -1. The last step restores it before
    // lighting the band's parameters.
    const int32_t band = mEqGraph ? mEqGraph->GetSelectedBand() : -1;

    if (b == kDrive) {
        auto* drive = dynamic_cast<ZDGM_EditDialImp*>(mCompKnobs.FindByTag(kDrive, 0));
        if (!drive) return;
        drive->EndHighlightIfActive(a != kMorph);
    } else if (b == kMorph) {
        ZDGM_MorphDial* dial = MorphDial();
        if (!dial) return;
        dial->EndHighlightIfActive(true);
        // The new parameter is lit after Morph's highlight has ended, so the ending cannot put it
        // out again. The graph is left to the last step, which lights by band.
        if (!toGraph) HighlightParameter(a, true);
    } else {
        // A tag sits in the compressor's or the EQ's guide list. A pane without a guide dial ends
        // the method here, so the graph step below is not reached either.
        ZControl* found = mCompGuideDials.FindByTag(b, 0);
        if (!found) found = mEqGuideDials.FindByTag(b, 0);
        auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(found);
        if (!guide) return;
        if (toGraph) {
            guide->CloseIfOpen(false);
            // On the way to the graph the highlight is switched off here explicitly, before the
            // band's own parameters are lit below.
            OnHighlightMessage(guide, false);
        } else {
            guide->CloseIfOpen(a != kMorph);
        }
    }
    if (toGraph) {
        mEqGraph->SelectBand(band);
        OnHighlightMessage(mEqGraph, true);
    }
}

void ZChannel_StripEditor::ClearInputLatches() {
    mMouseLatch = 0;
    mKeyLatch = 0;
}

bool ZChannel_StripEditor::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                     uint32_t inTime) {
    // While the mouse is latched keys are refused, and the mouse handlers refuse while a key is
    // latched, so a parameter is not adjusted from both at once.
    if (mMouseLatch) return false;
    ZPane* focus = GetFocusPane();
    ZControl* button = FindControl(kTagMorphDataButton);
    ZControl* dialog = FindControl(kTagBrowser);
    // Focus follows what is visible, so the key goes to the browser while it is open and back to
    // its button once it is closed.
    if (focus && focus == button && dialog && IsBrowserOpen())
        SetFocusPane(dialog);
    else if (focus && focus == dialog && !IsBrowserOpen() && button)
        SetFocusPane(button);
    const bool taken = ZOldHoverGuiEditor::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    // A key nobody took does not block the mouse.
    mKeyLatch = taken ? 1 : 0;
    return taken;
}

bool ZChannel_StripEditor::OnKeyCommand(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                        uint32_t inTime) {
    if (mMouseLatch) return false;
    // The latch goes before the base class runs, so it is released whether or not the base takes
    // the key.
    mKeyLatch = 0;
    return ZOldHoverGuiEditor::OnKeyCommand(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZChannel_StripEditor::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    if (inEvent) inEvent->SetDoubleClickTime(500);
    if (mKeyLatch) return false;
    ZPane* previous = GetFocusPane();
    // A keyboard adjustment on the graph is ended before the click is handled, and the focus is
    // read again afterwards because this call can change it.
    if (mEqGraph && previous == mEqGraph) mEqGraph->EndKeyboardAdjust();
    // The calls below may delete panes; a deleted one leaves the focus and capture roles.
    previous = GetFocusPane();
    const bool taken = ZOldHoverGuiEditor::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    mMouseLatch = taken ? 1 : 0;
    // Contains only compares addresses, so it can be asked about a deleted pane. Clearing the
    // pointer makes OnFocusPaneChanged return without touching it.
    if (previous && !GetPaneList().Contains(previous)) previous = nullptr;
    OnFocusPaneChanged(GetCapturePane(), previous);
    return taken;
}

bool ZChannel_StripEditor::OnMouseMove(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    if (mKeyLatch) return false;
    const bool taken = ZOldHoverGuiEditor::OnMouseMove(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The latch follows each move, so one that no pane takes lets keys through again.
    mMouseLatch = taken ? 1 : 0;
    return taken;
}

bool ZChannel_StripEditor::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                     uint32_t inTime) {
    if (mKeyLatch) return false;
    mMouseLatch = 0;
    return ZOldHoverGuiEditor::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZChannel_StripEditor::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    if (mKeyLatch) return false;
    ZPane* previous = GetFocusPane();
    const bool taken = ZOldHoverGuiEditor::OnMouseWheel(inEvent, inPoint, inDelta, inTime);
    if (previous && !GetPaneList().Contains(previous)) previous = nullptr;
    // The pane under the mouse counts as the new one here, where OnMouseDown uses the capture
    // pane. The wheel sets no latch, since it has no release that could clear it.
    OnFocusPaneChanged(GetHoverPane(), previous);
    return taken;
}

void ZChannel_StripEditor::OnFocusGainedHook() {
    ClearInputLatches();
}

void ZChannel_StripEditor::OnFocusLostHook() {
    // A release that happens while another window has the focus may not arrive here, and a latch
    // left set would block the other kind of input.
    ClearInputLatches();
    ZPane* focus = GetFocusPane();
    if (!focus) return;
    // Such a dial ends its own highlight, so the general message below is not needed for it.
    if (auto* dial = dynamic_cast<ZDGM_EditDialImp*>(focus)) {
        dial->EndHighlightIfActive(true);
        return;
    }
    // Message compares whole-object addresses, so the pane must be passed in the same form.
    Message(kMessageHighlightOff, dynamic_cast<void*>(focus));
    // Handling the message may delete the pane, so membership is tested before it is used again.
    if (!GetPaneList().Contains(focus)) return;
    if (focus == mEqGraph) mEqGraph->ClearInputFlags();
    if (auto* text = dynamic_cast<ZDGM_FontTextEdit*>(focus)) text->ClearPressed();
}

// ---- browser, about view, availability ----

void ZChannel_StripEditor::OpenMorphDataBrowser() {
    ZControl* dialog = FindControl(kTagBrowser);
    ZControl* button = FindControl(kTagMorphDataButton);
    // A browser that is already visible makes a second call do nothing, so the mouse states are
    // not switched twice.
    if (!dialog || dialog->IsVisible() || !button) return;
    SetControlsMouseEnabled(false);
    button->SetMouseEnabled(false);
    button->SetBoolValue(true);
    dialog->Show();
}

void ZChannel_StripEditor::CloseMorphDataBrowser() {
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(FindControl(kTagBrowser));
    ZControl* button = FindControl(kTagMorphDataButton);
    if (!dialog || !dialog->IsVisible() || !button) return;
    SetControlsMouseEnabled(true);
    button->SetMouseEnabled(true);
    button->SetBoolValue(false);
    dialog->Hide();
    // Closing without a choice stops here, with the mouse and the button already restored and the
    // loaded morph data unchanged.
    if (!mManager || !dialog->IsChosen()) return;
    KLMD_Data* entry = mManager->GetCurrent();
    // A folder carries no morph data to load.
    if (!entry || entry->IsFolder()) return;
    ZChannel_StripEffect* effect = StripEffect();
    ZParameterStorageBase* storage = GetParameterStorage();
    if (!effect || !storage) return;
    effect->LoadMorphData(entry->GetData(), entry->GetSize());
    effect->SetMorphDataName(entry->GetName());
    // The data is loaded first, then the morph is applied at the stored Morph position, so Morph
    // itself keeps its value.
    effect->ApplyMorph(kMorph, storage->GetNormalizedValue(kMorph));
    // The parameters have just been set from the new data, so the knob starts out as unmodified.
    SetMorphModified(false);
    button->SetDirty(true);
    UpdateHostParameter(-1);
}

void ZChannel_StripEditor::RefreshMorphDataBrowser(bool inFlag) {
    if (!mManager) return;
    // The manager is told even when the browser is closed; only a visible dialog is brought up to
    // date here.
    mManager->Notify(&inFlag);
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(FindControl(kTagBrowser));
    if (dialog && dialog->IsVisible()) {
        dialog->SyncWithManager();
        dialog->SetDirty(true);
    }
}

void ZChannel_StripEditor::ShowAbout(bool inShow) {
    ZControl* picture = FindControl(kTagAboutPicture);
    ZControl* close = FindControl(kTagAboutClose);
    // Both panes are needed: showing the picture without its close control would leave no way back
    // from here.
    if (!picture || !close) return;
    SetControlsMouseEnabled(!inShow);
    for (ZControl* control : {picture, close}) inShow ? control->Show() : control->Hide();
    SetDirty(true);
}

void ZChannel_StripEditor::SetInputAvailable(bool inAvailable) {
    if (mUnavailablePicture) inAvailable ? mUnavailablePicture->Hide() : mUnavailablePicture->Show();
    if (ZView* root = GetRootView()) {
        root->SetMouseEnabled(inAvailable);
        root->SetWheelEnabled(inAvailable);
        root->SetKeyEnabled(inAvailable);
    }
    SetDirty(true);
    // OnIdleHook compares against this field, so the picture and the root view are switched on a
    // change and not on every idle step.
    mInputAvailable = inAvailable;
}

void ZChannel_StripEditor::SyncMorphDataWithDevice() {
    auto* link = dynamic_cast<DeviceLink*>(mAvailability);
    if (!mBuilt || !link || !mManager) return;
    const std::string name = link->DeviceMorphName();
    // An empty name skips the lookup and gives null, just like a name the library does not hold;
    // the manager's selection is then cleared.
    KLMD_Data* entry = name.empty() ? nullptr : mManager->FindByName(name.c_str());
    if (entry != mManager->GetCurrent()) mManager->SetCurrent(entry);
    if (entry) {
        // Only the name is passed on. Unlike closing the browser with a choice, this loads no data
        // and applies no morph.
        if (ZChannel_StripEffect* effect = StripEffect()) effect->SetMorphDataName(entry->GetName());
        if (ZControl* button = FindControl(kTagMorphDataButton)) button->SetDirty(true);
    }
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(FindControl(kTagBrowser));
    if (dialog && dialog->IsVisible()) {
        dialog->SyncWithManager();
        dialog->SetDirty(true);
    }
    // The device's own answer is shown here, not the result of CheckMorphModified.
    SetMorphModified(link->IsChannelModified());
    SetDirty(true);
}

void ZChannel_StripEditor::OnIdleHook(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    if (!mLinked || !mAvailability || !mBuilt) return;
    const bool available = mAvailability->IsInputAvailable();
    if (available != mInputAvailable) SetInputAvailable(available);
}
