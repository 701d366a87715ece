// The channel-strip editor as built: which layer holds which pane, what lies above what,
// the mono and stereo arrangement of the EQ meters (also switched on an open editor), the
// about texts, and frames drawn over the art.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "controls/zpicture.h"
#include "dgm_aboutpicture.h"
#include "gui/zbitmap.h"
#include "qpn3host/editorsession.h"
#include "gui/zhoverview.h"
#include "strip_editor_fixture.h"
#include "xh/chstrip_ids.h"
#include "zdgm_compgraph.h"
#include "zdgm_editdial.h"
#include "zdgm_eqgraph.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_guidedial.h"

namespace chguitest {
namespace {

using namespace chstrip::gui;

// Fourteen tags: 1 to 3 and 7 to 9 are found in the compressor lists, 10 to 17 in the EQ lists.
// Tag 0, the drive, is left out because it has no guide dial or guide text.
const std::set<int32_t> kGuideTags = {1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// Searches from the bottom of the layer upwards, so the result doubles as the stacking position: a
// larger index lies above a smaller one. Gives the first match, or -1 when no pane of the layer
// has the tag.
int32_t IndexIn(ZView* layer, int32_t tag) {
    for (int32_t i = 0; i < layer->GetPaneCount(); ++i)
        if (layer->GetPaneAt(i)->GetTag() == tag) return i;
    return -1;
}

TEST_F(StripEditorTest, HoverLayerHoldsTheOnDemandPanesHidden) {
    OpenEditor(false);
    ZView* hover = MainView()->GetHoverLayer();
    // Multisets, so a guide dial or text built twice for one tag makes the comparison below fail;
    // a plain set would swallow the duplicate.
    std::multiset<int32_t> guideDials, guideTexts;
    std::set<int32_t> others;
    for (int32_t i = 0; i < hover->GetPaneCount(); ++i) {
        ZPane* pane = hover->GetPaneAt(i);
        EXPECT_FALSE(pane->IsVisible()) << "tag " << pane->GetTag();
        if (dynamic_cast<ZDGM_GuideUpperDial*>(pane))
            guideDials.insert(pane->GetTag());
        else if (dynamic_cast<ZDGM_FontTextEdit*>(pane))
            guideTexts.insert(pane->GetTag());
        else
            others.insert(pane->GetTag());
    }
    EXPECT_EQ(guideDials, std::multiset<int32_t>(kGuideTags.begin(), kGuideTags.end()));
    EXPECT_EQ(guideTexts, std::multiset<int32_t>(kGuideTags.begin(), kGuideTags.end()));
    EXPECT_EQ(others, (std::set<int32_t>{kTagBrowser, kTagAboutPicture, kTagMorphOverlay, kTagUnavailableOverlay}));
    // 14 guide dials, 14 guide texts and the four other panes. The count also catches a second
    // copy of one of those four, which the plain set cannot show.
    EXPECT_EQ(hover->GetPaneCount(), 32);

    // Each guide dial is paired with its knob and with the value and guide texts of its tag.
    for (ZTemplatePaneCollection<ZControl>* knobs : {&editor->CompKnobs(), &editor->EqKnobs()}) {
        for (int32_t i = 0; i < knobs->Count(); ++i) {
            auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(knobs->GetAtChecked(i));
            // The compressor list also holds the drive dial, which has no guide dial to pair with,
            // so knobs of another class are passed over.
            if (!knob) continue;
            ASSERT_NE(knob->GetGuideDial(), nullptr) << knob->GetTag();
            EXPECT_EQ(knob->GetGuideDial()->GetTag(), knob->GetTag());
            // Comparing tags alone would accept a dial that was made but never attached; the knob
            // must point at a pane that really sits in the hover layer.
            EXPECT_TRUE(hover->ContainsPane(knob->GetGuideDial()));
        }
    }
    // The captured assertions must be empty as well: the editor can report a failed condition and
    // still carry on, which the checks on panes alone might not reveal.
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

TEST_F(StripEditorTest, MainLayerHoldsTheRestAndDriveHasNoGuide) {
    OpenEditor(false);
    ZView* main = MainView()->GetMainLayer();
    int32_t mainTexts = 0;
    for (int32_t i = 0; i < main->GetPaneCount(); ++i) {
        ZPane* pane = main->GetPaneAt(i);
        // The counterpart of the hover layer test: a guide dial that strayed into this layer fails
        // here.
        EXPECT_EQ(dynamic_cast<ZDGM_GuideUpperDial*>(pane), nullptr);
        if (dynamic_cast<ZDGM_FontTextEdit*>(pane)) ++mainTexts;
        const bool hiddenByLayout = pane == Meter(2);  // the mono layout shows one EQ meter
        // The section covers show only while their bypasses are on (both off by default).
        const int32_t tag = pane->GetTag();
        const bool sectionCover = tag == kTagCompressorCover || tag == kTagEqCover || tag == kTagTotalGainCover;
        // The expected visibility is worked out per pane, so a pane newly added to this layer must
        // start visible or be named in this condition.
        if (tag == kTagAboutClose || hiddenByLayout || sectionCover)
            EXPECT_FALSE(pane->IsVisible()) << "tag " << pane->GetTag();
        else
            EXPECT_TRUE(pane->IsVisible()) << "tag " << pane->GetTag();
    }
    EXPECT_EQ(mainTexts, 15);  // six compressor texts, the drive text and eight EQ texts

    // Seven knobs against six guide dials, and seven value texts against six guide texts: the
    // difference of one is the drive in both pairs.
    EXPECT_EQ(editor->CompKnobs().Count(), 7);
    EXPECT_EQ(editor->CompGuideDials().Count(), 6);
    EXPECT_EQ(editor->CompValueTexts().Count(), 7);
    EXPECT_EQ(editor->CompGuideTexts().Count(), 6);
    for (auto* list : {&editor->EqKnobs(), &editor->EqGuideDials(), &editor->EqValueTexts(), &editor->EqGuideTexts()})
        EXPECT_EQ(list->Count(), 8);

    // Drive: a dial and a main text, no guide dial and no guide text.
    EXPECT_NE(dynamic_cast<ZDGM_DriveDial*>(editor->CompKnobs().FindByTag(0, 0)), nullptr);
    EXPECT_NE(editor->CompValueTexts().FindByTag(0, 0), nullptr);
    EXPECT_EQ(editor->CompGuideDials().FindByTag(0, 0), nullptr);
    EXPECT_EQ(editor->CompGuideTexts().FindByTag(0, 0), nullptr);
    // Compares pointers: the editor must hand out the storage's own manager, not another one with
    // equal contents.
    EXPECT_EQ(editor->GetMorphDataManager(), storage->GetMorphDataManager());
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

TEST_F(StripEditorTest, GraphsAndButtonLieAboveTheSectionPictures) {
    OpenEditor(false);
    ZView* main = MainView()->GetMainLayer();
    const int32_t pictures[] = {kTagCompressorCover, kTagEqCover, kTagTotalGainCover};
    const int32_t above[] = {kTagCompressorGraph, kTagEqGraph, kTagMorphDataButton};
    // Tries all nine pairs. The covers appear when a section is bypassed, and a graph or button
    // with a smaller index would then be painted over.
    for (int32_t top : above)
        for (int32_t picture : pictures) EXPECT_GT(IndexIn(main, top), IndexIn(main, picture)) << top;
    // The closing pane spans the whole panel, so being last puts it above the rest of this layer
    // once it is shown.
    EXPECT_EQ(IndexIn(main, kTagAboutClose), main->GetPaneCount() - 1);

    // The hit search finds the later pane first.
    const struct {
        ZPoint at;
        int32_t tag;
    } hits[] = {{{100, 20}, kTagAboutOpen}, {{400, 15}, kTagMorphDataButton}, {{89, 71}, chstrip::kAttack}};
    // The points also show that hidden panes are passed over: the hidden closing pane covers all
    // three and lies on top, yet the pane below is found. The point 89, 71 is the middle of the 13
    // by 13 knob at 83, 65.
    for (const auto& h : hits) {
        ZPane* pane = editor->FindPaneAt(&event, h.at, 0, 0, 1000);
        ASSERT_NE(pane, nullptr) << h.tag;
        EXPECT_EQ(pane->GetTag(), h.tag);
    }
}

// Every pane where the panel's layout puts it (stereo, so each meter keeps its own place).
TEST_F(StripEditorTest, PanesSitWhereTheLayoutPutsThem) {
    OpenEditor(true);
    const struct {
        int32_t tag, x, y;
    } knobs[] = {{1, 83, 65},   {2, 83, 83},   {3, 83, 101},  {7, 83, 197},  {8, 83, 215},
                 {9, 83, 179},  {17, 474, 223}, {10, 474, 171}, {11, 474, 189}, {12, 387, 171},
                 {13, 387, 189}, {14, 387, 153}, {15, 300, 171}, {16, 300, 189}};
    for (const auto& k : knobs) {
        ZControl* knob = editor->CompKnobs().FindByTag(k.tag, 0);
        // A tag belongs to either the compressor or the EQ list, so a miss in the first falls
        // through to the second. Tag 17, for example, is found only among the EQ knobs.
        if (!knob) knob = editor->EqKnobs().FindByTag(k.tag, 0);
        ASSERT_NE(knob, nullptr) << k.tag;
        // The table gives just the top left corner, as these knobs are all 13 pixels square: tag 1
        // at 83, 65 must end at 96, 78. The drive dial is 56 square and is checked separately
        // below.
        EXPECT_EQ(knob->GetRect(), (ZRect{k.x, k.y, k.x + 13, k.y + 13})) << k.tag;
    }
    // Widths are 25 or 30, and a wider text starts 5 pixels further left, so a column shares its
    // right edge: 104 + 30 and 109 + 25 both give 134.
    const struct {
        int32_t tag, x, y, width;
    } texts[] = {{1, 109, 66, 25},  {2, 109, 84, 25},  {3, 109, 102, 25}, {7, 104, 198, 30}, {8, 109, 216, 25},
                 {9, 109, 180, 25}, {0, 190, 221, 25}, {17, 495, 224, 25}, {10, 490, 172, 30}, {11, 495, 190, 25},
                 {15, 316, 172, 30}, {16, 321, 190, 25}, {12, 403, 172, 30}, {13, 408, 190, 25}, {14, 408, 154, 25}};
    for (const auto& t : texts) {
        const ZRect rect{t.x, t.y, t.x + t.width, t.y + 11};
        ZControl* text = editor->CompValueTexts().FindByTag(t.tag, 0);
        if (!text) text = editor->EqValueTexts().FindByTag(t.tag, 0);
        ASSERT_NE(text, nullptr) << t.tag;
        EXPECT_EQ(text->GetRect(), rect) << t.tag;
        // The drive has a value text but no guide text, so the lookup below would end the test for
        // tag 0.
        if (t.tag == 0) continue;
        ZControl* guide = editor->CompGuideTexts().FindByTag(t.tag, 0);
        if (!guide) guide = editor->EqGuideTexts().FindByTag(t.tag, 0);
        ASSERT_NE(guide, nullptr) << t.tag;
        // The guide text has exactly the rectangle of the value text, so it covers the value when
        // it is shown from the hover layer. Move one and the other must follow.
        EXPECT_EQ(guide->GetRect(), rect) << t.tag;
    }
    EXPECT_EQ(editor->CompKnobs().FindByTag(0, 0)->GetRect(), (ZRect{174, 163, 230, 219}));
    const struct {
        int32_t tag;
        ZRect rect;
    } panes[] = {
        {kTagCompressorCover, {27, 57, 236, 233}}, {4, {29, 136, 146, 149}},
        {kTagEqCover, {283, 138, 533, 217}},       {kTagTotalGainCover, {283, 218, 533, 239}},
        {kTagLowLed, {283, 138, 309, 151}},        {kTagMidLed, {370, 138, 393, 151}},
        {kTagHighLed, {457, 138, 484, 151}},       {kTagEqMeterCover, {501, 58, 510, 132}},
        {19, {5, 265, 76, 302}},                   {18, {484, 265, 555, 302}},
        {20, {198, 214, 362, 306}},                {kTagCompressorGraph, {156, 57, 236, 132}},
        {kTagEqGraph, {285, 57, 496, 132}},        {kTagMorphDataButton, {314, 6, 531, 27}},
        {kTagBrowser, {311, 37, 543, 306}},        {kTagAboutOpen, {32, 10, 226, 27}},
        {kTagAboutPicture, {0, 0, 560, 315}},      {kTagAboutClose, {0, 0, 560, 315}},
        {kTagMorphOverlay, {0, 0, 560, 315}},      {kTagUnavailableOverlay, {0, 0, 560, 315}},
    };
    // The table mixes panes of the main and hover layers, and the same panel coordinates serve for
    // both.
    for (const auto& p : panes) {
        ZControl* pane = Pane(p.tag);
        ASSERT_NE(pane, nullptr) << p.tag;
        EXPECT_EQ(pane->GetRect(), p.rect) << p.tag;
    }
    // This meter ends at 130, one pixel above the EQ meters, which end at 131. The heights are 71
    // and 72 and must not be evened out.
    EXPECT_EQ(Meter(0)->GetRect(), (ZRect{244, 59, 249, 130}));
    EXPECT_EQ(Meter(2)->GetRect(), (ZRect{512, 59, 517, 131}));
    auto* comp = dynamic_cast<ZDGM_CompGraph*>(Pane(kTagCompressorGraph));
    ASSERT_NE(comp, nullptr);
    // The plot area lies inside the graph pane: 18 pixels in from the left, 5 from the top and
    // right and 13 from the bottom, which leaves a 57 pixel square. The EQ graph differs in its
    // left inset, 17, and its width.
    EXPECT_EQ(comp->GetPlotRect(), (ZRect{174, 62, 231, 119}));
    EXPECT_EQ(editor->GetEqGraph()->GetPlotRect(), (ZRect{302, 62, 491, 119}));
}

TEST_F(StripEditorTest, StereoFlagArrangesTheEqMeters) {
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        OpenEditor(stereo);
        ZControl* left = Meter(1);
        ZControl* right = Meter(2);
        ZControl* cover = Pane(kTagEqMeterCover);
        ASSERT_TRUE(left && right && cover);
        EXPECT_EQ(editor->GetBackgroundName(), std::string(stereo ? "klcs_bak.png" : "MONO_klcs_bak.png"));
        // In mono the left meter takes the place that the right one has in stereo, x 512 to 517.
        // The cover, x 501 to 510, then hides the spot at 504 to 509 that the left meter left
        // empty.
        EXPECT_EQ(left->GetRect(), stereo ? (ZRect{504, 59, 509, 131}) : (ZRect{512, 59, 517, 131}));
        EXPECT_TRUE(left->IsVisible());
        EXPECT_EQ(right->IsVisible(), stereo);
        EXPECT_EQ(cover->IsVisible(), !stereo);
        // The cover is shown or hidden but never moved, so its rectangle is the same in both
        // layouts.
        EXPECT_EQ(cover->GetRect(), (ZRect{501, 58, 510, 132}));
        // Closed inside the loop so that the second pass builds the stereo layout from scratch;
        // switching an open editor is the next test's subject.
        editor->Close();
    }
}

TEST_F(StripEditorTest, RebuildSwitchesLayoutsOnTheOpenEditor) {
    OpenEditor(false);
    // Taken before the first switch, as the reference for the pane count after each one.
    const int32_t panes = editor->GetPaneList().Count();
    // Starting from mono, this goes to stereo, back, and to stereo again, so a switch that works
    // only once or only in one direction is caught.
    for (const bool stereo : {true, false, true}) {
        SCOPED_TRACE(stereo ? "to stereo" : "to mono");
        editor->SetStereo(stereo);
        const char* background = stereo ? "klcs_bak.png" : "MONO_klcs_bak.png";
        EXPECT_EQ(Meter(1)->GetRect(), stereo ? (ZRect{504, 59, 509, 131}) : (ZRect{512, 59, 517, 131}));
        EXPECT_EQ(Meter(2)->IsVisible(), stereo);
        EXPECT_EQ(Pane(kTagEqMeterCover)->IsVisible(), !stereo);
        EXPECT_STREQ(editor->GetMainBackground()->GetBackInfo().bitmap->GetName(), background);
        // The knobs repaint the new background under themselves.
        auto* knob = dynamic_cast<ZDGM_GuideLowerDial*>(editor->CompKnobs().FindByTag(1, 0));
        ASSERT_NE(knob, nullptr);
        // Knobs hold their own reference to the background. If a switch changed only the main
        // view, they would go on painting the old picture as a patch around themselves.
        EXPECT_STREQ(knob->GetBackInfo().bitmap->GetName(), background);
        // So does each guide dial where it shows its knob.
        for (auto* guides : {&editor->CompGuideDials(), &editor->EqGuideDials()})
            for (int32_t i = 0; i < guides->Count(); ++i) {
                auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(guides->GetAtChecked(i));
                ASSERT_NE(guide, nullptr);
                ASSERT_NE(guide->GetKnobBackground(), nullptr);
                EXPECT_STREQ(guide->GetKnobBackground()->GetName(), background) << guide->GetTag();
            }

        // No pane was made or lost, and every listed pane is still the editor's.
        EXPECT_EQ(editor->GetPaneList().Count(), panes);
        // The compressor meter and both EQ meters. The right EQ meter stays listed in mono too,
        // where it is merely hidden.
        EXPECT_EQ(editor->GetVuMeterList().Count(), 3);
        for (auto* list : {&editor->CompKnobs(), &editor->EqKnobs(), &editor->CompGuideDials(),
                           &editor->EqGuideDials(), &editor->CompValueTexts(), &editor->EqValueTexts(),
                           &editor->CompGuideTexts(), &editor->EqGuideTexts()})
            for (int32_t i = 0; i < list->Count(); ++i)
                EXPECT_TRUE(editor->GetPaneList().Contains(list->GetAtChecked(i)));
    }
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

TEST_F(StripEditorTest, ClosingForgetsEveryListedPane) {
    OpenEditor(true);
    // The lists and pointers checked below refer to panes that belong to the open editor, so
    // closing has to empty them or they would refer to panes that are gone.
    editor->Close();
    for (auto* list : {&editor->CompKnobs(), &editor->EqKnobs(), &editor->CompGuideDials(), &editor->EqGuideDials(),
                       &editor->CompValueTexts(), &editor->EqValueTexts(), &editor->CompGuideTexts(),
                       &editor->EqGuideTexts()})
        EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(editor->GetEqGraph(), nullptr);
    EXPECT_EQ(editor->GetUnavailablePicture(), nullptr);
    editor->SetStereo(false);  // nothing left to arrange
    // Switching a closed editor must do nothing quietly, whereas an open editor that lacks one of
    // its meters reports it, as the last test shows.
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

TEST_F(StripEditorTest, AboutTextsNameTheProductAndVersion) {
    OpenEditor(false);
    auto* about = dynamic_cast<DGM_AboutPicture*>(
        MainView()->GetHoverLayer()->GetPaneAt(IndexIn(MainView()->GetHoverLayer(), kTagAboutPicture)));
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->GetFirstText(), "Kaleo Strip Ver 1.2.2");
    // Pins the version constant by itself, so a version change has to touch both this line and the
    // full text above.
    EXPECT_STREQ(xh::ids::kChStripShortVersion, "1.2.2");
    EXPECT_GT(std::string(about->GetSecondText()).size(), 0u);
    // Both text lines are 11 pixels high and the second starts 14 lower, at 289 instead of 275.
    EXPECT_EQ(about->GetFirstTextRect(), (ZRect{20, 275, 260, 286}));
    EXPECT_EQ(about->GetSecondTextRect(), (ZRect{20, 289, 640, 300}));
}

// The handles' frames over the art: normal, highlighted once the band is selected, and the
// disabled frame (factor 2) when the section is off.
TEST_F(StripEditorTest, EqHandlesDrawTheirFrames) {
    OpenEditor(false);
    ZDGM_EqGraph* graph = editor->GetEqGraph();
    ASSERT_NE(graph, nullptr);
    // Asks the graph for the rectangle on each call, because a handle moves with its band's
    // parameters. The offset of 5 leads from its corner to the sampling point.
    auto centre = [&](int32_t band) {
        const ZRect r = graph->GetHandleRect(band);
        return ZPoint{r.left + 5, r.top + 5};
    };
    // Paints the whole editor onto a fresh screen and tells which frame of the band's art appears
    // at the handle. Bands count from 1, so entry 0 of the table is unused.
    auto frameOf = [&](int32_t band) {
        static const char* const kHandleArt[] = {nullptr, "klcs_mkr_low.png", "klcs_mkr_mid.png", "klcs_mkr_hig.png"};
        wmqtest::Screen screen(560, 315);
        editor->DrawAll(&screen.canvas, 1000);
        const ZPoint c = centre(band);
        return ArtFrameAt(screen, xh::art::findImage(kHandleArt[band]), c.x, c.y);
    };
    // Bands apart: low at its lowest frequency, high at its highest.
    SetStep(chstrip::kLowF, 4);
    // Steps 4, 64 and 124 lie 60 apart, which keeps one handle from being drawn over the point
    // where another is sampled.
    SetStep(chstrip::kMidF, 64);
    SetStep(chstrip::kHighF, 124);
    EXPECT_EQ(frameOf(1), 0);
    EXPECT_EQ(frameOf(2), 0);
    graph->SelectBand(2);
    EXPECT_EQ(frameOf(2), 1);
    // Selecting band 2 must leave the others alone, so band 3 still shows its normal frame.
    EXPECT_EQ(frameOf(3), 0);
    graph->SetEnabled(false);
    // Band 2 was highlighted a moment ago, so this also shows that the disabled frame takes
    // precedence over the highlighted one.
    EXPECT_EQ(frameOf(2), 2);
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());

    // With XH_CHSTRIP_EDITOR_PNG set, the whole panel is written there to look at.
    if (std::getenv("XH_CHSTRIP_EDITOR_PNG")) {
        // The checks above left the graph disabled; without this the picture would show its
        // handles in the disabled frame.
        graph->SetEnabled(true);
        wmqtest::Screen screen(560, 315);
        editor->DrawAll(&screen.canvas, 1000);
        WritePngIfAsked(screen, "XH_CHSTRIP_EDITOR_PNG");
    }
}

TEST_F(StripEditorTest, MissingPartsAreReported) {
    // Has to come before the editor is opened, because the manager is fetched while it is being
    // built.
    wrapper.effect = nullptr;  // no morph-data library to hand out
    OpenEditor(false);
    // The loop below would pass without checking anything if no report had been made.
    ASSERT_FALSE(wmqtest::AssertCapture::reports.empty());
    for (const auto& report : wmqtest::AssertCapture::reports)  // the editor's and the browser's
        EXPECT_EQ(report.expression, "0 != inManager");
    // The editor still opens without a manager and simply holds null, which is why the cases below
    // can go on using it.
    EXPECT_EQ(editor->GetMorphDataManager(), nullptr);

    // The cases run in this order on one editor. The last removes the right EQ meter for good, so
    // a case that needs both meters must come before it.
    const struct {
        std::function<void()> call;
        const char* expression;
    } cases[] = {
        {[&] { editor->PairGuideDial(nullptr); }, "0 != inGuideUpperDial"},
        {[&] { editor->PairGuideTexts(1, editor->CompValueTexts().GetAtChecked(0), nullptr); }, "0 != inGuideText"},
        {[&] {
             editor->RemoveVuMeter(Meter(2), true);
             editor->SetStereo(true);
         },
         "( 0 != theEqMeterL ) && ( 0 != theEqMeterR ) && ( 0 != theDisableEqMeterL )"},
    };
    for (const auto& c : cases) {
        // Drops the reports from opening and from the previous case, so that entry 0 is the first
        // one this call makes.
        wmqtest::AssertCapture::reports.clear();
        c.call();
        ASSERT_FALSE(wmqtest::AssertCapture::reports.empty()) << c.expression;
        // The expression is compared as text, spaces and brackets included, so rewording a
        // condition in the editor means changing it here too.
        EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, c.expression);
    }
    // Nothing was arranged: the one meter keeps the mono place and the cover shows.
    EXPECT_EQ(Meter(1)->GetRect(), (ZRect{512, 59, 517, 131}));
    // The switch to stereo checks its three panes before it touches any of them, so a missing
    // right meter leaves the left one and the cover as they were.
    EXPECT_TRUE(Pane(kTagEqMeterCover)->IsVisible());
}

}  // namespace
}  // namespace chguitest
