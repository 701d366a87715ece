// Editors built from layout records: the control each type makes, the settings each record
// applies, one multi button per tag, and the old editors' placement.
#include <memory>
#include <string>

#include "controls/zbutton.h"
#include "controls/zdial.h"
#include "controls/zmatrixmenu.h"
#include "controls/zmultibutton.h"
#include "controls/zpicture.h"
#include "controls/zslider.h"
#include "controls/ztextedit.h"
#include "controls/ztoggleswitch.h"
#include "editor_fixture.h"
#include "film_strip.h"
#include "old/zoldguieditor.h"

namespace {

using namespace wmqtest;

// Sets the placement only. Other fields keep the record's defaults, so each test shows the effect
// of just the fields it fills in.
ZControlLayoutRecord Record(int32_t type, int32_t tag, int32_t x, int32_t y, int32_t width, int32_t height) {
    ZControlLayoutRecord r;
    r.type = type;
    r.tag = tag;
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return r;
}

class LayoutTable : public EditorTest {
protected:
    // The bitmaps are registered before any record asks for them by name. The strip has four
    // frames of 20 by 10, and the 120 by 90 background later gives the old editor's main view its
    // size.
    LayoutTable() {
        RegisterFilmStrip(wrapper, "strip.png", 20, 10, 4);
        RegisterBackground(wrapper, "back.png", 120, 90);
        Open();
        editor.SetSize(200, 200);
    }
    template <class T>
    T* Build(const ZControlLayoutRecord& r) {
        // The table call hands nothing back, so the control is taken from the end of the list. The
        // cast gives null for another type. A record that adds no control, such as a meter, would
        // leave an older control at the end, so this helper does not suit it.
        editor.BuildFromTable(&r, 1);
        ZControl* last = editor.GetControlList().GetAtChecked(editor.GetControlList().Count() - 1);
        return dynamic_cast<T*>(last);
    }
};

TEST_F(LayoutTable, ClickButtonRecord) {
    const ZControlLayoutRecord r = Record(3, 4, 10, 10, 40, 20);
    auto* button = Build<ZClickButton>(r);
    ASSERT_NE(button, nullptr);
    // Records hold sizes while rectangles hold edges: 10 + 40 = 50 and 10 + 20 = 30.
    EXPECT_EQ(button->GetRect(), (ZRect{10, 10, 50, 30}));
    EXPECT_EQ(button->GetHitRect(), (ZRect{10, 10, 50, 30}));  // hit size 0: not applied
    EXPECT_EQ(button->GetTag(), 4);
    EXPECT_EQ(button->GetClickFlags(), 1);
    EXPECT_EQ(button->GetParent(), editor.GetRootView());

    // A hit rect applies only when both sizes are non-zero.
    ZControlLayoutRecord half = Record(3, 5, 0, 0, 10, 10);
    // The width is set and the height is left at zero, so the hit position is ignored as well and
    // the hit rectangle stays that of the control.
    half.hitX = 2;
    half.hitWidth = 5;
    EXPECT_EQ(Build<ZClickButton>(half)->GetHitRect(), (ZRect{0, 0, 10, 10}));
    ZControlLayoutRecord full = half;
    full.hitY = 3;
    full.hitHeight = 4;
    // Position plus size: 2 + 5 = 7 and 3 + 4 = 7.
    EXPECT_EQ(Build<ZClickButton>(full)->GetHitRect(), (ZRect{2, 3, 7, 7}));
}

TEST_F(LayoutTable, TextEditRecordPicksFontAndAlignment) {
    ZControlLayoutRecord r = Record(14, 1, 0, 0, 60, 20);
    // For a drawn font the glyph height serves as the font size, from which the font index is
    // chosen.
    r.glyphHeight = 10;
    r.textAlignment = 1;
    r.useTextColor = 1;
    r.textRed = 200;
    r.textEditMode = 2;
    r.textX = 4;
    r.textY = 2;
    r.textWidth = 50;
    r.textHeight = 16;
    auto* edit = Build<ZDrawTextEdit>(r);
    ASSERT_NE(edit, nullptr);
    // Size 10: the largest font not larger is 9 points, index 4 (not 3 as "11 or less"
    // would have it). Alignment 1: centred and vertically centred, 2 | 16 = 18.
    EXPECT_EQ(edit->GetFontInfo().fontIndex, 4);
    EXPECT_EQ(edit->GetFontInfo().flags, 18);
    EXPECT_EQ(edit->GetFontInfo().color, (ZColor{200, 0, 0}));
    EXPECT_EQ(edit->GetFontInfo().style, 0);
    EXPECT_EQ(edit->GetEditFlags(), 1);
    // Built like the other rectangles: 4 + 50 = 54 and 2 + 16 = 18.
    EXPECT_EQ(edit->GetTextRect(), (ZRect{4, 2, 54, 18}));
}

TEST_F(LayoutTable, FontIndexAlignmentAndEditModeTables) {
    // The steps lie at 11, 12, 14 and 18, and the rows test both sides of each: 17 still gives
    // index 1 and 18 gives 0. Sizes below 9, down to zero, fall back to the smallest font, index
    // 4.
    const struct {
        int32_t size;
        int32_t index;
    } fonts[] = {{0, 4}, {9, 4}, {10, 4}, {11, 3}, {12, 2}, {13, 2}, {14, 1}, {17, 1}, {18, 0}, {40, 0}};
    for (const auto& f : fonts) {
        ZControlLayoutRecord r = Record(16, 9, 0, 0, 10, 10);
        r.useTextColor = 1;
        r.glyphHeight = f.size;
        EXPECT_EQ(Build<ZDrawMatrixMenu>(r)->GetFontInfo().fontIndex, f.index) << f.size;
    }
    // Each code is 16 plus 1, 2 or 4. An alignment outside the known values, here -1, is treated
    // like 2.
    const struct {
        int32_t alignment;
        int32_t code;
    } alignments[] = {{0, 17}, {1, 18}, {2, 20}, {-1, 20}};
    for (const auto& a : alignments) {
        ZControlLayoutRecord r = Record(13, 9, 0, 0, 10, 10);
        r.bitmapName = "strip.png";
        // For a bitmap font these two fields give the size of one character cell, not a font size
        // as in the loop above.
        r.glyphWidth = 6;
        r.glyphHeight = 8;
        r.textAlignment = a.alignment;
        auto* edit = Build<ZAsciiFontTextEdit>(r);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetAsciiFontInfo().flags, a.code) << a.alignment;
        EXPECT_EQ(edit->GetAsciiFontInfo().glyphWidth, 6);
    }
    // The modes are not the flags themselves: 1 and 2 change places, 3 sets both bits, and 4,
    // which is outside the table, sets none.
    const struct {
        int32_t mode;
        int32_t flags;
    } modes[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}};
    for (const auto& m : modes) {
        ZControlLayoutRecord r = Record(14, 9, 0, 0, 10, 10);
        r.textEditMode = m.mode;
        auto* edit = Build<ZDrawTextEdit>(r);
        EXPECT_EQ(edit->GetEditFlags(), m.flags) << m.mode;
        EXPECT_EQ(edit->GetTextRect(), ZRect{});  // no text size: the draw rect
        EXPECT_EQ(edit->GetFontInfo().kind, 0);   // no text-colour flag: no font
    }
}

TEST_F(LayoutTable, MultiButtonRecordsOfOneTagMakeOneGroup) {
    ZControlLayoutRecord records[3];
    for (int32_t i = 0; i < 3; ++i) {
        // The three records share tag 7 and differ in position and button index. The shared tag is
        // what joins them into one group.
        records[i] = Record(12, 7, 20 * i, 0, 20, 10);
        records[i].multiButtonIndex = i;
        records[i].bitmapName = "strip.png";
        records[i].frameCount = 4;
    }
    // A control of the same tag that is not a group is passed over.
    ZControlLayoutRecord other = Record(3, 7, 0, 50, 10, 10);
    editor.BuildFromTable(&other, 1);
    // Counted after the plain button of tag 7 went in. The number is therefore also the index at
    // which the new group must appear.
    const int32_t before = editor.GetControlList().Count();
    editor.BuildFromTable(records, 3);
    ASSERT_EQ(editor.GetControlList().Count(), before + 1);
    auto* group = dynamic_cast<ZMultiButton*>(editor.GetControlList().GetAtChecked(before));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetTag(), 7);
    // The group itself has an empty rectangle; the placement from the records goes to its members.
    EXPECT_EQ(group->GetRect(), ZRect{});
    ASSERT_EQ(group->GetButtonCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(group->GetButtonIndex(i), i);
        auto* member = dynamic_cast<ZAnimOnOffButton*>(group->GetButton(i));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->GetRect(), (ZRect{20 * i, 0, 20 * i + 20, 10}));
        EXPECT_EQ(member->GetAnimInfo().frameCount, 4);
        EXPECT_EQ(member->GetAnimInfo().frameHeight, 10);
        // A single on/off button of type 5 with four frames would get mode 9, as the next test
        // shows. Members of a group are not adjusted by their frame count.
        EXPECT_EQ(member->GetMode(), kZOnWhileHeld | kZOffAtRelease);  // left as made
    }
    // Added for every record, kept once.
    int32_t inPaneList = 0;
    for (int32_t i = 0; i < editor.GetPaneList().Count(); ++i) inPaneList += editor.GetPaneList().GetAtChecked(i) == group;
    EXPECT_EQ(inPaneList, 1);
}

TEST_F(LayoutTable, OnOffButtonModeAndSliderOrientation) {
    // One or two frames select mode 3. Other counts, including zero, select mode 9.
    const struct {
        int32_t frames;
        int32_t mode;
    } buttons[] = {{1, 3}, {2, 3}, {3, 9}, {4, 9}, {0, 9}};
    for (const auto& b : buttons) {
        ZControlLayoutRecord r = Record(5, 9, 0, 0, 20, 10);
        r.frameCount = b.frames;
        EXPECT_EQ(Build<ZAnimOnOffButton>(r)->GetMode(), b.mode) << b.frames;
    }
    // Indexed by style. The first four styles give four different codes, and style 4, which is
    // outside the table, gives the same one as style 3.
    const int32_t orientation[] = {5, 9, 6, 10, 10};
    for (int32_t style = 0; style < 5; ++style) {
        ZControlLayoutRecord r = Record(9, 9, 0, 0, 20, 100);
        r.sliderStyle = style;
        r.sliderHandleWidth = 20;
        r.sliderHandleHeight = 8;
        auto* slider = Build<ZAnimSlider>(r);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetOrientation(), orientation[style]) << style;
        // The same record is built again as a toggle switch, which reads toggleStyle instead of
        // sliderStyle but must map it in the same way.
        r.type = 11;
        r.toggleStyle = style;
        EXPECT_EQ(Build<ZAnimToggleSwitch>(r)->GetOrientation(), orientation[style]) << style;
    }
    ZControlLayoutRecord r = Record(8, 9, 0, 0, 20, 100);
    r.sliderHandleWidth = 20;
    r.sliderHandleHeight = 8;
    auto* knob = Build<ZKnobSlider>(r);
    ASSERT_NE(knob, nullptr);
    // The handle takes its size from the two handle fields and starts at the origin.
    EXPECT_EQ(knob->GetHandleRect(), (ZRect{0, 0, 20, 8}));
}

TEST_F(LayoutTable, ButtonFramePresetsFollowTheFrameCount) {
    Screen screen(200, 200);
    // Draws the pane directly, without the editor, and turns the colour of one pixel back into a
    // frame number. This works because the strip's frames can be told apart by colour.
    auto frameAt = [&](ZPane* pane, int32_t x, int32_t y) {
        pane->Draw(&screen.canvas, 0);
        const ZRgba c = screen.At(x, y);
        return xh::art::frameOfCode({c.r, c.g, c.b});
    };
    // On/off presets by frame count 1, 2, 3, other: 1 {0,0,0,0}, 2 {0,1,1,0}, 3 {0,1,2,1},
    // 4 {0,1,2,3}; the frames of looks 1, 2 and 3 tell them apart.
    const struct {
        int32_t frames;
        const char* looks;
    } onOff[] = {{1, "000"}, {2, "110"}, {3, "121"}, {4, "123"}, {7, "123"}};
    for (const auto& c : onOff) {
        ZControlLayoutRecord r = Record(5, 9, 0, 0, 20, 10);
        r.bitmapName = "strip.png";
        r.frameCount = c.frames;
        auto* button = Build<ZAnimOnOffButton>(r);
        ASSERT_NE(button, nullptr);
        std::string looks;
        // Look 0 is frame 0 in each preset and would tell nothing, so the string starts with look
        // 1: preset {0,1,1,0} reads as "110".
        for (int32_t look = 1; look <= 3; ++look) {
            button->SetLook(look);
            looks += char('0' + frameAt(button, 10, 5));
        }
        EXPECT_EQ(looks, c.looks) << c.frames;
        editor.RemoveControl(button, true);
    }
    // Click buttons: one frame gives preset 1 {0, 0}, two preset 2 {0, 1}; held down, the
    // button shows its second frame only with two.
    for (int32_t frames : {1, 2}) {
        ZControlLayoutRecord r = Record(4, 9, 0, 0, 20, 10);
        r.bitmapName = "strip.png";
        r.frameCount = frames;
        auto* button = Build<ZAnimClickButton>(r);
        ASSERT_NE(button, nullptr);
        // The presses come at 2000 and 3000, too far apart to count as a double click.
        ASSERT_TRUE(Down({10, 5}, kZButtonLeft, 1000 + 1000 * uint32_t(frames)));
        // One frame gives 0 and two frames give 1, the second frame of the strip. The button must
        // still be held while this is drawn.
        EXPECT_EQ(frameAt(button, 10, 5), frames - 1) << frames;
        Up({10, 5}, 1010 + 1000 * uint32_t(frames));
        // The buttons of both rounds occupy the same rectangle, so one left behind would lie under
        // the next round's press.
        editor.RemoveControl(button, true);
    }
}

TEST_F(LayoutTable, OffsetsThresholdsAndValueTexts) {
    // Type 8 takes two bitmaps with separate offsets. The four offset numbers differ, so a swap
    // between knob and background or between x and y would show.
    ZControlLayoutRecord knob = Record(8, 9, 0, 0, 20, 100);
    knob.bitmapName = "strip.png";
    knob.bitmapOffsetX = 3;
    knob.bitmapOffsetY = 4;
    knob.backgroundName = "back.png";
    knob.backgroundOffsetX = 5;
    knob.backgroundOffsetY = 6;
    auto* slider = Build<ZKnobSlider>(knob);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetKnobInfo().offset, (ZPoint{3, 4}));
    // Comparing pointers is enough, because the editor caches bitmaps by name and returns the same
    // object for a second request.
    EXPECT_EQ(slider->GetBackInfo().bitmap, editor.GetBitmap("back.png"));
    EXPECT_EQ(slider->GetBackInfo().offset, (ZPoint{5, 6}));

    ZControlLayoutRecord toggle = Record(11, 9, 0, 0, 20, 30);
    toggle.togglePosition1 = 8;
    toggle.togglePosition2 = 21;
    auto* sw = Build<ZAnimToggleSwitch>(toggle);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->GetLowThreshold(), 8);
    EXPECT_EQ(sw->GetHighThreshold(), 21);

    // Kind 2 (a value text) is an ordinary control, not a meter.
    ZControlLayoutRecord text = Record(14, 2, 0, 0, 40, 12);
    text.kind = 2;
    const int32_t meters = editor.GetVuMeterList().Count();
    EXPECT_NE(Build<ZDrawTextEdit>(text), nullptr);
    // The control list grew but the meter list did not, so the value text will not be driven by
    // the level readings.
    EXPECT_EQ(editor.GetVuMeterList().Count(), meters);
}

TEST_F(LayoutTable, DialsPicturesMenusAndMeters) {
    ZControlLayoutRecord dial = Record(6, 9, 0, 0, 30, 30);
    // The angles are passed on as they stand; the negative end angle is not wrapped into 0 to 360.
    dial.dialAngleStart = 225;
    dial.dialAngleEnd = -45;
    dial.dialCenterX = 15;
    dial.dialCenterY = 16;
    dial.dialCounterClockwise = 1;
    auto* d = Build<ZAnimDial>(dial);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetAngleStart(), 225);
    EXPECT_EQ(d->GetAngleEnd(), -45);
    EXPECT_EQ(d->GetCentre(), (ZPoint{15, 16}));
    // The direction flag is 8 for counter-clockwise and 4 otherwise. The rotary switch built from
    // the same record below follows the same rule.
    EXPECT_EQ(d->GetDirectionFlags(), 8);
    dial.type = 7;
    dial.dialCounterClockwise = 0;
    EXPECT_EQ(Build<ZAnimRotarySwitch>(dial)->GetDirectionFlags(), 4);

    ZControlLayoutRecord anim = Record(2, 9, 0, 0, 20, 10);
    anim.bitmapName = "strip.png";
    anim.bitmapOffsetX = 3;
    anim.frameCount = 4;
    anim.backgroundName = "back.png";
    anim.backgroundOffsetY = 5;
    anim.useBackColor = 1;
    anim.backGreen = 9;
    auto* picture = Build<ZAnimPicture>(anim);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetAnimInfo().bitmap, editor.GetBitmap("strip.png"));
    EXPECT_EQ(picture->GetAnimInfo().offset, (ZPoint{3, 0}));
    // The colour is applied after the bitmap and wins.
    EXPECT_EQ(picture->GetBackInfo().kind, 2);
    EXPECT_EQ(picture->GetBackInfo().color, (ZColor{0, 9, 0}));

    // Type 0 makes the same bitmap picture as types 1 and 17, with the record's bitmap used as the
    // background.
    for (int32_t type : {1, 17, 0}) {
        ZControlLayoutRecord pic = Record(type, 9, 0, 0, 20, 10);
        pic.bitmapName = "back.png";
        auto* p = Build<ZBitmapPicture>(pic);
        ASSERT_NE(p, nullptr) << type;
        EXPECT_EQ(p->GetBackInfo().bitmap, editor.GetBitmap("back.png")) << type;
    }
    // The record is reused with its four frames for the menu, then cut to one frame for the click
    // button.
    anim.type = 15;
    auto* menu = Build<ZAnimMatrixMenu>(anim);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetAnimInfo().frameCount, 4);
    anim.type = 4;
    anim.frameCount = 1;
    EXPECT_EQ(Build<ZAnimClickButton>(anim)->GetClickFlags(), 1);

    // Kind 1 goes to the meters; types outside 0 .. 17 make nothing.
    ZControlLayoutRecord meter = Record(1, 0, 0, 0, 5, 40);
    meter.kind = kZLayoutVuMeter;
    const int32_t meters = editor.GetVuMeterList().Count();
    const int32_t controls = editor.GetControlList().Count();
    // Called directly instead of through Build, because a meter does not appear at the end of the
    // control list.
    editor.BuildFromTable(&meter, 1);
    EXPECT_EQ(editor.GetVuMeterList().Count(), meters + 1);
    ZControlLayoutRecord bad[] = {Record(18, 0, 0, 0, 1, 1), Record(-1, 0, 0, 0, 1, 1)};
    EXPECT_EQ(editor.CreateFromRecord(bad[0]), nullptr);
    editor.BuildFromTable(bad, 2);
    // The count was taken before the meter was built, so this shows that neither the meter nor the
    // two bad records entered the control list. A record that makes nothing is skipped and does
    // not stop the table.
    EXPECT_EQ(editor.GetControlList().Count(), controls);
}

class OldEditor : public ZOldGuiEditor {
public:
    using ZOldGuiEditor::ZOldGuiEditor;
    // Not owned. The records must outlive the call to Open, which reads them through BuildGui.
    const ZControlLayoutRecord* table = nullptr;
    int32_t count = 0;
    void BuildGui() override { BuildFromTable(table, count); }
};

TEST_F(LayoutTable, OldEditorMakesItsMainViewFromTheBackgroundRecord) {
    // The first record has tag -2 and no size of its own, so the main view has to take its 120 by
    // 90 from the background bitmap.
    ZControlLayoutRecord records[2] = {Record(0, -2, 0, 0, 0, 0), Record(3, 2, 10, 10, 20, 20)};
    records[0].bitmapName = "back.png";
    OldEditor old(&wrapper);
    old.table = records;
    old.count = 2;
    old.Open({0, 0});
    ASSERT_NE(old.GetMainView(), nullptr);
    EXPECT_EQ(old.GetMainView()->GetRect(), (ZRect{0, 0, 120, 90}));
    // The record makes no control of its own: the list holds the view's background and the
    // button, which went into the main view.
    ASSERT_EQ(old.GetControlList().Count(), 2);
    // The view's background comes first because its record stands first in the table; the button
    // is then placed in the view that this record created.
    EXPECT_EQ(old.GetControlList().GetAtChecked(0), static_cast<ZControl*>(old.GetMainBackground()));
    ZControl* button = old.GetControlList().GetAtChecked(1);
    EXPECT_NE(dynamic_cast<ZClickButton*>(button), nullptr);
    EXPECT_EQ(button->GetParent(), old.GetMainView());
    old.Close();
}

}  // namespace
