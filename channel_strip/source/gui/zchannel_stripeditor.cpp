#include "zchannel_stripeditor.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "controls/zpicture.h"
#include "controls/zvumeter.h"
#include "channel_strip.h"
#include "chstrip_morph.h"
#include "dgm_aboutpicture.h"
#include "klmd_data.h"
#include "klmd_manager.h"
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
#include "zdgm_messages.h"
#include "zferv_textanalyzer.h"

namespace {

constexpr const char* kSource = "channel_strip/source/gui/zchannel_stripeditor.cpp";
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
constexpr ZRect kEqMeterLeft{504, 59, 509, 131};

constexpr ZColor kWhite{255, 255, 255};

}  // namespace

ZChannel_StripEditor::ZChannel_StripEditor(ZEditorWrapper* inEditorWrapper, bool inLinked,
                                           chstrip::gui::InputAvailability* inAvailability)
    : ZOldHoverGuiEditor(inEditorWrapper), mLinked(inLinked), mAvailability(inAvailability) {
    ClearLists();
    SetSize(kEditorWidth, kEditorHeight);
}

ZChannel_StripEditor::~ZChannel_StripEditor() {
    ClearLists();
}

void ZChannel_StripEditor::ClearLists() {
    for (PaneList* list : {&mCompKnobs, &mEqKnobs, &mCompGuideDials, &mEqGuideDials, &mCompValueTexts,
                           &mEqValueTexts, &mCompGuideTexts, &mEqGuideTexts})
        list->RemoveAll(false);
    mManager = nullptr;
    mEqGraph = nullptr;
    mUnavailablePicture = nullptr;
    mInputAvailable = false;
    mBuilt = false;
    mMouseLatch = 0;
    mKeyLatch = 0;
    mSyncedValues.clear();
}

// ---- layout choice ----

void ZChannel_StripEditor::TakeStereoFromStorage() {
    if (auto* storage = dynamic_cast<ZChannel_StripStorage*>(GetParameterStorage())) mStereo = storage->IsStereo();
}

void ZChannel_StripEditor::ApplyBackground() {
    const char* previous = mBackgroundName;
    mBackgroundName = mStereo ? kStereoBackground : kMonoBackground;
    if (previous == mBackgroundName) return;
    SetMainBackground(mBackgroundName);
    // The controls that repaint the background under themselves draw from the new one.
    ZBitmap* from = GetBitmap(previous);
    ZBitmap* to = GetBitmap(mBackgroundName);
    PaneList& controls = GetControlList();
    for (int32_t i = 0; i < controls.Count(); ++i) {
        auto* back = dynamic_cast<ZDrawBack*>(controls.GetAtChecked(i));
        if (!back) continue;
        ZBackInfo info = back->GetBackInfo();
        if (info.bitmap == from) {
            info.bitmap = to;
            back->SetBackInfo(info);
        }
        info = back->GetDisabledBackInfo();
        if (info.bitmap == from) {
            info.bitmap = to;
            back->SetDisabledBackInfo(info);
        }
    }
}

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
    ClearLists();
    TakeStereoFromStorage();
    mCurveCore.SetStereo(mStereo);
    mCurveCore.Sync(GetParameterStorage());
    mBackgroundName = mStereo ? kStereoBackground : kMonoBackground;
    CreateMainView(mBackgroundName);
    mMouseLatch = 0;
    mKeyLatch = 0;

    KLMD_Manager* manager = nullptr;
    QueryValue(kChStripQueryLibrary, &manager);
    SetMorphDataManager(manager);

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
    mBuilt = true;

    UpdateCompressorSection();
    UpdateEqSection();
    UpdateTotalGainSection();
    ArrangeEqMeters();
    // The overlay is hidden and the root view takes input: the available state. Left false,
    // a device unavailable from the start would never cover the panel.
    mInputAvailable = true;
}

void ZChannel_StripEditor::SetMorphDataManager(KLMD_Manager* inManager) {
    if (!inManager) WMQ_ASSERT("0 != inManager", kSource, __LINE__);
    mManager = inManager;
}

ZBitmapPicture* ZChannel_StripEditor::AddPicture(int32_t inTag, const char* inBitmapName, int32_t inX, int32_t inY,
                                                 int32_t inWidth, int32_t inHeight, int32_t inSourceX,
                                                 int32_t inSourceY) {
    auto* picture = ZBitmapPicture::Create(this, {inX, inY, inX + inWidth, inY + inHeight}, inTag,
                                           GetBitmap(inBitmapName), {inSourceX, inSourceY});
    AddControlToMainView(picture);
    return picture;
}

ZDGM_GuideLowerDial* ZChannel_StripEditor::AddKnob(int32_t inTag, const char* inFilmName, const char* inBackName,
                                                   int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight,
                                                   int32_t inFrameCount, int32_t inCentreX, int32_t inCentreY,
                                                   int32_t inAngleStart, int32_t inAngleEnd) {
    const ZRect rect{inX, inY, inX + inWidth, inY + inHeight};
    auto* knob = ZDGM_GuideLowerDial::Create(this, rect, inTag, GetBitmap(inFilmName), GetBitmap(inBackName),
                                             inFrameCount, inHeight, kZDialClockwise, inAngleStart, inAngleEnd,
                                             inCentreX, inCentreY, 0, 1, 2);
    knob->SetDisabledBackBitmap(GetBitmap(inBackName), {inX, inY});
    AddControlToMainView(knob);
    return knob;
}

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

void ZChannel_StripEditor::PairGuideDial(ZDGM_GuideUpperDial* inGuideUpperDial) {
    if (!inGuideUpperDial) {
        WMQ_ASSERT("0 != inGuideUpperDial", kSource, __LINE__);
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

ZDGM_FontTextEdit* ZChannel_StripEditor::AddValueText(int32_t inTag, int32_t inX, int32_t inY, int32_t inWidth,
                                                      int32_t inHeight, bool inMain) {
    const ZRect rect{inX, inY, inX + inWidth, inY + inHeight};
    auto* text = ZDGM_FontTextEdit::Create(this, rect, inTag, GetBitmap(kGlyphBitmap), kGlyphs, kGlyphWidth,
                                           kGlyphHeight, kTextAlignment, {inMain ? 0 : kGlyphWidth, 0},
                                           inMain ? kMainTextFlags : 0, inMain ? 0 : 1, 1, 2);
    ZBitmap* back = GetBitmap(mBackgroundName);
    text->SetBackBitmap(back, {inX, inY});
    if (inMain) text->SetDisabledBackBitmap(back, {inX, inY});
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

void ZChannel_StripEditor::PairGuideTexts(int32_t inTag, ZControl* inValueText, ZControl* inGuideText) {
    if (!inGuideText) WMQ_ASSERT("0 != inGuideText", kSource, __LINE__);
    ZControl* found = mCompGuideDials.FindByTag(inTag, 0);
    if (!found) found = mEqGuideDials.FindByTag(inTag, 0);
    auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(found);
    if (!guide) return;
    auto* valueText = dynamic_cast<ZDGM_FontTextEdit*>(inValueText);
    auto* guideText = dynamic_cast<ZDGM_FontTextEdit*>(inGuideText);
    if (!valueText || !guideText) WMQ_ASSERT("( 0 != theTextEdit ) && ( 0 != theTextGuide )", kSource, __LINE__);
    guide->SetValueTexts(valueText, guideText);
}

void ZChannel_StripEditor::BuildKnobs(const KnobRow* inRows, int32_t inCount, PaneList& outKnobs,
                                      PaneList& outGuides) {
    for (int32_t i = 0; i < inCount; ++i) {
        const KnobRow& r = inRows[i];
        outKnobs.Add(AddKnob(r.tag, r.film, mBackgroundName, r.x, r.y, kKnobSize, kKnobSize, kDialFrames, 7, 7,
                             kAngleStart, kAngleEnd));
    }
    for (int32_t i = 0; i < inCount; ++i) {
        const KnobRow& r = inRows[i];
        outGuides.Add(AddGuideDial(r.tag, r.guideFilm, r.x, r.y, kKnobSize, kKnobSize, kGuideSize, kGuideSize,
                                   kDialFrames, 54, 54, kAngleStart, kAngleEnd));
    }
}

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
    static constexpr ZRect kPositions[3] = {{29, 136, 67, 149}, {66, 136, 110, 149}, {109, 136, 146, 149}};
    ZBitmap* bitmap = GetBitmap("klcs_tsw.png");
    AddControlToMainView(ZDGM_KneeSwitch::Create(this, {29, 136, 146, 149}, chstrip::kKnee, bitmap, bitmap, 3, 13,
                                                 kPositions));
}

void ZChannel_StripEditor::BuildCompressorKnobs() {
    static constexpr KnobRow kRows[] = {
        {chstrip::kAttack, 83, 65, kKnob, kGuide},         {chstrip::kRelease, 83, 83, kKnob, kGuide},
        {chstrip::kRatio, 83, 101, kKnob, kGuide},         {chstrip::kSideChainF, 83, 197, kKnob, kGuide},
        {chstrip::kSideChainG, 83, 215, kKnobCentred, kGuideCentred},
        {chstrip::kSideChainQ, 83, 179, kKnob, kGuide},
    };
    BuildKnobs(kRows, int32_t(std::size(kRows)), mCompKnobs, mCompGuideDials);
    BuildDriveDial();
}

void ZChannel_StripEditor::BuildDriveDial() {
    const ZRect rect{174, 163, 230, 219};
    auto* drive = ZDGM_DriveDial::Create(this, rect, chstrip::kDrive, GetBitmap("klcs_knb_drv.png"),
                                         GetBitmap(mBackgroundName), kDialFrames, 56, kZDialClockwise, kAngleStart,
                                         kAngleEnd, 28, 28, 0, 1, 2);
    AddControlToMainView(drive);
    mCompKnobs.Add(drive);
}

void ZChannel_StripEditor::BuildCompressorValueTexts() {
    static constexpr TextRow kRows[] = {
        {chstrip::kAttack, 109, 66, 25},      {chstrip::kRelease, 109, 84, 25},
        {chstrip::kRatio, 109, 102, 25},      {chstrip::kSideChainF, 104, 198, 30},
        {chstrip::kSideChainG, 109, 216, 25}, {chstrip::kSideChainQ, 109, 180, 25},
    };
    BuildValueTexts(kRows, int32_t(std::size(kRows)), mCompValueTexts, mCompGuideTexts);
    mCompValueTexts.Add(AddValueText(chstrip::kDrive, 190, 221, 25, kGlyphHeight, true));
}

void ZChannel_StripEditor::BuildCompressorMeter() {
    AddVuMeterToMainView(NewMeter({244, 59, 249, 130}, 0, "klcs_lmt_cmp.png", 37, 71), 0);
}

ZAnimVuMeter* ZChannel_StripEditor::NewMeter(const ZRect& inRect, int32_t inChannel, const char* inBitmap,
                                             int32_t inFrames, int32_t inFrameHeight) {
    ZBitmap* bitmap = GetBitmap(inBitmap);
    ZAnimVuMeter* meter = mLinked
        ? ZDGM_AnimVuMeter::Create(this, inRect, inChannel, bitmap, inFrames, inFrameHeight, {0, 0})
        : ZAnimVuMeter::Create(this, inRect, inChannel, bitmap, inFrames, inFrameHeight, {0, 0});
    meter->SetDisabledFilmStrip(bitmap, inFrames, inFrameHeight, {5, 0});
    return meter;
}

void ZChannel_StripEditor::BuildEqBackgrounds() {
    AddPicture(kTagEqCover, "klcs_bak_eq.png", 283, 138, 250, 79, 0, 0);
    AddPicture(kTagTotalGainCover, "klcs_bak_eq.png", 283, 218, 250, 21, 0, 80);
}

void ZChannel_StripEditor::BuildEqKnobs() {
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
    for (const Led& led : kLeds)
        AddControlToMainView(ZAnimPicture::Create(this, led.rect, led.tag, GetBitmap(led.bitmap), 2, 13, {0, 0}));
}

void ZChannel_StripEditor::BuildEqMeters() {
    for (int32_t channel = 1; channel <= 2; ++channel) {
        const ZRect rect = channel == 1 ? kEqMeterLeft : kEqMeterRight;
        AddVuMeterToMainView(NewMeter(rect, channel, "klcs_lmt_eq.png", 35, 72), channel);
    }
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
        button->SetClickRect(b.click);
        AddControlToMainView(button);
    }
}

void ZChannel_StripEditor::BuildMorphDial() {
    const ZRect rect{198, 214, 362, 306};
    auto* morph = ZDGM_MorphDial::Create(this, rect, chstrip::kMorph, GetBitmap("klcs_knb_mrp.png"),
                                         GetBitmap(mBackgroundName), kDialFrames, 92, kZDialClockwise, 60, 300, 82,
                                         40, 0, 1, 2, {42, 0, 122, 80}, {0, 90, 164, 92});
    AddControlToMainView(morph);
}

void ZChannel_StripEditor::BuildCompressorGraph() {
    ZBitmap* back = GetBitmap("klcs_bak_glp_cmp.png");
    auto* graph = ZDGM_CompGraph::Create(this, {156, 57, 236, 132}, {174, 62, 231, 119}, kTagCompressorGraph, back,
                                         back, {204, 204, 204}, {102, 102, 102}, 2);
    graph->SetPluginCore(&mCurveCore);
    AddControlToMainView(graph);
}

void ZChannel_StripEditor::BuildEqGraph() {
    ZBitmap* back = GetBitmap("klcs_bak_glp_eq.png");
    auto* graph = ZDGM_EqGraph::Create(this, {285, 57, 496, 132}, {302, 62, 491, 119}, kTagEqGraph, back, back,
                                       {0, 0, 11, 11}, 2, GetBitmap("klcs_mkr_low.png"),
                                       GetBitmap("klcs_mkr_mid.png"), GetBitmap("klcs_mkr_hig.png"));
    graph->SetPluginCore(&mCurveCore);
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
    dialog->SetManager(mManager);
    dialog->SetFontSize(11);
    dialog->SetTextColour(0, 0, 0);
    dialog->SetSelectionColour(113, 234, 255);
    dialog->SetPart(0, GetBitmap("klcs_nsw_ok.png"), 3, {361, 279, 423, 298});
    dialog->SetPart(1, GetBitmap("klcs_nsw_ccl.png"), 2, {431, 280, 491, 297});
    dialog->SetPart(2, nullptr, 0, {319, 45, 520, 272});
    dialog->SetRowsPerPage(12);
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

void ZChannel_StripEditor::BuildAboutView() {
    AddControlToMainView(DGM_ClickButton::Create(this, {32, 10, 226, 27}, kTagAboutOpen, 1, 200));

    char first[DGM_AboutPicture::kTextSize];
    std::snprintf(first, sizeof first, "%s Ver %s", kProductName, xh::ids::kChStripShortVersion);
    char second[DGM_AboutPicture::kTextSize];
    std::snprintf(second, sizeof second, "%s", kLegalNotice);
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
    overlay->Hide();
    AddControlToMainHoverLayer(overlay);
}

void ZChannel_StripEditor::BuildUnavailableOverlay() {
    auto* overlay = ZBitmapPicture::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagUnavailableOverlay,
                                           GetBitmap("klcs_bak_ave.png"), {0, 0});
    overlay->Hide();
    AddControlToMainHoverLayer(overlay);
    mUnavailablePicture = overlay;
}

// ---- layout of the EQ meters ----

void ZChannel_StripEditor::ArrangeEqMeters() {
    if (!GetParameterStorage()) return;
    ZControl* left = GetVuMeterList().FindByTag(1, 0);
    ZControl* right = GetVuMeterList().FindByTag(2, 0);
    ZControl* cover = GetControlList().FindByTag(kTagEqMeterCover, 0);
    if (!left || !right || !cover) {
        WMQ_ASSERT("( 0 != theEqMeterL ) && ( 0 != theEqMeterR ) && ( 0 != theDisableEqMeterL )", kSource, __LINE__);
        return;
    }
    if (mStereo) {
        right->Show();
        cover->Hide();
        left->SetRect(kEqMeterLeft);
    } else {
        right->Hide();
        cover->Show();
        left->SetRect(kEqMeterRight);
    }
    SetDirty(true);
}

bool ZChannel_StripEditor::IsAnyGuideDialOpen() {
    for (PaneList* list : {&mCompGuideDials, &mEqGuideDials}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(list->GetAtChecked(i));
            if (guide && !guide->IsClosed()) return true;
        }
    }
    return false;
}

// ---- behaviour ----

namespace {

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

int32_t LedOfBand(int32_t inBand) {
    return inBand == 1 ? kTagLowLed : inBand == 2 ? kTagMidLed : inBand == 3 ? kTagHighLed : -1;
}

void ShowHighlightOf(ZControl* inControl, bool inOn, bool inRedraw) {
    if (auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(inControl))
        knob->ShowHighlight(inOn, inRedraw);
    else if (auto* dial = dynamic_cast<ZDGM_EditDialImp*>(inControl))
        dial->ShowHighlight(inOn, inRedraw);
    else if (auto* text = dynamic_cast<ZDGM_FontTextEdit*>(inControl))
        text->ShowHighlight(inOn, inRedraw);
}

}  // namespace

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

bool ZChannel_StripEditor::StorageSwitch(int32_t inIndex) {
    ZParameterStorageBase* storage = GetParameterStorage();
    return storage && inIndex < storage->GetNumParameters() && storage->GetSwitchValue(inIndex);
}

bool ZChannel_StripEditor::IsBrowserOpen() {
    ZControl* dialog = FindControl(kTagBrowser);
    return dialog && dialog->IsVisible();
}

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
    auto* pane = static_cast<ZPane*>(inData);
    if (!pane) return;
    if (inCode == kMessageHighlightOff || inCode == kMessageHighlightOn)
        OnHighlightMessage(pane, inCode == kMessageHighlightOn);
    else if (inCode >= kMessagePress && inCode <= kMessageRelease)
        OnValueTextMessage(pane, inCode);
}

bool ZChannel_StripEditor::HandleMessage(int32_t inCode, void* inData) {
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
    mCurveCore.SetNormalizedValue(GetParameterStorage(), inIndex, inValue);
    ZOldHoverGuiEditor::SetParameterValue(inIndex, inValue);
    if (!mBuilt) return;
    if (inIndex >= 1 && inIndex <= chstrip::kMorphColumns) {
        ZChannel_StripEffect* effect = StripEffect();
        if (effect && effect->GetMorphFlag()) {
            effect->SetMorphFlag(0);
            return;
        }
        SetMorphModified(CheckMorphModified());
        if (effect) effect->SetMorphFlag(0);
    } else if (inIndex == kEqualizerBypass) {
        UpdateEqSection();
        UpdateTotalGainSection();
    } else if (inIndex == kCompressorBypass) {
        UpdateCompressorSection();
        UpdateTotalGainSection();
    }
}

void ZChannel_StripEditor::SyncParameters() {
    ZParameterStorageBase* storage = GetParameterStorage();
    if (GetControlList().Count() == 0 || !storage) return;
    std::vector<float> values;
    storage->CopyValues(values);
    if (values.size() == mSyncedValues.size() && std::equal(values.begin(), values.end(), mSyncedValues.begin()))
        return;
    if (size_t(kMorph) < values.size()) SetParameterValue(kMorph, values[size_t(kMorph)]);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == size_t(kMorph)) continue;
        if (i >= mSyncedValues.size() || !(mSyncedValues[i] == values[i])) SetParameterValue(int32_t(i), values[i]);
    }
    mSyncedValues = std::move(values);
}

void ZChannel_StripEditor::OnSampleRate(double inRate) {
    mCurveCore.SetSampleRate(inRate);
    if (mEqGraph) mEqGraph->SetDirty(true);
}

// ---- sections ----

void ZChannel_StripEditor::ApplySectionState(ZControl* inControl, bool inBypassed, bool inWithMouse) {
    if (!inControl) return;
    if (inWithMouse) inControl->SetMouseEnabled(!inBypassed && !IsBrowserOpen());
    inControl->SetEnabled(!inBypassed);
}

void ZChannel_StripEditor::UpdateCompressorSection() {
    ZControl* cover = FindControl(kTagCompressorCover);
    if (!cover) return;
    const bool bypassed = StorageSwitch(kCompressorBypass);
    bypassed ? cover->Show() : cover->Hide();
    for (int32_t i = 0; i < mCompKnobs.Count(); ++i) {
        ZControl* knob = mCompKnobs.GetAtChecked(i);
        if (knob && knob->GetTag() != kDrive) ApplySectionState(knob, bypassed);
    }
    for (int32_t i = 0; i < mCompGuideDials.Count(); ++i) {
        if (ZControl* guide = mCompGuideDials.GetAtChecked(i)) {
            guide->SetMouseEnabled(false);
            guide->SetEnabled(false);
        }
    }
    ApplySectionState(FindControl(chstrip::kKnee), bypassed);
    for (int32_t i = 0; i < mCompValueTexts.Count(); ++i) ApplySectionState(mCompValueTexts.GetAtChecked(i), bypassed);
    for (int32_t i = 0; i < mCompGuideTexts.Count(); ++i)
        ApplySectionState(mCompGuideTexts.GetAtChecked(i), bypassed, false);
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

void ZChannel_StripEditor::SetControlsMouseEnabled(bool inOn) {
    const bool compBypassed = StorageSwitch(kCompressorBypass);
    const bool eqBypassed = StorageSwitch(kEqualizerBypass);
    if (ZControl* button = FindControl(kCompressorBypass)) button->SetMouseEnabled(inOn);
    if (compBypassed) {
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
    if (!effect || !storage || storage->GetNumParameters() <= kMorph) return false;
    const chstrip::MorphRows rows = effect->GetMorphTable();
    const float morph = storage->NormalizedToPlain(kMorph, storage->GetNormalizedValue(kMorph));
    const float position = morph / chstrip::kMorphStepsPerRow;
    const auto row = int16_t(position);
    const float fraction = position - float(row);
    int32_t lower = -1;
    for (int32_t r = row; r >= 0; --r) {
        if (chstrip::IsMorphRowComplete(rows, r)) {
            lower = r;
            break;
        }
    }
    int32_t upper = chstrip::kMorphRows - 1;
    for (int32_t r = row + 1; r < chstrip::kMorphPositions; ++r) {
        if (chstrip::IsMorphRowComplete(rows, r)) {
            upper = r;
            break;
        }
    }
    const bool lowerComplete = lower >= 0;
    const bool upperComplete = upper > row && chstrip::IsMorphRowComplete(rows, upper);
    if (!lowerComplete && !upperComplete) return false;
    for (int32_t j = 0; j < chstrip::kMorphColumns; ++j) {
        const int32_t id = chstrip::MorphColumnParameter(j);
        const auto current = int32_t(storage->NormalizedToPlain(id, storage->GetNormalizedValue(id)));
        int32_t expected;
        if (lowerComplete && upperComplete) {
            const float low = rows[size_t(lower)][size_t(j)];
            const float high = rows[size_t(upper)][size_t(j)];
            expected = int16_t((high - low) * fraction + low);
        } else {
            expected = rows[size_t(lowerComplete ? lower : upper)][size_t(j)];
        }
        if (expected != current) return true;
    }
    return false;
}

void ZChannel_StripEditor::SetMorphModified(bool inModified) {
    ZDGM_MorphDial* dial = MorphDial();
    if (!dial) {
        WMQ_ASSERT("0 != theDial", kSource, __LINE__);
        return;
    }
    dial->SetMorphModified(inModified);
}

// ---- highlight ----

void ZChannel_StripEditor::OnHighlightMessage(ZPane* inPane, bool inOn) {
    if (!inPane) return;
    if (inPane != mEqGraph) {
        HighlightParameter(inPane->GetTag(), inOn);
        return;
    }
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
    if (inPane->GetTag() != kDrive) {
        HighlightParameter(inPane->GetTag(), inCode != kMessageRelease);
        return;
    }
    auto* text = dynamic_cast<ZDGM_FontTextEdit*>(inPane);
    auto* drive = dynamic_cast<ZDGM_EditDialImp*>(mCompKnobs.FindByTag(kDrive, 0));
    if (text && drive) drive->BeginHighlight(text->GetLastTime());
}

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
    for (int32_t i = 0; i < mCompValueTexts.Count(); ++i) {
        ZControl* text = mCompValueTexts.GetAtChecked(i);
        if (!text) continue;
        const int32_t t = text->GetTag();
        if (!all && t != inTag) continue;
        const bool on = inOn && !(all && t == kDrive);
        ShowHighlightOf(text, on, !bypassed);
        ZControl* knob = mCompKnobs.FindByTag(t, 0);
        if (t == kDrive)
            ShowHighlightOf(knob, on, true);
        else
            ShowHighlightOf(knob, inOn, !bypassed);
    }
    if (all) {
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
        const bool redraw = !eqBypassed || (t == kTotalGain && eqBypassed && !compBypassed);
        ShowHighlightOf(text, inOn, redraw);
        ShowHighlightOf(mEqKnobs.FindByTag(t, 0), inOn, redraw);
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
    if (!inNewPane || !inPreviousPane) return;
    const int32_t a = inNewPane->GetTag();
    const int32_t b = inPreviousPane->GetTag();
    if (a == b) return;
    const bool toGraph = mEqGraph && inNewPane == mEqGraph;
    const int32_t band = mEqGraph ? mEqGraph->GetSelectedBand() : -1;

    if (b == kDrive) {
        auto* drive = dynamic_cast<ZDGM_EditDialImp*>(mCompKnobs.FindByTag(kDrive, 0));
        if (!drive) return;
        drive->EndHighlightIfActive(a != kMorph);
    } else if (b == kMorph) {
        ZDGM_MorphDial* dial = MorphDial();
        if (!dial) return;
        dial->EndHighlightIfActive(true);
        if (!toGraph) HighlightParameter(a, true);
    } else {
        ZControl* found = mCompGuideDials.FindByTag(b, 0);
        if (!found) found = mEqGuideDials.FindByTag(b, 0);
        auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(found);
        if (!guide) return;
        if (toGraph) {
            guide->CloseIfOpen(false);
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
    if (mMouseLatch) return false;
    ZPane* focus = GetFocusPane();
    ZControl* button = FindControl(kTagMorphDataButton);
    ZControl* dialog = FindControl(kTagBrowser);
    if (focus && focus == button && dialog && IsBrowserOpen())
        SetFocusPane(dialog);
    else if (focus && focus == dialog && !IsBrowserOpen() && button)
        SetFocusPane(button);
    const bool taken = ZOldHoverGuiEditor::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    mKeyLatch = taken ? 1 : 0;
    return taken;
}

bool ZChannel_StripEditor::OnKeyCommand(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                        uint32_t inTime) {
    if (mMouseLatch) return false;
    mKeyLatch = 0;
    return ZOldHoverGuiEditor::OnKeyCommand(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZChannel_StripEditor::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    if (inEvent) inEvent->SetDoubleClickTime(500);
    if (mKeyLatch) return false;
    ZPane* previous = GetFocusPane();
    if (mEqGraph && previous == mEqGraph) mEqGraph->EndKeyboardAdjust();
    // The calls below may delete panes; a deleted one leaves the focus and capture roles.
    previous = GetFocusPane();
    const bool taken = ZOldHoverGuiEditor::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    mMouseLatch = taken ? 1 : 0;
    if (previous && !GetPaneList().Contains(previous)) previous = nullptr;
    OnFocusPaneChanged(GetCapturePane(), previous);
    return taken;
}

bool ZChannel_StripEditor::OnMouseMove(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    if (mKeyLatch) return false;
    const bool taken = ZOldHoverGuiEditor::OnMouseMove(inEvent, inPoint, inButtons, inModifiers, inTime);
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
    OnFocusPaneChanged(GetHoverPane(), previous);
    return taken;
}

void ZChannel_StripEditor::OnFocusGainedHook() {
    ClearInputLatches();
}

void ZChannel_StripEditor::OnFocusLostHook() {
    ClearInputLatches();
    ZPane* focus = GetFocusPane();
    if (!focus) return;
    if (auto* dial = dynamic_cast<ZDGM_EditDialImp*>(focus)) {
        dial->EndHighlightIfActive(true);
        return;
    }
    Message(kMessageHighlightOff, focus);
    if (!GetPaneList().Contains(focus)) return;
    if (focus == mEqGraph) mEqGraph->ClearInputFlags();
    if (auto* text = dynamic_cast<ZDGM_FontTextEdit*>(focus)) text->ClearPressed();
}

// ---- browser, about view, availability ----

void ZChannel_StripEditor::OpenMorphDataBrowser() {
    ZControl* dialog = FindControl(kTagBrowser);
    ZControl* button = FindControl(kTagMorphDataButton);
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
    if (!mManager || !dialog->IsChosen()) return;
    KLMD_Data* entry = mManager->GetCurrent();
    if (!entry || entry->IsFolder()) return;
    ZChannel_StripEffect* effect = StripEffect();
    ZParameterStorageBase* storage = GetParameterStorage();
    if (!effect || !storage) return;
    effect->LoadMorphData(entry->GetData(), entry->GetSize());
    effect->SetMorphDataName(entry->GetName());
    effect->ApplyMorph(kMorph, storage->GetNormalizedValue(kMorph));
    SetMorphModified(false);
    button->SetDirty(true);
    UpdateHostParameter(-1);
}

void ZChannel_StripEditor::RefreshMorphDataBrowser(bool inFlag) {
    if (!mManager) return;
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
    mInputAvailable = inAvailable;
}

void ZChannel_StripEditor::OnIdleHook(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    if (!mLinked || !mAvailability || !mBuilt) return;
    const bool available = mAvailability->IsInputAvailable();
    if (available != mInputAvailable) SetInputAvailable(available);
}
