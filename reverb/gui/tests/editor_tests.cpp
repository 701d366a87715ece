// The reverb editor as a whole: backgrounds by type and bus, the zoom tags, the Room Size
// redraw, the state kept across closing, the about overlay, the handles in the full panel,
// and closing and opening again without growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dsp/zliveobjects.h"
#include "editor_fixture.h"

namespace reverbguitest {
namespace {

// Plays host and mouse to a complete editor, then reads the outcome from the graph, the control
// list, the storage and the wrapper's record of edits and bitmap requests. The fixture's
// constructor opens the editor and its destructor closes it, so each test body starts with an open
// one. The saved zoom, auto zoom and box state pass to the storage in Close and come back in Open.
// Controls do not outlive Close, so a test that goes on to use the graph or the box calls Open
// first and looks them up anew.
struct BackgroundCase {
    int16_t type;
    int32_t channels;
    const char* shown;
    const char* cached[3];
};

// The cached names stand in type order, 0 Hall, 1 Room, 2 Plate, so the shown name equals
// cached[type]. All three are expected whatever the type is.
const BackgroundCase kBackgrounds[] = {
    {2, 2, "Back_Plate.png", {"Back_Hall.png", "Back_Room.png", "Back_Plate.png"}},
    {2, 1, "MONO_Back_Plate.png", {"MONO_Back_Hall.png", "MONO_Back_Room.png", "MONO_Back_Plate.png"}},
    {1, 2, "Back_Room.png", {"Back_Hall.png", "Back_Room.png", "Back_Plate.png"}},
    {0, 1, "MONO_Back_Hall.png", {"MONO_Back_Hall.png", "MONO_Back_Room.png", "MONO_Back_Plate.png"}},
    // Any other count shows the stereo panel.
    {1, 6, "Back_Room.png", {"Back_Hall.png", "Back_Room.png", "Back_Plate.png"}},
};

class Backgrounds : public EditorTest, public ::testing::WithParamInterface<BackgroundCase> {
protected:
    // The base constructor already opens the editor, so type and channel count have to go in here;
    // setting them in SetUp would come too late for the background choice.
    Backgrounds() : EditorTest(GetParam().type, GetParam().channels) {}
};

TEST_P(Backgrounds, TypeAndBusPickTheBackground) {
    const BackgroundCase& c = GetParam();
    EXPECT_EQ(editor.GetMainBackground()->GetBackInfo().bitmap, editor.GetBitmap(c.shown));
    for (int32_t t = 0; t < 3; ++t) {
        EXPECT_STREQ(editor.GetBackgroundName(t), c.cached[t]);
        // GetBitmap above has asked for the shown name once more, so a count of 1 also proves that
        // a repeated lookup does not reach the wrapper again.
        EXPECT_EQ(std::count(wrapper.bitmapRequests.begin(), wrapper.bitmapRequests.end(), c.cached[t]), 1)
            << c.cached[t];
    }
    EXPECT_EQ(editor.GetMainView()->GetRect().right, 530);
    EXPECT_EQ(editor.GetMainView()->GetRect().bottom, 450);
    EXPECT_TRUE(asserts().empty());
}

INSTANTIATE_TEST_SUITE_P(Editor, Backgrounds, ::testing::ValuesIn(kBackgrounds));

class Editor : public EditorTest {};

// Menu values: 9 entries, index trunc(9 x value) held within 0..8.
TEST_F(Editor, ZoomTagsStepAndSelectWithinTheNineZooms) {
    editor.SetZoom(8);
    editor.SetParameterValue(sreverb::kTagZoomOut, 1.0f);
    EXPECT_EQ(Graph().GetSelectedZoom(), 8);
    // Zooming in means a shorter time span and so a lower index: 8 is the 50 s span, 0 the 500 ms
    // one.
    editor.SetParameterValue(sreverb::kTagZoomIn, 1.0f);
    EXPECT_EQ(Graph().GetSelectedZoom(), 7);
    editor.SetZoom(0);
    editor.SetParameterValue(sreverb::kTagZoomIn, 1.0f);
    EXPECT_EQ(Graph().GetSelectedZoom(), 0);
    const struct {
        float value;
        int32_t zoom;
    } menu[] = {{1.0f, 8}, {0.5f, 4}, {0.0f, 0}, {0.1f, 0}, {0.12f, 1}, {0.875f, 7}};
    // For example 0.12 x 9 = 1.08 gives 1 and 0.875 x 9 = 7.875 gives 7, while 1.0 x 9 = 9 is past
    // the last entry and is held at 8.
    for (const auto& m : menu) {
        editor.SetParameterValue(sreverb::kTagZoomMenu, m.value);
        EXPECT_EQ(Graph().GetSelectedZoom(), m.zoom) << m.value;
    }
    // The menu loop leaves zoom 7, so reading 8 shows that the editor limits the number; the
    // graph's own SetZoom ignores one out of range.
    editor.SetZoom(42);
    EXPECT_EQ(Graph().GetSelectedZoom(), 8);
    editor.SetParameterValue(sreverb::kTagAutoZoom, 0.5f);
    EXPECT_TRUE(Graph().IsAutoZoom());
    editor.SetParameterValue(sreverb::kTagAutoZoom, 0.49f);
    EXPECT_FALSE(Graph().IsAutoZoom());
}

TEST_F(Editor, RoomSizeRedrawsTheReverbTimeTextAndHandle) {
    // Drawing clears the dirty flags left from opening; without it the checks after the change
    // would prove nothing.
    editor.DrawAll(&canvas, 1000);
    auto& controls = editor.GetControlList();
    // Two controls can share a tag, so this walks the whole list instead of taking one match from
    // FindByTag.
    auto tagged = [&](int32_t tag) {
        std::vector<ZControl*> out;
        for (int32_t i = 0; i < controls.Count(); ++i)
            if (controls.GetAt(i)->GetTag() == tag) out.push_back(controls.GetAt(i));
        return out;
    };
    ASSERT_EQ(tagged(0).size(), 2u);  // the text field and the handle
    for (ZControl* c : tagged(0)) EXPECT_FALSE(c->IsDirty());
    // Only tag 3 is sent a value. The tag 0 controls get none of their own, so their dirty flags
    // must come from the dependence of the reverb time on Room Size.
    editor.SetParameterValue(3, storage.PlainToNormalized(3, 30.0f));
    for (ZControl* c : tagged(0)) EXPECT_TRUE(c->IsDirty());
    for (ZControl* c : tagged(4)) EXPECT_FALSE(c->IsDirty()) << "Diffusion";
}

TEST_F(Editor, ZoomAutoZoomAndFoldedBoxSurviveClosing) {
    editor.SetZoom(7);
    editor.SetParameterBoxOpen(false);
    editor.Close();
    EXPECT_EQ(storage.GetSavedZoom(), 7);
    EXPECT_FALSE(storage.GetSavedParameterBoxOpen());
    EXPECT_FALSE(storage.GetSavedAutoZoom());
    EXPECT_EQ(editor.GetGraph(), nullptr);
    EXPECT_EQ(editor.GetTypeAwareCount(), 0);
    Open();
    EXPECT_EQ(Graph().GetSelectedZoom(), 7);
    EXPECT_EQ(Box().GetState(), sreverb::ZSReverbParaBox::kClosed);
    EXPECT_EQ(Find<sreverb::ZSReverbMatrixMenu>(sreverb::kTagZoomMenu)->GetSelectedIndex(), 7);

    // Opening counts as open.
    Down({520, 10}, 1000);
    Up({520, 10}, 1000);
    editor.SetAutoZoom(true);
    // No idle pass has run since the click, so the editor closes with the box still on its way
    // open.
    editor.Close();
    EXPECT_TRUE(storage.GetSavedParameterBoxOpen());
    EXPECT_TRUE(storage.GetSavedAutoZoom());
    Open();
    EXPECT_EQ(Box().GetState(), sreverb::ZSReverbParaBox::kOpen);
    EXPECT_TRUE(Graph().IsAutoZoom());
}

// A storage handed over while the editor is open takes the state at closing.
TEST_F(Editor, StateGoesToTheStorageTheEditorHasAtClosing) {
    sreverb::ZSReverbStorage other(type_);
    other.Initialize(sreverb::kParameterTable, sreverb::ProgramTable(type_), sreverb::kProgramCount, 12);
    editor.HandleMessage(kZEditorStorage, &other);
    editor.SetZoom(2);
    // Closing here, while the local storage still exists, matters: the fixture's destructor closes
    // the editor only after that storage is gone.
    editor.Close();
    EXPECT_EQ(other.GetSavedZoom(), 2);
    // The fixture's storage has seen no Close yet, so it still holds the zoom it started with.
    EXPECT_EQ(storage.GetSavedZoom(), 4);
}

TEST_F(Editor, AboutOverlayOpensAtTheNameAndClosesAnywhere) {
    auto* about = Find<ZControl>(sreverb::kTagAboutPicture);
    auto* closer = Find<ZControl>(sreverb::kTagAboutClose);
    EXPECT_FALSE(about->IsVisible());
    EXPECT_FALSE(closer->IsVisible());
    Down({20, 10}, 1000);
    Up({20, 10}, 1000);
    EXPECT_TRUE(about->IsVisible());
    EXPECT_TRUE(closer->IsVisible());
    EXPECT_FALSE(closer->IsWheelEnabled());
    Down({300, 200}, 1100);
    Up({300, 200}, 1100);
    EXPECT_FALSE(about->IsVisible());
    EXPECT_FALSE(closer->IsVisible());
    // The closing click lies over the graph, so an empty list shows that the overlay kept it from
    // the controls beneath.
    EXPECT_TRUE(wrapper.edits.empty());
}

// Each handle takes the mouse in the full panel (over it lie the box and the overlays) and
// edits its own parameter.
TEST_F(Editor, EveryHandleFollowsADrag) {
    // At short spans some handles have no value that fits and refuse the press, which would fail
    // the ASSERT on Down.
    editor.SetZoom(8);  // every handle available
    for (int32_t tag = 0; tag < sreverb::kHandleCount; ++tag) {
        SCOPED_TRACE(tag);
        auto* handle = dynamic_cast<sreverb::ZSReverbKnob*>(editor.GetControlList().FindByTag(tag, 0));
        ASSERT_NE(handle, nullptr);
        const ZRect b = handle->GetBox();
        // GetBox counts from the graph's corner at (13, 30), the mouse from the editor's; 2 more
        // pixels land inside the box. A box at (239, 317) is grabbed at (254, 349).
        const ZPoint grab = {b.left + 13 + 2, b.top + 30 + 2};
        const ZRect before = handle->GetBox();
        // Edits left from the previous handle would fail the index check below.
        wrapper.edits.clear();
        ASSERT_TRUE(Down(grab, 1000));
        // Along the rail: to the right, up the HPF and Low Freq diagonals, down the LPF one
        // (whose handle starts at its top end).
        const int32_t dy = tag == 6 ? 1 : tag == 5 || tag == 9 ? -1 : 0;
        const int32_t dx = tag == 6 ? -1 : 1;
        for (int32_t d = 4; d <= 40; d += 4) Move({grab.x + dx * d, grab.y + dy * d}, 1000);
        // The release is back at the press point, yet the box must end up elsewhere: the last move
        // decides the value, not the release.
        Up({grab.x, grab.y}, 1000);
        EXPECT_FALSE(wrapper.edits.empty());
        for (const auto& e : wrapper.edits) EXPECT_EQ(e.index, tag);
        const ZRect after = handle->GetBox();
        EXPECT_TRUE(after.left != before.left || after.top != before.top);
    }
}

TEST_F(Editor, MixSliderEditsTheMix) {
    auto* slider = Find<sreverb::ZSReverbSlider>(10);
    ASSERT_NE(slider, nullptr);
    Down({360, 432}, 1000);
    Up({360, 432}, 1000);
    // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_EQ(wrapper.edits.back().index, 10);
    EXPECT_LT(wrapper.edits.back().value, 0.2f);
}

TEST_F(Editor, ClosingAndOpeningAgainLeavesNothingBehind) {
    auto counts = [&] {
        std::vector<int32_t> c = {editor.GetPaneList().Count(), editor.GetControlList().Count(),
                                  editor.GetVuMeterList().Count(), editor.GetBitmapList().Count(),
                                  editor.GetTypeAwareCount()};
        // The live object counts catch an object that has left the editor's lists but was never
        // destroyed.
        for (int32_t kind = 0; kind < kZLiveKindCount; ++kind) c.push_back(ZLiveObjects::Count(ZLiveKind(kind)));
        return c;
    };
    const std::vector<int32_t> first = counts();
    EXPECT_EQ(first[4], 17);  // menu, slider, 2 meters, 2 zoom buttons, box, 10 fields
    for (int32_t i = 0; i < 5; ++i) {
        editor.Close();
        EXPECT_EQ(editor.GetPaneList().Count(), 0);
        Open();
        // Each round is compared with the first opening, not the previous round, so even one
        // object gained per round shows.
        EXPECT_EQ(counts(), first) << i;
    }
}

}  // namespace
}  // namespace reverbguitest
