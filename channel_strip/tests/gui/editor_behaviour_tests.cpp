// The channel-strip editor at work: the bypasses cover and disable their sections, the Morph
// knob's modified look, the browser loading morph data, keys and mouse excluding each other,
// the EQ graph taking the highlight from an open guide, the order of the idle sync, the
// hardware-linked look and closing and opening again.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "chstrip_morph.h"
#include "controls/zpicture.h"
#include "controls/zvumeter.h"
#include "dsp/zliveobjects.h"
#include "klmd_manager.h"
#include "strip_editor_fixture.h"
#include "zdgm_animvumeter.h"
#include "zdgm_editdial.h"
#include "zdgm_eqgraph.h"
#include "zdgm_filedialog.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_guidedial.h"
#include "zdgm_kneeswitch.h"
#include "zdgm_messages.h"

namespace chguitest {
namespace {

using namespace chstrip::gui;
using chstrip::kBasicMorphTable;

constexpr ZPoint kCompBypass{30, 283};
constexpr ZPoint kEqBypass{530, 283};
constexpr ZPoint kAttackKnob{89, 71};
constexpr ZPoint kKneeSwitch{40, 142};
constexpr ZPoint kMorphKnob{280, 250};
constexpr ZPoint kMorphDataButton{400, 16};

// A 512-byte morph-data block: "KLMD", seven header fields, rows 0 to 8 big-endian with 6
// pad bytes.
std::vector<uint8_t> Block(const std::array<chstrip::MorphRow, chstrip::kMorphPositions>& rows) {
    std::vector<uint8_t> b(512, 0);
    const char magic[] = "KLMD";
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(magic[i]);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < size_t(chstrip::kMorphColumns); ++c) {
            const size_t at = 32 + 40 * r + 2 * c;
            b[at] = uint8_t(uint16_t(rows[r][c]) >> 8);
            b[at + 1] = uint8_t(rows[r][c]);
        }
    return b;
}

class StripBehaviourTest : public StripEditorTest {
protected:
    bool Key(int32_t code, uint32_t t) {
        eventImp.SetTime(t);
        return editor->OnKeyDown(&event, 0, 0, code, t);
    }
    bool KeyUp(int32_t code, uint32_t t) {
        eventImp.SetTime(t);
        return editor->OnKeyCommand(&event, 0, 0, code, t);
    }
    void Click(ZPoint p, uint32_t t) {
        Press(p, t);
        Release(p, t + 10);
    }
    void Idle(uint32_t t, ZPoint p = {0, 0}) {
        eventImp.SetTime(t);
        editor->OnIdle(&event, p, 0, 0, t);
    }
    // The host moves Morph: the effect morphs the 17 parameters in the storage; the editor
    // learns of it on its next idle step.
    void HostMorph(float step, uint32_t t) {
        const float value = Normalized(chstrip::kMorph, step);
        storage->SetNormalizedValue(chstrip::kMorph, value);
        effect->OnSetParameter(chstrip::kMorph, value);
        Idle(t);
    }
    ZDGM_MorphDial* MorphDial() { return dynamic_cast<ZDGM_MorphDial*>(Pane(chstrip::kMorph)); }
    int32_t Step(int32_t id) { return int32_t(storage->GetPlainValue(id)); }
    std::vector<int32_t> EditsOf(int32_t index) const {
        std::vector<int32_t> found;
        for (const auto& e : wrapper.edits)
            if (e.index == index) found.push_back(e.index);
        return found;
    }
};

// ---- bypasses ----

TEST_F(StripBehaviourTest, CompressorBypassCoversAndDisablesTheCompressorButDrive) {
    OpenEditor(false);
    SetStep(chstrip::kCompressorBypass, 1);
    EXPECT_TRUE(Pane(kTagCompressorCover)->IsVisible());
    for (int32_t i = 0; i < editor->CompKnobs().Count(); ++i) {
        ZControl* knob = editor->CompKnobs().GetAtChecked(i);
        const bool drive = knob->GetTag() == chstrip::kDrive;
        EXPECT_EQ(knob->IsEnabled(), drive) << knob->GetTag();
        EXPECT_EQ(knob->IsMouseEnabled(), drive) << knob->GetTag();
    }
    for (auto* list : {&editor->CompValueTexts(), &editor->CompGuideTexts()})
        for (int32_t i = 0; i < list->Count(); ++i)
            EXPECT_FALSE(list->GetAtChecked(i)->IsEnabled()) << list->GetAtChecked(i)->GetTag();
    EXPECT_FALSE(editor->CompValueTexts().FindByTag(chstrip::kDrive, 0)->IsEnabled());
    for (ZControl* c : {Pane(chstrip::kKnee), Meter(0), Pane(kTagCompressorGraph)})
        EXPECT_FALSE(c->IsEnabled()) << c->GetTag();
    // The EQ and Total Gain stay active.
    EXPECT_FALSE(Pane(kTagEqCover)->IsVisible());
    EXPECT_FALSE(Pane(kTagTotalGainCover)->IsVisible());
    EXPECT_TRUE(editor->EqKnobs().FindByTag(chstrip::kTotalGain, 0)->IsEnabled());

    SetStep(chstrip::kCompressorBypass, 0);
    EXPECT_FALSE(Pane(kTagCompressorCover)->IsVisible());
    for (ZControl* c : {editor->CompKnobs().FindByTag(chstrip::kAttack, 0), Pane(chstrip::kKnee), Meter(0),
                        editor->CompValueTexts().FindByTag(chstrip::kDrive, 0)}) {
        EXPECT_TRUE(c->IsEnabled()) << c->GetTag();
    }
    EXPECT_TRUE(editor->CompKnobs().FindByTag(chstrip::kAttack, 0)->IsMouseEnabled());
}

TEST_F(StripBehaviourTest, TotalGainIsCoveredOnlyWhileBothSectionsAreBypassed) {
    OpenEditor(true);
    auto totalGainActive = [&] {
        const bool cover = Pane(kTagTotalGainCover)->IsVisible();
        const bool knob = editor->EqKnobs().FindByTag(chstrip::kTotalGain, 0)->IsEnabled();
        const bool meters = Meter(1)->IsEnabled() && Meter(2)->IsEnabled();
        EXPECT_EQ(knob, !cover);
        EXPECT_EQ(meters, !cover);
        return !cover;
    };
    const struct {
        float comp, eq;
        bool active;
    } cases[] = {{1, 0, true}, {0, 1, true}, {1, 1, false}, {0, 1, true}, {1, 1, false}, {1, 0, true}};
    for (const auto& c : cases) {
        SetStep(chstrip::kCompressorBypass, c.comp);
        SetStep(chstrip::kEqualizerBypass, c.eq);
        EXPECT_EQ(totalGainActive(), c.active) << c.comp << " " << c.eq;
        EXPECT_EQ(Pane(kTagEqCover)->IsVisible(), c.eq == 1);
        EXPECT_EQ(editor->EqKnobs().FindByTag(chstrip::kMidF, 0)->IsEnabled(), c.eq == 0);
    }
}

// ---- morph ----

TEST_F(StripBehaviourTest, TurningMorphKeepsTheLookAndTurningAMorphedKnobShowsIt) {
    OpenEditor(false);
    Idle(100);
    // Morph 8 of the built-in table: q = 8/15; Attack 184 + (165 - 184) x 0.5333 = 173.87 -> 173.
    HostMorph(8, 200);
    EXPECT_EQ(Step(chstrip::kAttack), 173);
    EXPECT_FLOAT_EQ(editor->CompKnobs().FindByTag(chstrip::kAttack, 0)->GetValue(),
                    Normalized(chstrip::kAttack, 173));
    EXPECT_FALSE(MorphDial()->IsMorphModified());
    EXPECT_EQ(effect->GetMorphFlag(), 0);

    SetStep(chstrip::kAttack, 174);
    EXPECT_TRUE(editor->CheckMorphModified());
    EXPECT_TRUE(MorphDial()->IsMorphModified());
    SetStep(chstrip::kAttack, 173);
    EXPECT_FALSE(MorphDial()->IsMorphModified());

    // Morph 120: row 8 exactly (Attack 95, Low F 11).
    HostMorph(120, 300);
    EXPECT_EQ(Step(chstrip::kAttack), 95);
    EXPECT_EQ(Step(chstrip::kLowF), 11);
    for (int32_t j = 0; j < chstrip::kMorphColumns; ++j) {
        const int32_t id = chstrip::MorphColumnParameter(j);
        EXPECT_EQ(Step(id), kBasicMorphTable[8][size_t(j)]) << id;
        // Parameters 5 and 6 have no knob.
        ZControl* knob = editor->CompKnobs().FindByTag(id, 0);
        if (!knob) knob = editor->EqKnobs().FindByTag(id, 0);
        if (!knob) knob = editor->GetControlList().FindByTag(id, 0);  // the knee switch
        ASSERT_EQ(knob != nullptr, id != chstrip::kThresholdOffset && id != chstrip::kMakeupAmount) << id;
        if (knob) {
            EXPECT_FLOAT_EQ(knob->GetValue(), Normalized(id, kBasicMorphTable[8][size_t(j)])) << id;
        }
    }
    EXPECT_FALSE(editor->CheckMorphModified());
    SetStep(chstrip::kLowF, 12);
    EXPECT_TRUE(MorphDial()->IsMorphModified());
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

// Every Morph position of the built-in table: the check expects exactly what the morph
// set, so the knob never shows the modified look after a plain morph (Morph 114 blends
// Side Chain G 254 -> 274 by a fraction just under 0.6, at the edge of a whole step).
TEST_F(StripBehaviourTest, EveryMorphPositionLeavesTheLookPlain) {
    OpenEditor(false);
    Idle(100);
    for (int32_t step = 0; step <= 120; ++step) {
        HostMorph(float(step), 200 + 30 * uint32_t(step));
        EXPECT_FALSE(editor->CheckMorphModified()) << step;
        EXPECT_FALSE(MorphDial()->IsMorphModified()) << step;
    }
}

TEST_F(StripBehaviourTest, MorphCheckUsesTheCompleteRowsAroundThePosition) {
    OpenEditor(false);
    // Only rows 2 and 6 complete: Morph 50 (r = 3, fraction 1/3) blends them; Morph 15
    // (r = 1) has no lower row and takes row 2 alone.
    chstrip::MorphRows rows;
    for (auto& row : rows) row.fill(chstrip::kMorphEmpty);
    rows[2] = kBasicMorphTable[2];
    rows[6] = kBasicMorphTable[6];
    effect->SetMorphTable(rows);
    auto setAll = [&](auto value) {
        for (int32_t j = 0; j < chstrip::kMorphColumns; ++j) {
            storage->SetPlainValue(chstrip::MorphColumnParameter(j), float(value(j)));
        }
    };
    storage->SetPlainValue(chstrip::kMorph, 50);
    setAll([&](int32_t j) {
        const float low = rows[2][size_t(j)], high = rows[6][size_t(j)];
        return int32_t((high - low) * (50.0f / 15.0f - 3.0f) + low);
    });
    EXPECT_FALSE(editor->CheckMorphModified());
    storage->SetPlainValue(chstrip::kMorph, 15);
    EXPECT_TRUE(editor->CheckMorphModified());
    setAll([&](int32_t j) { return rows[2][size_t(j)]; });
    EXPECT_FALSE(editor->CheckMorphModified());

    // No complete row at all: never modified.
    for (auto& row : rows) row.fill(chstrip::kMorphEmpty);
    effect->SetMorphTable(rows);
    EXPECT_FALSE(editor->CheckMorphModified());
}

TEST_F(StripBehaviourTest, HostMorphIsPushedBeforeTheOtherParameters) {
    struct OrderEditor : ZChannel_StripEditor {
        using ZChannel_StripEditor::ZChannel_StripEditor;
        void SetParameterValue(int32_t index, float value) override {
            order.push_back(index);
            ZChannel_StripEditor::SetParameterValue(index, value);
        }
        std::vector<int32_t> order;
    };
    auto* ordered = new OrderEditor(&wrapper);
    editor.reset(ordered);
    editor->Open({0, 0});
    // The opening showed every value: the first idle step has nothing to pass on.
    ordered->order.clear();
    Idle(100);
    EXPECT_TRUE(ordered->order.empty());
    storage->SetPlainValue(chstrip::kHighG, 3);
    storage->SetPlainValue(chstrip::kMorph, 60);
    Idle(200);
    EXPECT_EQ(ordered->order, (std::vector<int32_t>{chstrip::kMorph, chstrip::kHighG}));
    ordered->order.clear();
    Idle(300);
    EXPECT_TRUE(ordered->order.empty());
}

// A value shown that the storage does not hold (an edit the host did not take) is put
// back from the storage on the next idle step.
TEST_F(StripBehaviourTest, IdleSyncPutsBackAValueTheStorageDoesNotHold) {
    OpenEditor(false);
    Idle(100);
    const float held = storage->GetNormalizedValue(chstrip::kRelease);
    editor->SetParameterValue(chstrip::kRelease, 0.25f);
    ASSERT_FLOAT_EQ(editor->CompKnobs().FindByTag(chstrip::kRelease, 0)->GetValue(), 0.25f);
    Idle(200);
    EXPECT_FLOAT_EQ(editor->CompKnobs().FindByTag(chstrip::kRelease, 0)->GetValue(), held);
}

// ---- browser ----

TEST_F(StripBehaviourTest, BrowserTakesTheMouseAndLoadsTheChosenSet) {
    std::array<chstrip::MorphRow, chstrip::kMorphPositions> blockRows;
    for (size_t r = 0; r < blockRows.size(); ++r) blockRows[r] = kBasicMorphTable[8 - r];
    {
        const std::vector<uint8_t> bytes = Block(blockRows);
        std::ofstream out(folder.path / "reversed.kld", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    storage->GetMorphDataManager()->Load();
    OpenEditor(false);
    ZControl* button = Pane(kTagMorphDataButton);
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(Pane(kTagBrowser));
    ASSERT_NE(dialog, nullptr);

    Click(kMorphDataButton, 100);
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_TRUE(button->GetBoolValue());
    EXPECT_FALSE(button->IsMouseEnabled());
    for (ZControl* c : {Pane(chstrip::kMorph), Pane(kTagAboutOpen), Pane(chstrip::kCompressorBypass),
                        Pane(chstrip::kEqualizerBypass), Pane(chstrip::kKnee), static_cast<ZControl*>(editor->GetEqGraph()),
                        editor->CompKnobs().FindByTag(chstrip::kDrive, 0), editor->EqValueTexts().FindByTag(17, 0)})
        EXPECT_FALSE(c->IsMouseEnabled()) << c->GetTag();

    // Cancel loads nothing, even with a data set as the library's current entry, and gives
    // the mouse back.
    KLMD_Data* entry = storage->GetMorphDataManager()->FindByName("reversed");
    ASSERT_NE(entry, nullptr);
    storage->GetMorphDataManager()->SetCurrent(entry);
    const int32_t attack = Step(chstrip::kAttack);
    dialog->Cancel();
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(button->GetBoolValue());
    EXPECT_TRUE(button->IsMouseEnabled());
    EXPECT_TRUE(Pane(chstrip::kMorph)->IsMouseEnabled());
    EXPECT_EQ(Step(chstrip::kAttack), attack);
    EXPECT_STREQ(effect->GetMorphDataName(), "01 Basic");
    EXPECT_TRUE(wrapper.reports.empty());

    // Choosing the set: its row 0 (the built-in row 8) at Morph 0, reported to the host.
    SetStep(chstrip::kAttack, 100);
    EXPECT_TRUE(MorphDial()->IsMorphModified());
    Click(kMorphDataButton, 200);
    dialog->Choose(entry);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_STREQ(effect->GetMorphDataName(), "reversed");
    EXPECT_EQ(Step(chstrip::kAttack), 95);
    EXPECT_EQ(Step(chstrip::kLowF), 11);
    EXPECT_EQ(wrapper.reports, std::vector<int32_t>{-1});
    EXPECT_FALSE(MorphDial()->IsMorphModified());

    // The effect's state-load message redraws the button and goes no further.
    button->SetDirty(false);
    EXPECT_TRUE(editor->HandleMessage(kChStripAfterLoad, nullptr));
    EXPECT_TRUE(button->IsDirty());
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

TEST_F(StripBehaviourTest, KeysForTheMorphDataButtonReachTheOpenDialog) {
    OpenEditor(false);
    ZControl* dialog = Pane(kTagBrowser);
    Click(kMorphDataButton, 100);
    ASSERT_TRUE(dialog->IsVisible());
    ASSERT_EQ(editor->GetFocusPane(), Pane(kTagMorphDataButton));
    // Escape in the dialog cancels it.
    EXPECT_TRUE(Key(kZKeyEscape, 200));
    KeyUp(kZKeyEscape, 210);
    EXPECT_FALSE(dialog->IsVisible());
    // Closed: the focus goes back to the button.
    Key(kZKeyUp, 300);
    KeyUp(kZKeyUp, 310);
    EXPECT_EQ(editor->GetFocusPane(), Pane(kTagMorphDataButton));
}

// ---- about view ----

TEST_F(StripBehaviourTest, AboutViewOpensFromTheTitleAndAnyClickClosesIt) {
    OpenEditor(false);
    Click({100, 20}, 100);
    EXPECT_TRUE(Pane(kTagAboutPicture)->IsVisible());
    EXPECT_TRUE(Pane(kTagAboutClose)->IsVisible());
    EXPECT_FALSE(Pane(chstrip::kMorph)->IsMouseEnabled());
    Click(kCompBypass, 200);
    EXPECT_FALSE(Pane(kTagAboutPicture)->IsVisible());
    EXPECT_TRUE(EditsOf(chstrip::kCompressorBypass).empty());
    Click(kCompBypass, 300);
    EXPECT_EQ(EditsOf(chstrip::kCompressorBypass).size(), 1u);
}

// Closing the about view gives the mouse back only to what the bypasses leave active:
// Drive always, Total Gain while either section is active.
TEST_F(StripBehaviourTest, ClosingTheAboutViewGivesTheMouseBackToTheActiveSections) {
    OpenEditor(false);
    const struct {
        float comp, eq;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : cases) {
        SetStep(chstrip::kCompressorBypass, c.comp);
        SetStep(chstrip::kEqualizerBypass, c.eq);
        editor->ShowAbout(true);
        EXPECT_FALSE(editor->CompKnobs().FindByTag(chstrip::kDrive, 0)->IsMouseEnabled());
        editor->ShowAbout(false);
        const bool comp = c.comp == 0, eq = c.eq == 0;
        EXPECT_TRUE(editor->CompKnobs().FindByTag(chstrip::kDrive, 0)->IsMouseEnabled());
        EXPECT_EQ(editor->CompKnobs().FindByTag(chstrip::kAttack, 0)->IsMouseEnabled(), comp);
        EXPECT_EQ(Pane(chstrip::kKnee)->IsMouseEnabled(), comp);
        EXPECT_EQ(editor->EqKnobs().FindByTag(chstrip::kMidF, 0)->IsMouseEnabled(), eq);
        EXPECT_EQ(editor->GetEqGraph()->IsMouseEnabled(), eq);
        EXPECT_EQ(editor->EqKnobs().FindByTag(chstrip::kTotalGain, 0)->IsMouseEnabled(), comp || eq);
        EXPECT_EQ(editor->EqValueTexts().FindByTag(chstrip::kTotalGain, 0)->IsMouseEnabled(), comp || eq);
        EXPECT_TRUE(Pane(chstrip::kCompressorBypass)->IsMouseEnabled());
        EXPECT_TRUE(Pane(chstrip::kEqualizerBypass)->IsMouseEnabled());
    }
}

// ---- highlight ----

// Morph lights every compressor and EQ knob and text but Drive, the knee switch, every LED,
// all EQ curves and the overlay; off puts all of it out.
TEST_F(StripBehaviourTest, MorphHighlightLightsEverythingButDrive) {
    OpenEditor(false);
    auto* drive = dynamic_cast<ZDGM_EditDialImp*>(editor->CompKnobs().FindByTag(chstrip::kDrive, 0));
    auto* knee = dynamic_cast<ZDGM_KneeSwitch*>(Pane(chstrip::kKnee));
    auto lit = [&](ZControl* c) {
        if (auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(c)) return knob->GetAnimInfo().offset.x != 0;
        auto* text = dynamic_cast<ZDGM_FontTextEdit*>(c);
        return text && text->GetFontStyle().offset.x != 0;
    };
    for (bool on : {true, false}) {
        editor->HighlightParameter(chstrip::kMorph, on);
        for (auto* list : {&editor->CompKnobs(), &editor->EqKnobs(), &editor->CompValueTexts(), &editor->EqValueTexts()})
            for (int32_t i = 0; i < list->Count(); ++i) {
                ZControl* c = list->GetAtChecked(i);
                if (c == drive) continue;
                EXPECT_EQ(lit(c), on && c->GetTag() != chstrip::kDrive) << c->GetTag();
            }
        EXPECT_FALSE(drive->IsHighlighted());
        EXPECT_EQ(knee->IsLit(), on);
        for (int32_t led : {kTagLowLed, kTagMidLed, kTagHighLed}) EXPECT_EQ(Pane(led)->GetBoolValue(), on) << led;
        EXPECT_EQ(editor->GetEqGraph()->GetSelectedBand(), on ? 0 : -1);
        EXPECT_EQ(Pane(kTagMorphOverlay)->IsVisible(), on);
    }
    // Bypassing the EQ puts out the lit LEDs and the band; while it is bypassed, no LED and
    // no band light.
    editor->HighlightParameter(chstrip::kMorph, true);
    SetStep(chstrip::kEqualizerBypass, 1);
    for (int32_t led : {kTagLowLed, kTagMidLed, kTagHighLed}) EXPECT_FALSE(Pane(led)->GetBoolValue()) << led;
    EXPECT_EQ(editor->GetEqGraph()->GetSelectedBand(), -1);
    editor->HighlightParameter(chstrip::kMorph, true);
    EXPECT_FALSE(Pane(kTagMidLed)->GetBoolValue());
    EXPECT_EQ(editor->GetEqGraph()->GetSelectedBand(), -1);
}

// A press on a value text lights its parameter until the release; a press on the Drive
// text starts the drive knob's own highlight, which outlasts the release.
TEST_F(StripBehaviourTest, ValueTextPressesLightTheirParameter) {
    OpenEditor(false);
    Press({330, 182}, 100);  // the Low F text
    EXPECT_TRUE(Pane(kTagLowLed)->GetBoolValue());
    EXPECT_EQ(editor->GetEqGraph()->GetSelectedBand(), 1);
    Drag({330, 176}, 105);  // a drag keeps it lit
    EXPECT_TRUE(Pane(kTagLowLed)->GetBoolValue());
    EXPECT_EQ(editor->GetEqGraph()->GetSelectedBand(), 1);
    Release({330, 176}, 110);
    EXPECT_FALSE(Pane(kTagLowLed)->GetBoolValue());
    EXPECT_EQ(editor->GetEqGraph()->GetSelectedBand(), -1);

    auto* drive = dynamic_cast<ZDGM_EditDialImp*>(editor->CompKnobs().FindByTag(chstrip::kDrive, 0));
    drive->AddListener(&recorder);
    Press({205, 226}, 200);  // the Drive text
    EXPECT_TRUE(drive->IsHighlighted());
    EXPECT_EQ(recorder.Codes(), std::vector<int32_t>{kMessageHighlightOn});
    Release({205, 226}, 210);
    EXPECT_TRUE(drive->IsHighlighted());
}

// ---- input ----

TEST_F(StripBehaviourTest, AHeldKeyBlocksClicksAndADragBlocksKeys) {
    OpenEditor(false);
    Click(kKneeSwitch, 100);
    ASSERT_EQ(editor->GetFocusPane(), Pane(chstrip::kKnee));
    EXPECT_TRUE(Key(kZKeyUp, 200));
    EXPECT_TRUE(editor->IsKeyLatched());
    EXPECT_FALSE(Press(kCompBypass, 210));
    Release(kCompBypass, 220);
    EXPECT_TRUE(EditsOf(chstrip::kCompressorBypass).empty());
    KeyUp(kZKeyUp, 230);
    Click(kCompBypass, 240);
    EXPECT_EQ(EditsOf(chstrip::kCompressorBypass).size(), 1u);

    EXPECT_TRUE(Press(kMorphKnob, 300));
    EXPECT_TRUE(Drag({kMorphKnob.x, kMorphKnob.y - 20}, 310));
    EXPECT_TRUE(editor->IsMouseLatched());
    const size_t morphEdits = EditsOf(chstrip::kMorph).size();
    EXPECT_FALSE(Key(kZKeyUp, 320));
    EXPECT_FALSE(editor->IsKeyLatched());
    Release({kMorphKnob.x, kMorphKnob.y - 20}, 330);
    EXPECT_FALSE(editor->IsMouseLatched());
    EXPECT_EQ(EditsOf(chstrip::kMorph).size(), morphEdits);
    EXPECT_TRUE(Key(kZKeyUp, 340));
    EXPECT_GT(EditsOf(chstrip::kMorph).size(), morphEdits);
    KeyUp(kZKeyUp, 350);

    // A move without the left button ends the gesture, and the latch with it.
    EXPECT_TRUE(Press(kMorphKnob, 400));
    EXPECT_TRUE(editor->IsMouseLatched());
    eventImp.SetButtons(0);
    editor->OnMouseMove(&event, {kMorphKnob.x, kMorphKnob.y - 5}, 0, 0, 410);
    EXPECT_FALSE(editor->IsMouseLatched());
    EXPECT_TRUE(Key(kZKeyUp, 420));

    // Focus changes of the window clear both latches.
    editor->OnFocusOut();
    EXPECT_FALSE(editor->IsKeyLatched());
}

// The window losing the focus ends what the focus pane was doing: the Morph knob's
// highlight (and the overlay), the EQ graph's keyboard adjustment.
TEST_F(StripBehaviourTest, FocusLossEndsTheFocusPanesHighlight) {
    OpenEditor(false);
    Wheel(kMorphKnob, 1, 100);
    ASSERT_EQ(editor->GetFocusPane(), Pane(chstrip::kMorph));
    EXPECT_TRUE(MorphDial()->IsHighlighted());
    EXPECT_TRUE(Pane(kTagMorphOverlay)->IsVisible());
    editor->OnFocusOut();
    EXPECT_FALSE(MorphDial()->IsHighlighted());
    EXPECT_FALSE(Pane(kTagMorphOverlay)->IsVisible());

    ZDGM_EqGraph* graph = editor->GetEqGraph();
    const ZRect mid = graph->GetHandleRect(2);
    Wheel({mid.left + 5, mid.top + 5}, 1, 200);
    ASSERT_EQ(editor->GetFocusPane(), graph);
    EXPECT_TRUE(Key(kZKeyUp, 300));  // held while the window loses the focus
    ASSERT_TRUE(graph->IsKeyboardAdjusting());
    editor->OnFocusOut();
    EXPECT_FALSE(graph->IsKeyboardAdjusting());
    EXPECT_FALSE(editor->IsKeyLatched());
    EXPECT_EQ(graph->GetSelectedBand(), -1);
}

// Leaving the Morph knob for another knob: Morph's highlight-off clears everything, then
// the newly touched knob is lit again.
TEST_F(StripBehaviourTest, LeavingMorphForAKnobKeepsTheKnobLit) {
    OpenEditor(false);
    Wheel(kMorphKnob, 1, 100);
    ASSERT_TRUE(MorphDial()->IsHighlighted());
    auto* attack = dynamic_cast<ZDGM_GuideLowerDial*>(editor->CompKnobs().FindByTag(chstrip::kAttack, 0));
    auto* release = dynamic_cast<ZDGM_GuideLowerDial*>(editor->CompKnobs().FindByTag(chstrip::kRelease, 0));
    ASSERT_EQ(release->GetAnimInfo().offset.x, 13);  // lit by Morph
    Wheel(kAttackKnob, 1, 200);
    EXPECT_FALSE(MorphDial()->IsHighlighted());
    EXPECT_FALSE(Pane(kTagMorphOverlay)->IsVisible());
    EXPECT_EQ(attack->GetAnimInfo().offset.x, 13);
    EXPECT_EQ(release->GetAnimInfo().offset.x, 0);
}

// The EQ response depends on the sample rate: a new rate redraws the graph.
TEST_F(StripBehaviourTest, NewSampleRateRedrawsTheEqGraph) {
    OpenEditor(false);
    wmqtest::Screen screen(560, 315);
    editor->DrawAll(&screen.canvas, 100);
    ASSERT_FALSE(editor->GetEqGraph()->IsDirty());
    editor->OnSampleRate(96000.0);
    EXPECT_TRUE(editor->GetEqGraph()->IsDirty());
}

TEST_F(StripBehaviourTest, ClickingTheEqGraphClosesAnOpenGuideAndHighlightsTheBand) {
    OpenEditor(false);
    auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(editor->CompGuideDials().FindByTag(chstrip::kAttack, 0));
    ASSERT_NE(guide, nullptr);
    guide->AddListener(&recorder);
    ZControl* attackKnob = editor->CompKnobs().FindByTag(chstrip::kAttack, 0);
    auto* knobDial = dynamic_cast<ZDGM_GuideLowerDial*>(attackKnob);
    Wheel(kAttackKnob, 1, 100);
    ASSERT_FALSE(guide->IsClosed());
    EXPECT_EQ(recorder.Codes(), std::vector<int32_t>{kMessageHighlightOn});
    EXPECT_EQ(knobDial->GetAnimInfo().offset.x, 13);  // the highlighted column

    ZDGM_EqGraph* graph = editor->GetEqGraph();
    const ZRect low = graph->GetHandleRect(1);
    Press({low.left + 5, low.top + 5}, 200);
    EXPECT_EQ(guide->GetState(), ZDGM_GuideUpperDial::kClosing);
    EXPECT_EQ(knobDial->GetAnimInfo().offset.x, 0);
    EXPECT_EQ(graph->GetSelectedBand(), 1);
    EXPECT_TRUE(Pane(kTagLowLed)->GetBoolValue());
    EXPECT_FALSE(Pane(kTagMidLed)->GetBoolValue());
    auto* lowGain = dynamic_cast<ZDGM_GuideLowerDial*>(editor->EqKnobs().FindByTag(chstrip::kLowG, 0));
    EXPECT_EQ(lowGain->GetAnimInfo().offset.x, 13);

    // The release ends the graph's highlight; the guide never reports one.
    Release({low.left + 5, low.top + 5}, 210);
    for (uint32_t t = 300; t < 5000; t += 30) Idle(t, {400, 300});
    EXPECT_TRUE(guide->IsClosed());
    EXPECT_EQ(recorder.Codes(), std::vector<int32_t>{kMessageHighlightOn});
    EXPECT_EQ(graph->GetSelectedBand(), -1);
    EXPECT_FALSE(Pane(kTagLowLed)->GetBoolValue());
}

// ---- hardware-linked look ----

struct FakeAvailability : InputAvailability {
    bool IsInputAvailable() override { return available; }
    bool available = true;
};

TEST_F(StripBehaviourTest, LinkedLookFollowsTheAvailabilitySource) {
    FakeAvailability source;
    storage->SetStereo(true);
    editor = std::make_unique<ZChannel_StripEditor>(&wrapper, true, &source);
    editor->Open({0, 0});
    for (int32_t channel : {0, 1, 2}) EXPECT_NE(dynamic_cast<ZDGM_AnimVuMeter*>(Meter(channel)), nullptr);
    Idle(100);
    EXPECT_TRUE(editor->IsInputAvailable());
    EXPECT_FALSE(editor->GetUnavailablePicture()->IsVisible());
    Click(kKneeSwitch, 150);  // the knee switch has the keys
    ASSERT_EQ(editor->GetFocusPane(), Pane(chstrip::kKnee));
    wrapper.edits.clear();

    source.available = false;
    Idle(200);
    EXPECT_FALSE(editor->IsInputAvailable());
    EXPECT_TRUE(editor->GetUnavailablePicture()->IsVisible());
    Click(kCompBypass, 300);
    Wheel(kAttackKnob, 1, 400);
    Click(kKneeSwitch, 500);
    Key(kZKeyUp, 600);
    EXPECT_TRUE(wrapper.edits.empty());
    // The cover look is the "klcs_bak_ave.png" picture drawn over the whole panel.
    EXPECT_EQ(editor->GetUnavailablePicture()->GetBackInfo().bitmap, editor->GetBitmap("klcs_bak_ave.png"));
    EXPECT_EQ(editor->GetUnavailablePicture()->GetRect(), (ZRect{0, 0, 560, 315}));
    wmqtest::Screen covered(560, 315);
    editor->DrawAll(&covered.canvas, 700);
    editor->GetUnavailablePicture()->Hide();
    wmqtest::Screen plain(560, 315);
    editor->DrawAll(&plain.canvas, 700);
    editor->GetUnavailablePicture()->Show();
    EXPECT_NE(covered.imp.GetPixels().rgba, plain.imp.GetPixels().rgba);

    source.available = true;
    Idle(800);
    EXPECT_FALSE(editor->GetUnavailablePicture()->IsVisible());
    Click(kCompBypass, 900);
    EXPECT_EQ(EditsOf(chstrip::kCompressorBypass).size(), 1u);
}

// A device that is unavailable from the start covers the panel at the first idle step.
TEST_F(StripBehaviourTest, LinkedEditorOpenedWhileUnavailableIsCoveredAtOnce) {
    FakeAvailability source;
    source.available = false;
    editor = std::make_unique<ZChannel_StripEditor>(&wrapper, true, &source);
    editor->Open({0, 0});
    Idle(100);
    EXPECT_TRUE(editor->GetUnavailablePicture()->IsVisible());
    Click(kCompBypass, 200);
    EXPECT_TRUE(wrapper.edits.empty());
}

TEST_F(StripBehaviourTest, StandaloneEditorHasPlainMetersAndNeverCovers) {
    OpenEditor(true);
    for (int32_t channel : {0, 1, 2}) {
        EXPECT_NE(Meter(channel), nullptr);
        EXPECT_EQ(dynamic_cast<ZDGM_AnimVuMeter*>(Meter(channel)), nullptr);
    }
    Idle(100);
    EXPECT_FALSE(editor->GetUnavailablePicture()->IsVisible());
    Click(kCompBypass, 200);
    EXPECT_EQ(EditsOf(chstrip::kCompressorBypass).size(), 1u);
}

// ---- closing ----

TEST_F(StripBehaviourTest, CloseAndOpenFiveTimesKeepsOnlyTheNewPanes) {
    int32_t before[kZLiveKindCount];
    for (int32_t k = 0; k < kZLiveKindCount; ++k) before[k] = ZLiveObjects::Count(ZLiveKind(k));
    OpenEditor(true);
    for (int round = 0; round < 5; ++round) {
        editor->Close();
        editor->Open({0, 0});
        const std::array<std::pair<ZChannel_StripEditor::PaneList*, int32_t>, 8> lists = {{
            {&editor->CompKnobs(), 7}, {&editor->CompGuideDials(), 6}, {&editor->CompValueTexts(), 7},
            {&editor->CompGuideTexts(), 6}, {&editor->EqKnobs(), 8}, {&editor->EqGuideDials(), 8},
            {&editor->EqValueTexts(), 8}, {&editor->EqGuideTexts(), 8},
        }};
        for (const auto& [list, count] : lists) {
            EXPECT_EQ(list->Count(), count) << round;
            for (int32_t i = 0; i < list->Count(); ++i)
                EXPECT_TRUE(editor->GetPaneList().Contains(list->GetAtChecked(i))) << round;
        }
        EXPECT_FALSE(editor->IsMouseLatched());
        Click(kCompBypass, 100 + 1000 * uint32_t(round));
    }
    EXPECT_EQ(EditsOf(chstrip::kCompressorBypass).size(), 5u);
    editor->Close();
    editor.reset();
    for (int32_t k = 0; k < kZLiveKindCount; ++k) EXPECT_EQ(ZLiveObjects::Count(ZLiveKind(k)), before[k]) << k;
}

}  // namespace
}  // namespace chguitest
