/*
 * Builds the channel strip's panel and adapts it to the mono or stereo layout. BuildGui clears old
 * state, reads the layout, syncs the curve core, then creates the controls section by section.
 * Tables of tags and positions drive the knobs and value texts; a shared tag joins a knob, its
 * hidden guide dial and its two texts. Knobs must therefore exist before guides, and guides before
 * texts. SetStereo later swaps the background and rearranges the EQ meters without a rebuild.
 * ClearLists drops the references to the controls.
 */
#include "zchannel_stripeditor.h"

#include <cstdio>
#include <iterator>

#include "controls/zpicture.h"
#include "controls/zvumeter.h"
#include "dgm_aboutpicture.h"
#include "gui/zhoverview.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"
#include "xh/chstrip_ids.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"
#include "zdgm_animvumeter.h"
#include "zdgm_buttons.h"
#include "zdgm_compgraph.h"
#include "zdgm_editdial.h"
#include "zdgm_eqgraph.h"
#include "zdgm_filedialog.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_guidedial.h"
#include "zdgm_kneeswitch.h"
#include "zferv_textanalyzer.h"

namespace {

constexpr const char* kEditorSource = "channel_strip/source/gui/zchannel_stripeditor.cpp";
using namespace chstrip::gui;

// Small knobs and their guide dials.
constexpr int32_t kKnobSize = 13;
constexpr int32_t kGuideSize = 107;
constexpr int32_t kDialFrames = 101;
constexpr int32_t kAngleStart = 30;
constexpr int32_t kAngleEnd = 330;
constexpr const char* kKnob = "klcs_knb.png";
constexpr const char* kKnobCentred = "klcs_knb_cet.png";
constexpr const char* kGuide = "klcs_knb_gid.png";
constexpr const char* kGuideCentred = "klcs_knb_gid_cet.png";

// Value texts.
constexpr const char* kGlyphBitmap = "klcs_fon.png";
constexpr const char* kGlyphs = "0123456789 .,=/F-+kIN";
constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 11;
constexpr int32_t kTextAlignment = 20;  // right, vertically centred
constexpr int32_t kMainTextFlags = kZTextEditOpens | kZTextEditDrags;

// EQ meters: the right-hand place, the left-hand place of the stereo layout.
constexpr ZRect kEqMeterRight{512, 59, 517, 131};
// The left place is 8 pixels left of the right one and equal in size, so a meter can move between
// them without a new film strip.
constexpr ZRect kEqMeterLeft{504, 59, 509, 131};

constexpr ZColor kWhite{255, 255, 255};

}  // namespace

ZChannel_StripEditor::ZChannel_StripEditor(ZEditorWrapper* inEditorWrapper, bool inLinked,
                                           chstrip::gui::InputAvailability* inAvailability)
    : ZOldHoverGuiEditor(inEditorWrapper), mLinked(inLinked), mAvailability(inAvailability) {
    // Construction creates no controls. It only sets the empty state and the size; the panel
    // appears when BuildGui runs.
    ClearLists();
    SetSize(kEditorWidth, kEditorHeight);
}

ZChannel_StripEditor::~ZChannel_StripEditor() {
    ClearLists();
}

// Puts the editor back into its unbuilt state. It runs on construction, on destruction, in
// DestroyGui and at the start of BuildGui, so a rebuild never appends to old lists. The layout
// choice and background name are left alone.
void ZChannel_StripEditor::ClearLists() {
    for (PaneList* list : {&mCompKnobs, &mEqKnobs, &mCompGuideDials, &mEqGuideDials, &mCompValueTexts,
                           &mEqValueTexts, &mCompGuideTexts, &mEqGuideTexts})
        list->RemoveAll(false);
    mManager = nullptr;
    mEqGraph = nullptr;
    mUnavailablePicture = nullptr;
    mInputAvailable = false;
    // While this is false, SetStereo only records the layout and doesn't look for controls.
    mBuilt = false;
    mMouseLatch = 0;
    mKeyLatch = 0;
    mSyncedValues.clear();
}

// ---- layout choice ----

void ZChannel_StripEditor::TakeStereoFromStorage() {
    // With no storage, or one of another type, the cast gives null and the layout set earlier
    // stays.
    if (auto* storage = dynamic_cast<ZChannel_StripStorage*>(GetParameterStorage())) mStereo = storage->IsStereo();
}

void ZChannel_StripEditor::ApplyBackground() {
    const char* previous = mBackgroundName;
    mBackgroundName = mStereo ? kStereoBackground : kMonoBackground;
    // This compares the name pointers, not their characters. Both BuildGui and this method take
    // the name from the same two constants, so equal pointers mean that the background is already
    // in place.
    if (previous == mBackgroundName) return;
    SetMainBackground(mBackgroundName);
    // The controls that repaint the background under themselves draw from the new one.
    ZBitmap* from = GetBitmap(previous);
    ZBitmap* to = GetBitmap(mBackgroundName);
    PaneList& controls = GetControlList();
    for (int32_t i = 0; i < controls.Count(); ++i) {
        auto* back = dynamic_cast<ZDrawBack*>(controls.GetAtChecked(i));
        // Controls without a repaintable background are skipped.
        if (!back) continue;
        ZBackInfo info = back->GetBackInfo();
        // Only a control that showed the old panel bitmap is switched. A control with a background
        // bitmap of its own keeps it. The rest of the info is written back unchanged, so the new
        // bitmap is used with the same settings.
        if (info.bitmap == from) {
            info.bitmap = to;
            back->SetBackInfo(info);
        }
        // The disabled look has its own background info, which AddKnob and the main value texts
        // also point at the panel bitmap, so it needs the same exchange.
        info = back->GetDisabledBackInfo();
        if (info.bitmap == from) {
            info.bitmap = to;
            back->SetDisabledBackInfo(info);
        }
    }
    // A guide dial shows its knob over the background it took from the knob when paired.
    for (PaneList* knobs : {&mCompKnobs, &mEqKnobs}) {
        for (int32_t i = 0; i < knobs->Count(); ++i) {
            auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(knobs->GetAtChecked(i));
            // The drive dial is in the compressor list as well but gets no guide here, so both the
            // type and the pairing are checked.
            if (knob && knob->GetGuideDial()) knob->GetGuideDial()->SetKnob(knob);
        }
    }
}

// Can be called before or after the build. Before it, the choice is only stored, and BuildGui
// replaces it if the storage states a layout. After it, the background and the EQ meters follow at
// once; both steps read mStereo, so it is set first.
void ZChannel_StripEditor::SetStereo(bool inStereo) {
    mStereo = inStereo;
    mCurveCore.SetStereo(inStereo);
    if (!mBuilt) return;
    ApplyBackground();
    ArrangeEqMeters();
}

void ZChannel_StripEditor::DestroyGui() {
    ClearLists();
}

// ---- build ----

void ZChannel_StripEditor::BuildGui() {
    // Must come first: the builders below append to the lists, and pairing by tag would otherwise
    // find controls of an earlier build.
    ClearLists();
    TakeStereoFromStorage();
    // The curve core gets its layout and values before the graphs and text analyzers that refer to
    // it are created.
    mCurveCore.SetStereo(mStereo);
    mCurveCore.Sync(GetParameterStorage());
    // The name is set before the builders run, since the knobs, value texts, drive dial and morph
    // dial fetch their background bitmap by it.
    mBackgroundName = mStereo ? kStereoBackground : kMonoBackground;
    CreateMainView(mBackgroundName);
    mMouseLatch = 0;
    mKeyLatch = 0;

    // Starts as null, so a query that yields no manager is reported by SetMorphDataManager. The
    // manager must be stored before BuildMorphDataBrowser hands it to the dialog.
    KLMD_Manager* manager = nullptr;
    QueryValue(kChStripQueryLibrary, &manager);
    SetMorphDataManager(manager);

    // The order matters within each section: the knob builders fill the guide lists in which the
    // value text builders look up their partners.
    BuildCompressorBackground();
    BuildKneeSwitch();
    BuildCompressorKnobs();
    BuildCompressorValueTexts();
    BuildCompressorMeter();
    BuildEqBackgrounds();
    BuildEqKnobs();
    BuildEqValueTexts();
    BuildEqLeds();
    BuildEqMeters();
    BuildBypassButtons();
    BuildMorphDial();
    BuildCompressorGraph();
    BuildEqGraph();
    BuildMorphDataButton();
    BuildMorphDataBrowser();
    BuildAboutView();
    BuildMorphOverlay();
    BuildUnavailableOverlay();
    // From here on SetStereo may touch the controls, as all of them exist.
    mBuilt = true;

    UpdateCompressorSection();
    UpdateEqSection();
    UpdateTotalGainSection();
    // BuildEqMeters always places the meters for stereo, so the mono layout depends on this call.
    ArrangeEqMeters();
    // The overlay is hidden and the root view takes input: the available state. Left false,
    // a device unavailable from the start would never cover the panel.
    mInputAvailable = true;
    // The values the opening shows: the first sync passes on only later changes.
    if (ZParameterStorageBase* storage = GetParameterStorage()) storage->CopyValues(mSyncedValues);
}

// A null manager is reported by the assertion and still assigned, so mManager may be null.
void ZChannel_StripEditor::SetMorphDataManager(KLMD_Manager* inManager) {
    if (!inManager) WMQ_ASSERT("0 != inManager", kEditorSource, __LINE__);
    mManager = inManager;
}

// The source point picks the part of the bitmap to show, which lets several pictures share one
// bitmap.
ZBitmapPicture* ZChannel_StripEditor::AddPicture(int32_t inTag, const char* inBitmapName, int32_t inX, int32_t inY,
                                                 int32_t inWidth, int32_t inHeight, int32_t inSourceX,
                                                 int32_t inSourceY) {
    auto* picture = ZBitmapPicture::Create(this, {inX, inY, inX + inWidth, inY + inHeight}, inTag,
                                           GetBitmap(inBitmapName), {inSourceX, inSourceY});
    AddControlToMainView(picture);
    return picture;
}

// Creates a knob and adds it to the main view, but not to a knob list. The caller must do that, or
// PairGuideDial won't find it. The film's frame height is the knob's height.
ZDGM_GuideLowerDial* ZChannel_StripEditor::AddKnob(int32_t inTag, const char* inFilmName, const char* inBackName,
                                                   int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight,
                                                   int32_t inFrameCount, int32_t inCentreX, int32_t inCentreY,
                                                   int32_t inAngleStart, int32_t inAngleEnd) {
    const ZRect rect{inX, inY, inX + inWidth, inY + inHeight};
    auto* knob = ZDGM_GuideLowerDial::Create(this, rect, inTag, GetBitmap(inFilmName), GetBitmap(inBackName),
                                             inFrameCount, inHeight, kZDialClockwise, inAngleStart, inAngleEnd,
                                             inCentreX, inCentreY, 0, 1, 2);
    // The offset equals the knob's own position, so the disabled knob shows the piece of panel
    // that lies beneath it.
    knob->SetDisabledBackBitmap(GetBitmap(inBackName), {inX, inY});
    AddControlToMainView(knob);
    return knob;
}

// Creates the large dial belonging to a small knob. It receives the knob's position and size as
// well as its own size, and starts hidden on the hover layer.
ZDGM_GuideUpperDial* ZChannel_StripEditor::AddGuideDial(int32_t inTag, const char* inFilmName, int32_t inX,
                                                        int32_t inY, int32_t inWidth, int32_t inHeight,
                                                        int32_t inGuideWidth, int32_t inGuideHeight,
                                                        int32_t inFrameCount, int32_t inCentreX, int32_t inCentreY,
                                                        int32_t inAngleStart, int32_t inAngleEnd) {
    auto* guide = ZDGM_GuideUpperDial::Create(this, {inX, inY}, {inWidth, inHeight}, {inGuideWidth, inGuideHeight},
                                              inTag, GetBitmap(inFilmName), inFrameCount, inGuideHeight,
                                              kZDialClockwise, inAngleStart, inAngleEnd, inCentreX, inCentreY);
    PairGuideDial(guide);
    guide->Hide();
    AddControlToMainHoverLayer(guide);
    return guide;
}

// Links a guide dial and the knob of the same tag in both directions. The knob must already be in
// mCompKnobs or mEqKnobs. If neither list has a guide-capable knob with that tag, the guide stays
// unpaired and nothing is reported.
void ZChannel_StripEditor::PairGuideDial(ZDGM_GuideUpperDial* inGuideUpperDial) {
    if (!inGuideUpperDial) {
        WMQ_ASSERT("0 != inGuideUpperDial", kEditorSource, __LINE__);
        return;
    }
    const int32_t tag = inGuideUpperDial->GetTag();
    ZControl* found = mCompKnobs.FindByTag(tag, 0);
    if (!found) found = mEqKnobs.FindByTag(tag, 0);
    auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(found);
    if (!knob) return;
    knob->SetGuideDial(inGuideUpperDial);
    inGuideUpperDial->SetKnob(knob);
}

// Creates one of the two texts of a parameter. The main one sits on the panel, can be opened and
// dragged, and has the panel as its background. The guide one has no editing flags and waits
// hidden on the hover layer.
ZDGM_FontTextEdit* ZChannel_StripEditor::AddValueText(int32_t inTag, int32_t inX, int32_t inY, int32_t inWidth,
                                                      int32_t inHeight, bool inMain) {
    const ZRect rect{inX, inY, inX + inWidth, inY + inHeight};
    auto* text = ZDGM_FontTextEdit::Create(this, rect, inTag, GetBitmap(kGlyphBitmap), kGlyphs, kGlyphWidth,
                                           kGlyphHeight, kTextAlignment, {inMain ? 0 : kGlyphWidth, 0},
                                           inMain ? kMainTextFlags : 0, inMain ? 0 : 1, 1, 2);
    ZBitmap* back = GetBitmap(mBackgroundName);
    text->SetBackBitmap(back, {inX, inY});
    if (inMain) text->SetDisabledBackBitmap(back, {inX, inY});
    // The ratio has an analyzer class of its own. Both kinds use the mono core in either layout,
    // which works because CurveCore writes each plain value to both cores.
    if (inTag == chstrip::kRatio)
        text->SetTextAnalyzer(new ZRatioTextAnalyzer(inTag, mCurveCore.GetMonoCore()));
    else
        text->SetTextAnalyzer(new ZFervTextAnalyzer(inTag, mCurveCore.GetMonoCore()));
    if (inMain) {
        AddControlToMainView(text);
    } else {
        text->Hide();
        AddControlToMainHoverLayer(text);
    }
    return text;
}

// Hands a parameter's two texts to its guide dial, found by tag in the compressor list and then in
// the EQ list. The guide must have been built before; without one the method returns and the texts
// stay unpaired.
void ZChannel_StripEditor::PairGuideTexts(int32_t inTag, ZControl* inValueText, ZControl* inGuideText) {
    if (!inGuideText) WMQ_ASSERT("0 != inGuideText", kEditorSource, __LINE__);
    ZControl* found = mCompGuideDials.FindByTag(inTag, 0);
    if (!found) found = mEqGuideDials.FindByTag(inTag, 0);
    auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(found);
    if (!guide) return;
    auto* valueText = dynamic_cast<ZDGM_FontTextEdit*>(inValueText);
    auto* guideText = dynamic_cast<ZDGM_FontTextEdit*>(inGuideText);
    if (!valueText || !guideText) WMQ_ASSERT("( 0 != theTextEdit ) && ( 0 != theTextGuide )", kEditorSource, __LINE__);
    guide->SetValueTexts(valueText, guideText);
}

// Creates a knob and a guide dial for each row. The output list must be mCompKnobs or mEqKnobs,
// because pairing searches just those two.
void ZChannel_StripEditor::BuildKnobs(const KnobRow* inRows, int32_t inCount, PaneList& outKnobs,
                                      PaneList& outGuides) {
    for (int32_t i = 0; i < inCount; ++i) {
        const KnobRow& r = inRows[i];
        // The centre is the middle pixel counted from one: (13 + 1) / 2 = 7 for the knob, and (107
        // + 1) / 2 = 54 for the guide below.
        outKnobs.Add(AddKnob(r.tag, r.film, mBackgroundName, r.x, r.y, kKnobSize, kKnobSize, kDialFrames, 7, 7,
                             kAngleStart, kAngleEnd));
    }
    // The guides come in a second pass, when every knob of the table is in its list and can be
    // found by tag.
    for (int32_t i = 0; i < inCount; ++i) {
        const KnobRow& r = inRows[i];
        outGuides.Add(AddGuideDial(r.tag, r.guideFilm, r.x, r.y, kKnobSize, kKnobSize, kGuideSize, kGuideSize,
                                   kDialFrames, 54, 54, kAngleStart, kAngleEnd));
    }
}

// Creates the main and the guide text of each row in the same rectangle, then gives both to the
// guide dial. BuildKnobs must have run for the same tags.
void ZChannel_StripEditor::BuildValueTexts(const TextRow* inRows, int32_t inCount, PaneList& outTexts,
                                           PaneList& outGuideTexts) {
    for (int32_t i = 0; i < inCount; ++i) {
        const TextRow& r = inRows[i];
        ZDGM_FontTextEdit* text = AddValueText(r.tag, r.x, r.y, r.width, kGlyphHeight, true);
        ZDGM_FontTextEdit* guide = AddValueText(r.tag, r.x, r.y, r.width, kGlyphHeight, false);
        outTexts.Add(text);
        outGuideTexts.Add(guide);
        PairGuideTexts(r.tag, text, guide);
    }
}

void ZChannel_StripEditor::BuildCompressorBackground() {
    AddPicture(kTagCompressorCover, "klcs_bak_cmp.png", 27, 57, 209, 176, 0, 0);
}

void ZChannel_StripEditor::BuildKneeSwitch() {
    // Neighbouring areas share one pixel column: the first ends at 67 where the second starts at
    // 66, and the second ends at 110 where the third starts at 109. There is thus no gap between
    // them.
    static constexpr ZRect kPositions[3] = {{29, 136, 67, 149}, {66, 136, 110, 149}, {109, 136, 146, 149}};
    ZBitmap* bitmap = GetBitmap("klcs_tsw.png");
    AddControlToMainView(ZDGM_KneeSwitch::Create(this, {29, 136, 146, 149}, chstrip::kKnee, bitmap, bitmap, 3, 13,
                                                 kPositions));
}

void ZChannel_StripEditor::BuildCompressorKnobs() {
    // The gain knob uses the centred films and the others the plain ones; the knob and its guide
    // must use the same kind. Row order is free, as partners are matched by tag.
    static constexpr KnobRow kRows[] = {
        {chstrip::kAttack, 83, 65, kKnob, kGuide},         {chstrip::kRelease, 83, 83, kKnob, kGuide},
        {chstrip::kRatio, 83, 101, kKnob, kGuide},         {chstrip::kSideChainF, 83, 197, kKnob, kGuide},
        {chstrip::kSideChainG, 83, 215, kKnobCentred, kGuideCentred},
        {chstrip::kSideChainQ, 83, 179, kKnob, kGuide},
    };
    BuildKnobs(kRows, int32_t(std::size(kRows)), mCompKnobs, mCompGuideDials);
    BuildDriveDial();
}

// The drive dial has no guide dial, so it is built apart from the table. Its 56 by 56 rectangle
// puts the centre at 28, 28.
void ZChannel_StripEditor::BuildDriveDial() {
    const ZRect rect{174, 163, 230, 219};
    auto* drive = ZDGM_DriveDial::Create(this, rect, chstrip::kDrive, GetBitmap("klcs_knb_drv.png"),
                                         GetBitmap(mBackgroundName), kDialFrames, 56, kZDialClockwise, kAngleStart,
                                         kAngleEnd, 28, 28, 0, 1, 2);
    AddControlToMainView(drive);
    // Being in this list makes it part of the compressor's knobs, so code that walks the list must
    // expect a dial without a guide.
    mCompKnobs.Add(drive);
}

void ZChannel_StripEditor::BuildCompressorValueTexts() {
    // The frequency text is 30 pixels wide, room for six 5-pixel glyphs instead of five. It starts
    // 5 pixels further left, so the right edges still line up: 104 + 30 = 109 + 25 = 134.
    static constexpr TextRow kRows[] = {
        {chstrip::kAttack, 109, 66, 25},      {chstrip::kRelease, 109, 84, 25},
        {chstrip::kRatio, 109, 102, 25},      {chstrip::kSideChainF, 104, 198, 30},
        {chstrip::kSideChainG, 109, 216, 25}, {chstrip::kSideChainQ, 109, 180, 25},
    };
    BuildValueTexts(kRows, int32_t(std::size(kRows)), mCompValueTexts, mCompGuideTexts);
    // Drive gets just the main text, since there is no guide dial to take a second one.
    mCompValueTexts.Add(AddValueText(chstrip::kDrive, 190, 221, 25, kGlyphHeight, true));
}

void ZChannel_StripEditor::BuildCompressorMeter() {
    AddVuMeterToMainView(NewMeter({244, 59, 249, 130}, 0, "klcs_lmt_cmp.png", 37, 71), 0);
}

// Creates a meter of the class that the linked or the normal build needs. The frame height must
// match the rectangle: 130 - 59 = 71 for the compressor, 131 - 59 = 72 for the EQ.
ZAnimVuMeter* ZChannel_StripEditor::NewMeter(const ZRect& inRect, int32_t inChannel, const char* inBitmap,
                                             int32_t inFrames, int32_t inFrameHeight) {
    ZBitmap* bitmap = GetBitmap(inBitmap);
    ZAnimVuMeter* meter = mLinked
        ? ZDGM_AnimVuMeter::Create(this, inRect, inChannel, bitmap, inFrames, inFrameHeight, {0, 0})
        : ZAnimVuMeter::Create(this, inRect, inChannel, bitmap, inFrames, inFrameHeight, {0, 0});
    // The disabled look comes from the same bitmap, 5 pixels to the right. That is one meter
    // width, so the two looks lie side by side.
    meter->SetDisabledFilmStrip(bitmap, inFrames, inFrameHeight, {5, 0});
    return meter;
}

void ZChannel_StripEditor::BuildEqBackgrounds() {
    AddPicture(kTagEqCover, "klcs_bak_eq.png", 283, 138, 250, 79, 0, 0);
    // Continues the same bitmap at row 80, matching the panel: 138 + 80 = 218. A change to one
    // cover's position must keep this offset.
    AddPicture(kTagTotalGainCover, "klcs_bak_eq.png", 283, 218, 250, 21, 0, 80);
}

void ZChannel_StripEditor::BuildEqKnobs() {
    // Only the mid band has a Q knob. As in the compressor table, gains take the centred films.
    static constexpr KnobRow kRows[] = {
        {chstrip::kTotalGain, 474, 223, kKnobCentred, kGuideCentred},
        {chstrip::kHighF, 474, 171, kKnob, kGuide},
        {chstrip::kHighG, 474, 189, kKnobCentred, kGuideCentred},
        {chstrip::kMidF, 387, 171, kKnob, kGuide},
        {chstrip::kMidG, 387, 189, kKnobCentred, kGuideCentred},
        {chstrip::kMidQ, 387, 153, kKnob, kGuide},
        {chstrip::kLowF, 300, 171, kKnob, kGuide},
        {chstrip::kLowG, 300, 189, kKnobCentred, kGuideCentred},
    };
    BuildKnobs(kRows, int32_t(std::size(kRows)), mEqKnobs, mEqGuideDials);
}

void ZChannel_StripEditor::BuildEqValueTexts() {
    // The right edges line up here too: 490 + 30 = 495 + 25 = 520 for the high band.
    static constexpr TextRow kRows[] = {
        {chstrip::kTotalGain, 495, 224, 25}, {chstrip::kHighF, 490, 172, 30}, {chstrip::kHighG, 495, 190, 25},
        {chstrip::kLowF, 316, 172, 30},      {chstrip::kLowG, 321, 190, 25},  {chstrip::kMidF, 403, 172, 30},
        {chstrip::kMidG, 408, 190, 25},      {chstrip::kMidQ, 408, 154, 25},
    };
    BuildValueTexts(kRows, int32_t(std::size(kRows)), mEqValueTexts, mEqGuideTexts);
}

void ZChannel_StripEditor::BuildEqLeds() {
    struct Led {
        int32_t tag;
        ZRect rect;
        const char* bitmap;
    };
    static constexpr Led kLeds[] = {
        {kTagLowLed, {283, 138, 309, 151}, "klcs_led_low.png"},
        {kTagMidLed, {370, 138, 393, 151}, "klcs_led_mid.png"},
        {kTagHighLed, {457, 138, 484, 151}, "klcs_led_hig.png"},
    };
    // Each LED film has two frames of 13 pixels, the height of its rectangle.
    for (const Led& led : kLeds)
        AddControlToMainView(ZAnimPicture::Create(this, led.rect, led.tag, GetBitmap(led.bitmap), 2, 13, {0, 0}));
}

void ZChannel_StripEditor::BuildEqMeters() {
    // Channels 1 and 2 are the tags by which ArrangeEqMeters finds these meters; 0 is the
    // compressor's.
    for (int32_t channel = 1; channel <= 2; ++channel) {
        const ZRect rect = channel == 1 ? kEqMeterLeft : kEqMeterRight;
        AddVuMeterToMainView(NewMeter(rect, channel, "klcs_lmt_eq.png", 35, 72), channel);
    }
    // The cover spans 501 to 510 and 58 to 132, so it hides the whole left meter place, 504 to 509
    // and 59 to 131.
    AddPicture(kTagEqMeterCover, "klcs_bak_met_eq.png", 501, 58, 9, 74, 0, 0);
}

void ZChannel_StripEditor::BuildBypassButtons() {
    struct Bypass {
        int32_t tag;
        ZRect rect;
        const char* bitmap;
        ZRect click;
    };
    static constexpr Bypass kButtons[] = {
        {chstrip::kCompressorBypass, {5, 265, 76, 302}, "klcs_nsw_cmp.png", {17, 275, 44, 291}},
        {chstrip::kEqualizerBypass, {484, 265, 555, 302}, "klcs_nsw_eq.png", {516, 275, 543, 291}},
    };
    for (const Bypass& b : kButtons) {
        auto* button = ZDGM_AnimOnOffButton::Create(this, b.rect, b.tag, GetBitmap(b.bitmap), 2, 37, {0, 0}, 2, 3);
        // The clickable area, in panel coordinates like the picture's, is smaller than the
        // picture: 27 by 16 pixels within 71 by 37 for the compressor.
        button->SetClickRect(b.click);
        AddControlToMainView(button);
    }
}

void ZChannel_StripEditor::BuildMorphDial() {
    const ZRect rect{198, 214, 362, 306};
    // The last two rectangles are relative to the dial, not the panel. The first, {42, 0, 122,
    // 80}, has its middle at 82, 40, which is the dial centre passed before it; the second spans
    // the dial's full width of 362 - 198 = 164.
    auto* morph = ZDGM_MorphDial::Create(this, rect, chstrip::kMorph, GetBitmap("klcs_knb_mrp.png"),
                                         GetBitmap(mBackgroundName), kDialFrames, 92, kZDialClockwise, 60, 300, 82,
                                         40, 0, 1, 2, {42, 0, 122, 80}, {0, 90, 164, 92});
    AddControlToMainView(morph);
}

void ZChannel_StripEditor::BuildCompressorGraph() {
    ZBitmap* back = GetBitmap("klcs_bak_glp_cmp.png");
    auto* graph = ZDGM_CompGraph::Create(this, {156, 57, 236, 132}, {174, 62, 231, 119}, kTagCompressorGraph, back,
                                         back, {204, 204, 204}, {102, 102, 102}, 2);
    // The graph keeps to the editor's own core, so it must be told to redraw through that core's
    // values, not the audio side's.
    graph->SetPluginCore(&mCurveCore);
    AddControlToMainView(graph);
}

void ZChannel_StripEditor::BuildEqGraph() {
    ZBitmap* back = GetBitmap("klcs_bak_glp_eq.png");
    auto* graph = ZDGM_EqGraph::Create(this, {285, 57, 496, 132}, {302, 62, 491, 119}, kTagEqGraph, back, back,
                                       {0, 0, 11, 11}, 2, GetBitmap("klcs_mkr_low.png"),
                                       GetBitmap("klcs_mkr_mid.png"), GetBitmap("klcs_mkr_hig.png"));
    graph->SetPluginCore(&mCurveCore);
    // Curve 0 gets a style of its own; the loop gives curves 1 to 3 a common one.
    graph->SetCurveStyle(0, 1, kWhite, kWhite, kWhite, 51);
    for (int32_t band = 1; band <= 3; ++band)
        graph->SetCurveStyle(band, 1, {0, 116, 138}, {103, 254, 255}, {80, 80, 80}, 255);
    mEqGraph = graph;
    AddControlToMainView(graph);
}

void ZChannel_StripEditor::BuildMorphDataButton() {
    AddControlToMainView(ZDGM_KLMDTextButton::Create(this, {314, 6, 531, 27}, kTagMorphDataButton,
                                                     GetBitmap("klcs_pdm.png"), {0, 0}, {4, 4, 196, 17}, 11,
                                                     {171, 240, 251}, GetParameterStorage(), 1, 200));
}

void ZChannel_StripEditor::BuildMorphDataBrowser() {
    auto* dialog = ZDGM_FileDialog::Create(this, {311, 37, 543, 306}, kTagBrowser, GetBitmap("klcs_bak_dlg.png"));
    // Needs the manager stored earlier in BuildGui.
    dialog->SetManager(mManager);
    dialog->SetFontSize(11);
    dialog->SetTextColour(0, 0, 0);
    dialog->SetSelectionColour(113, 234, 255);
    dialog->SetPart(0, GetBitmap("klcs_nsw_ok.png"), 3, {361, 279, 423, 298});
    dialog->SetPart(1, GetBitmap("klcs_nsw_ccl.png"), 2, {431, 280, 491, 297});
    dialog->SetPart(2, nullptr, 0, {319, 45, 520, 272});
    dialog->SetRowsPerPage(12);
    // Parts 3 to 6 and 8 form one column at 520 to 535 with one-pixel gaps. From top to bottom
    // they are part 3 (45 to 59), part 5 (60 to 74), part 8 (75 to 242), part 6 (243 to 257) and
    // part 4 (258 to 272). Moving one means moving its neighbours.
    dialog->SetPart(3, GetBitmap("klcs_nsw_top.png"), 2, {520, 45, 535, 59});
    dialog->SetPart(4, GetBitmap("klcs_nsw_btm.png"), 2, {520, 258, 535, 272});
    dialog->SetPart(5, GetBitmap("klcs_nsw_up.png"), 2, {520, 60, 535, 74});
    dialog->SetPart(6, GetBitmap("klcs_nsw_dwn.png"), 2, {520, 243, 535, 257});
    dialog->SetPart(8, nullptr, 0, {520, 75, 535, 242});
    dialog->SetThumbStyle(1, 1, 140, 152, 167);
    dialog->SetFolderIcon(GetBitmap("klcs_nsw_fld.png"), {0, 0, 9, 8}, 2, 10);
    dialog->Hide();
    AddControlToMainHoverLayer(dialog);
}

// Creates the button that opens the about view, the view itself and a closing button as large as
// the panel. The last two start hidden and must be shown and hidden together.
void ZChannel_StripEditor::BuildAboutView() {
    AddControlToMainView(DGM_ClickButton::Create(this, {32, 10, 226, 27}, kTagAboutOpen, 1, 200));

    char first[DGM_AboutPicture::kTextSize];
    std::snprintf(first, sizeof first, "%s Ver %s", kProductName, xh::ids::kChStripShortVersion);
    char second[DGM_AboutPicture::kTextSize];
    // The notice goes through "%s", so a percent sign in it is copied as text. Anything beyond the
    // buffer is cut off and the result stays terminated.
    std::snprintf(second, sizeof second, "%s", kLegalNotice);
    // The picture starts at 0, 0, so its relative text rectangles equal panel coordinates.
    auto* about = DGM_AboutPicture::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagAboutPicture,
                                           GetBitmap("klcs_bak_abt.png"), {0, 0}, first, {20, 275, 260, 286}, second,
                                           {20, 289, 640, 300}, 10, kWhite);
    about->Hide();
    AddControlToMainHoverLayer(about);

    auto* close = DGM_ClickButton::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagAboutClose, 1, 200);
    close->Hide();
    AddControlToMainView(close);
}

void ZChannel_StripEditor::BuildMorphOverlay() {
    auto* overlay = ZBitmapPicture::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagMorphOverlay,
                                           GetBitmap("klcs_bak_on.png"), {0, 0});
    // Hidden from the start, so the panel opens uncovered.
    overlay->Hide();
    AddControlToMainHoverLayer(overlay);
}

void ZChannel_StripEditor::BuildUnavailableOverlay() {
    auto* overlay = ZBitmapPicture::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagUnavailableOverlay,
                                           GetBitmap("klcs_bak_ave.png"), {0, 0});
    overlay->Hide();
    AddControlToMainHoverLayer(overlay);
    // Kept so the overlay can be reached without a search by tag; ClearLists resets it before a
    // rebuild.
    mUnavailablePicture = overlay;
}

// ---- layout of the EQ meters ----

void ZChannel_StripEditor::ArrangeEqMeters() {
    // Without a storage the meters stay where BuildEqMeters put them.
    if (!GetParameterStorage()) return;
    ZControl* left = GetVuMeterList().FindByTag(1, 0);
    ZControl* right = GetVuMeterList().FindByTag(2, 0);
    ZControl* cover = GetControlList().FindByTag(kTagEqMeterCover, 0);
    if (!left || !right || !cover) {
        WMQ_ASSERT("( 0 != theEqMeterL ) && ( 0 != theEqMeterR ) && ( 0 != theDisableEqMeterL )", kEditorSource, __LINE__);
        return;
    }
    if (mStereo) {
        right->Show();
        cover->Hide();
        // Stereo: channel 1 on the left, channel 2 on the right, no cover.
        left->SetRect(kEqMeterLeft);
    } else {
        right->Hide();
        cover->Show();
        // Mono: channel 1 moves from x 504 to 512, the place of the hidden channel 2 meter, and
        // the cover fills the place it left.
        left->SetRect(kEqMeterRight);
    }
    SetDirty(true);
}

bool ZChannel_StripEditor::IsAnyGuideDialOpen() {
    for (PaneList* list : {&mCompGuideDials, &mEqGuideDials}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(list->GetAtChecked(i));
            // A guide counts as open until it reports itself closed. Entries of another type are
            // ignored.
            if (guide && !guide->IsClosed()) return true;
        }
    }
    return false;
}
