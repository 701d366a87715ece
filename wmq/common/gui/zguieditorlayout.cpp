// The editor's layout table: controls made from layout records.
#include "controls/zbutton.h"
#include "controls/zdial.h"
#include "controls/zmatrixmenu.h"
#include "controls/zmultibutton.h"
#include "controls/zpicture.h"
#include "controls/zslider.h"
#include "controls/ztextedit.h"
#include "controls/ztoggleswitch.h"
#include "gui/zguieditor.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kGuiEditorLayoutSource = "wmq/common/gui/zguieditor";

// The record stores a corner and a size, while ZRect takes two corners. The sums are made in 64
// bits because two large 32-bit fields could overflow a signed int; ZClampToInt brings the result
// back. With x 10 and width 30 the rect runs from 10 to 40.
ZRect RecordRect(const ZControlLayoutRecord& inRecord) {
    return {inRecord.x, inRecord.y, ZClampToInt(int64_t(inRecord.x) + inRecord.width),
            ZClampToInt(int64_t(inRecord.y) + inRecord.height)};
}

// Left, centred or right, always vertically centred.
int32_t AlignmentCode(int32_t inAlignment) {
    // The three codes share the bit 0x10 and differ in one low bit: 1, 2 or 4.
    switch (inAlignment) {
        case 0:
            return 0x11;
        case 1:
            return 0x12;
        // Not only 2 ends up here: negative and larger values count as right aligned too.
        default:
            return 0x14;
    }
}

// The largest system font (18, 14, 12, 11 or 9 points for indexes 0 .. 4) that is not
// larger than the requested size; the 9-point font for anything smaller.
int32_t FontIndex(int32_t inSize) {
    // The tests run from large to small and the first match wins, so their order matters. A size
    // of 13 fails 18 and 14, passes 12 and gives index 2. Zero and negative sizes fall through to
    // index 4.
    if (inSize >= 18) return 0;
    if (inSize >= 14) return 1;
    if (inSize >= 12) return 2;
    if (inSize >= 11) return 3;
    return 4;
}

// Slider and toggle styles 0, 1, 2 and any other.
int32_t OrientationFlags(int32_t inStyle) {
    // Each result joins one bit of the pair 1 and 2 with one of the pair 4 and 8: 5 is 4+1, 9 is
    // 8+1, 6 is 4+2 and 10 is 8+2.
    switch (inStyle) {
        case 0:
            return 5;
        case 1:
            return 9;
        case 2:
            return 6;
        default:
            return 10;
    }
}

}  // namespace

void ZGuiEditor::BuildFromTable(const ZControlLayoutRecord* inRecords, int32_t inCount) {
    // A null table with a count of zero or less is accepted as an empty layout; only a positive
    // count without records raises the assertion.
    if (!inRecords) {
        if (inCount > 0) WMQ_ASSERT("inRecords != 0L", kGuiEditorLayoutSource, __LINE__);
        return;
    }
    // Each control is added before the next record is read. CreateMultiButtonMember depends on
    // this, since it looks in the control list for the group an earlier record made. Creating
    // everything first and adding afterwards would give every member its own group.
    for (int32_t i = 0; i < inCount; ++i) AddCreatedControl(inRecords[i], CreateFromRecord(inRecords[i]));
}

ZControl* ZGuiEditor::CreateFromRecord(const ZControlLayoutRecord& inRecord) {
    // Types 0, 1 and 17 build the same kind of picture, but through separate virtual methods, so a
    // derived editor can replace one without touching the others.
    switch (inRecord.type) {
        case 0:
            return CreateBackgroundPicture(inRecord);
        case 1:
            return CreatePicture(inRecord);
        case 2:
            return CreateAnimPicture(inRecord);
        case 3:
            return CreateClickButton(inRecord);
        case 4:
            return CreateAnimClickButton(inRecord);
        case 5:
            return CreateAnimOnOffButton(inRecord);
        case 6:
            return CreateAnimDial(inRecord);
        case 7:
            return CreateAnimRotarySwitch(inRecord);
        case 8:
            return CreateKnobSlider(inRecord);
        case 9:
            return CreateAnimSlider(inRecord);
        case 10:
            return CreateAnimSlideSwitch(inRecord);
        case 11:
            return CreateAnimToggleSwitch(inRecord);
        case 12:
            return CreateMultiButtonMember(inRecord);
        case 13:
            return CreateAsciiFontTextEdit(inRecord);
        case 14:
            return CreateDrawTextEdit(inRecord);
        case 15:
            return CreateAnimMatrixMenu(inRecord);
        case 16:
            return CreateDrawMatrixMenu(inRecord);
        case 17:
            return CreatePictureAlt(inRecord);
        // The null is passed on to AddCreatedControl, which ignores it, so a record of an unknown
        // type is skipped and the rest of the table is still built.
        default:
            return nullptr;
    }
}

void ZGuiEditor::AddCreatedControl(const ZControlLayoutRecord& inRecord, ZControl* inControl) {
    if (!inControl) return;
    // The record's kind decides here, independently of its type, so any type can be added as a
    // meter. Its tag then selects a VU channel instead of a parameter.
    if (inRecord.kind == kZLayoutVuMeter)
        AddVuMeter(inControl);
    else
        AddControl(inControl);
}

// ---- create operations ----

template <class Control, class Look>
Control* ZGuiEditor::NewControl(const ZControlLayoutRecord& inRecord,
                                void (ZGuiEditor::*inApplyLook)(const ZControlLayoutRecord&, Look*)) {
    // Control must derive from ZPane, from Look and from ZDrawBack, because the one pointer is
    // handed to apply methods for all three. Look is deduced from the method passed in, for
    // example ZDrawAnim from ApplyFilmStrip. As the apply methods are virtual, the call through
    // the member pointer still reaches an override in a derived editor.
    Control* control = new Control(this, RecordRect(inRecord), inRecord.tag);
    ApplyHitRect(inRecord, control);
    (this->*inApplyLook)(inRecord, control);
    ApplyBackgroundBitmap(inRecord, control);
    ApplyBackgroundColor(inRecord, control);
    // The control is not in the editor's lists yet; that happens when the caller's result reaches
    // AddCreatedControl.
    return control;
}

// Reads only the rect, tag and picture bitmap. The picture occupies the back bitmap slot, the one
// ApplyBackgroundBitmap fills for other controls, so the record's background name, background
// colour and hit rect have no effect on these types.
ZControl* ZGuiEditor::NewBitmapPicture(const ZControlLayoutRecord& inRecord) {
    ZBitmapPicture* picture = new ZBitmapPicture(this, RecordRect(inRecord), inRecord.tag);
    ApplyPictureBitmap(inRecord, picture);
    return picture;
}

ZControl* ZGuiEditor::CreateBackgroundPicture(const ZControlLayoutRecord& inRecord) {
    return NewBitmapPicture(inRecord);
}

ZControl* ZGuiEditor::CreatePicture(const ZControlLayoutRecord& inRecord) {
    return NewBitmapPicture(inRecord);
}

ZControl* ZGuiEditor::CreateAnimPicture(const ZControlLayoutRecord& inRecord) {
    // Built without NewControl because no hit rect is applied: the hit fields of such a record are
    // ignored.
    ZAnimPicture* picture = new ZAnimPicture(this, RecordRect(inRecord), inRecord.tag);
    ApplyFilmStrip(inRecord, picture);
    ApplyBackgroundBitmap(inRecord, picture);
    ApplyBackgroundColor(inRecord, picture);
    return picture;
}

ZControl* ZGuiEditor::CreateClickButton(const ZControlLayoutRecord& inRecord) {
    // This button takes no bitmap, font or colour from the record; only its rect, tag and hit rect
    // count.
    ZClickButton* button = new ZClickButton(this, RecordRect(inRecord), inRecord.tag);
    ApplyHitRect(inRecord, button);
    button->SetClickFlags(kZClickOnPress);
    return button;
}

ZControl* ZGuiEditor::CreateAnimClickButton(const ZControlLayoutRecord& inRecord) {
    ZAnimClickButton* button = NewControl<ZAnimClickButton>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    button->SetClickFlags(kZClickOnPress);
    // Every frame count except 1 selects preset 2, including 0 and counts above 2.
    button->SetFramePreset(inRecord.frameCount == 1 ? 1 : 2);
    return button;
}

ZControl* ZGuiEditor::CreateAnimOnOffButton(const ZControlLayoutRecord& inRecord) {
    ZAnimOnOffButton* button = NewControl<ZAnimOnOffButton>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    // One or two frames switch while held; three or more at the release.
    switch (inRecord.frameCount) {
        case 1:
            button->SetMode(kZOnWhileHeld | kZOffWhileHeld);
            button->SetFramePreset(1);
            break;
        case 2:
            button->SetMode(kZOnWhileHeld | kZOffWhileHeld);
            button->SetFramePreset(2);
            break;
        case 3:
            button->SetMode(kZOnWhileHeld | kZOffAtRelease);
            button->SetFramePreset(3);
            break;
        // Counts of zero or below also land here, together with four and more.
        default:
            button->SetMode(kZOnWhileHeld | kZOffAtRelease);
            button->SetFramePreset(4);
            break;
    }
    return button;
}

ZControl* ZGuiEditor::CreateAnimDial(const ZControlLayoutRecord& inRecord) {
    ZAnimDial* dial = NewControl<ZAnimDial>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    ApplyDialSettings(inRecord, dial);
    return dial;
}

ZControl* ZGuiEditor::CreateAnimRotarySwitch(const ZControlLayoutRecord& inRecord) {
    // A rotary switch is set up as a dial, with the same angle, centre and direction fields.
    ZAnimRotarySwitch* rotary = NewControl<ZAnimRotarySwitch>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    ApplyDialSettings(inRecord, rotary);
    return rotary;
}

ZControl* ZGuiEditor::CreateKnobSlider(const ZControlLayoutRecord& inRecord) {
    // The record's bitmap is the knob here and not a film strip, so frameCount is not read.
    ZKnobSlider* slider = NewControl<ZKnobSlider>(inRecord, &ZGuiEditor::ApplyKnobBitmap);
    ApplySliderSettings(inRecord, slider);
    return slider;
}

ZControl* ZGuiEditor::CreateAnimSlider(const ZControlLayoutRecord& inRecord) {
    ZAnimSlider* slider = NewControl<ZAnimSlider>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    ApplySliderSettings(inRecord, slider);
    return slider;
}

ZControl* ZGuiEditor::CreateAnimSlideSwitch(const ZControlLayoutRecord& inRecord) {
    // Handle size and sliderStyle are read just as for a plain slider.
    ZAnimSlideSwitch* slider = NewControl<ZAnimSlideSwitch>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    ApplySliderSettings(inRecord, slider);
    return slider;
}

ZControl* ZGuiEditor::CreateAnimToggleSwitch(const ZControlLayoutRecord& inRecord) {
    ZAnimToggleSwitch* toggle = NewControl<ZAnimToggleSwitch>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    ApplyToggleSettings(inRecord, toggle);
    return toggle;
}

ZControl* ZGuiEditor::CreateMultiButtonMember(const ZControlLayoutRecord& inRecord) {
    // The group of the tag made by an earlier record; controls of the tag that are not
    // groups are passed over.
    ZMultiButton* group = nullptr;
    // Each pass resumes one place after the last match, so the loop always advances and ends at a
    // group or at the end of the matches. If a dial with the tag sits at index 2 and the group at
    // 5, the first pass finds the dial, the cast gives null, start becomes 3 and the second pass
    // finds the group.
    for (int32_t start = 0; !group;) {
        ZControl* found = mControlList.FindByTag(inRecord.tag, start);
        if (!found) break;
        group = dynamic_cast<ZMultiButton*>(found);
        start = mControlList.IndexOf(found) + 1;
    }
    // Reached by the first record of a tag. The group gets no rect, since only its members have a
    // place in the layout.
    if (!group) group = new ZMultiButton(this, inRecord.tag);
    // The member carries the same tag as its group. Unlike in CreateAnimOnOffButton, no mode or
    // frame preset is chosen from the frame count here.
    ZAnimOnOffButton* button = NewControl<ZAnimOnOffButton>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    group->AddButton(inRecord.multiButtonIndex, button);
    // Returning the group and not the button means that AddCreatedControl receives the same group
    // once for each record of the tag.
    return group;
}

ZControl* ZGuiEditor::CreateAsciiFontTextEdit(const ZControlLayoutRecord& inRecord) {
    ZAsciiFontTextEdit* edit = NewControl<ZAsciiFontTextEdit>(inRecord, &ZGuiEditor::ApplyAsciiFont);
    ApplyTextEditSettings(inRecord, edit);
    return edit;
}

ZControl* ZGuiEditor::CreateDrawTextEdit(const ZControlLayoutRecord& inRecord) {
    // The steps are written out because their order differs from NewControl: the background bitmap
    // goes in before the font. The record's bitmapName is not used, as the text is drawn with a
    // system font.
    ZDrawTextEdit* edit = new ZDrawTextEdit(this, RecordRect(inRecord), inRecord.tag);
    ApplyHitRect(inRecord, edit);
    ApplyBackgroundBitmap(inRecord, edit);
    ApplyTextFont(inRecord, edit);
    ApplyBackgroundColor(inRecord, edit);
    ApplyTextEditSettings(inRecord, edit);
    return edit;
}

ZControl* ZGuiEditor::CreateAnimMatrixMenu(const ZControlLayoutRecord& inRecord) {
    ZAnimMatrixMenu* menu = NewControl<ZAnimMatrixMenu>(inRecord, &ZGuiEditor::ApplyFilmStrip);
    return menu;
}

ZControl* ZGuiEditor::CreateDrawMatrixMenu(const ZControlLayoutRecord& inRecord) {
    // Same sequence as CreateDrawTextEdit, without the text edit settings.
    ZDrawMatrixMenu* menu = new ZDrawMatrixMenu(this, RecordRect(inRecord), inRecord.tag);
    ApplyHitRect(inRecord, menu);
    ApplyBackgroundBitmap(inRecord, menu);
    ApplyTextFont(inRecord, menu);
    ApplyBackgroundColor(inRecord, menu);
    return menu;
}

ZControl* ZGuiEditor::CreatePictureAlt(const ZControlLayoutRecord& inRecord) {
    return NewBitmapPicture(inRecord);
}

// ---- apply operations ----

void ZGuiEditor::ApplyHitRect(const ZControlLayoutRecord& inRecord, ZPane* inPane) {
    // A zero width or height means that the record has no hit rect of its own, and the pane keeps
    // the one it has.
    if (!inPane || inRecord.hitWidth == 0 || inRecord.hitHeight == 0) return;
    inPane->SetHitRect({inRecord.hitX, inRecord.hitY, ZClampToInt(int64_t(inRecord.hitX) + inRecord.hitWidth),
                        ZClampToInt(int64_t(inRecord.hitY) + inRecord.hitHeight)});
}

void ZGuiEditor::ApplyPictureBitmap(const ZControlLayoutRecord& inRecord, ZDrawBack* inBack) {
    // Without a name the setter is not called at all. A name the host cannot load does reach it,
    // as a null bitmap from GetBitmap.
    if (!inBack || !inRecord.bitmapName) return;
    inBack->SetBackBitmap(GetBitmap(inRecord.bitmapName), {inRecord.bitmapOffsetX, inRecord.bitmapOffsetY});
}

void ZGuiEditor::ApplyFilmStrip(const ZControlLayoutRecord& inRecord, ZDrawAnim* inAnim) {
    if (!inAnim || !inRecord.bitmapName) return;
    // The record's own height goes in with the frame count, so a change to the control's height
    // also changes what the strip is told.
    inAnim->SetFilmStrip(GetBitmap(inRecord.bitmapName), inRecord.frameCount, inRecord.height,
                         {inRecord.bitmapOffsetX, inRecord.bitmapOffsetY});
}

void ZGuiEditor::ApplyKnobBitmap(const ZControlLayoutRecord& inRecord, ZDrawKnob* inKnob) {
    if (!inKnob || !inRecord.bitmapName) return;
    inKnob->SetKnobBitmap(GetBitmap(inRecord.bitmapName), {inRecord.bitmapOffsetX, inRecord.bitmapOffsetY});
}

void ZGuiEditor::ApplyAsciiFont(const ZControlLayoutRecord& inRecord, ZDrawAsciiFont* inFont) {
    if (!inFont || !inRecord.bitmapName) return;
    // Glyph width and height describe the cells of the font bitmap here; ApplyTextFont reads the
    // height as a font size instead.
    inFont->SetAsciiFont(GetBitmap(inRecord.bitmapName), inRecord.glyphWidth, inRecord.glyphHeight,
                         AlignmentCode(inRecord.textAlignment), {inRecord.bitmapOffsetX, inRecord.bitmapOffsetY});
}

void ZGuiEditor::ApplyBackgroundBitmap(const ZControlLayoutRecord& inRecord, ZDrawBack* inBack) {
    if (!inBack || !inRecord.backgroundName) return;
    inBack->SetBackBitmap(GetBitmap(inRecord.backgroundName),
                          {inRecord.backgroundOffsetX, inRecord.backgroundOffsetY});
}

void ZGuiEditor::ApplyTextFont(const ZControlLayoutRecord& inRecord, ZDrawText* inText) {
    // The colour flag switches the whole font setup: when it is off, the record's alignment and
    // size are dropped as well.
    if (!inText || !inRecord.useTextColor) return;
    // The glyph height serves as the requested point size. A height of 13 gives font index 2, the
    // 12-point font.
    inText->SetTextFont({inRecord.textRed, inRecord.textGreen, inRecord.textBlue},
                        AlignmentCode(inRecord.textAlignment), FontIndex(inRecord.glyphHeight), 0);
}

void ZGuiEditor::ApplyBackgroundColor(const ZControlLayoutRecord& inRecord, ZDrawBack* inBack) {
    // The separate flag lets a record ask for black, 0, 0, 0, which could not otherwise be told
    // from having no colour.
    if (!inBack || !inRecord.useBackColor) return;
    inBack->SetBackColor({inRecord.backRed, inRecord.backGreen, inRecord.backBlue});
}

void ZGuiEditor::ApplyDialSettings(const ZControlLayoutRecord& inRecord, ZDial* inDial) {
    if (!inDial) return;
    inDial->SetAngleRange(inRecord.dialAngleStart, inRecord.dialAngleEnd);
    inDial->SetCentre(inRecord.dialCenterX, inRecord.dialCenterY);
    // Any nonzero value counts as counterclockwise.
    inDial->SetDirectionFlags(inRecord.dialCounterClockwise != 0 ? 8 : 4);
}

void ZGuiEditor::ApplySliderSettings(const ZControlLayoutRecord& inRecord, ZSlider* inSlider) {
    if (!inSlider) return;
    // The rect starts at the origin because it only carries the handle's size.
    inSlider->SetHandleRect({0, 0, inRecord.sliderHandleWidth, inRecord.sliderHandleHeight});
    inSlider->SetOrientation(OrientationFlags(inRecord.sliderStyle));
}

void ZGuiEditor::ApplyToggleSettings(const ZControlLayoutRecord& inRecord, ZToggleSwitch* inSwitch) {
    if (!inSwitch) return;
    inSwitch->SetThresholds(inRecord.togglePosition1, inRecord.togglePosition2);
    // Toggles keep their style in a field of their own but share the mapping with sliders, so a
    // change in OrientationFlags affects both.
    inSwitch->SetOrientation(OrientationFlags(inRecord.toggleStyle));
}

void ZGuiEditor::ApplyTextEditSettings(const ZControlLayoutRecord& inRecord, ZTextEdit* inTextEdit) {
    if (!inTextEdit) return;
    int32_t flags;
    // The modes combine two independent flags: 1 is dragging, 2 is opening, 3 is both. Any other
    // value gives neither.
    switch (inRecord.textEditMode) {
        case 1:
            flags = kZTextEditDrags;
            break;
        case 2:
            flags = kZTextEditOpens;
            break;
        case 3:
            flags = kZTextEditOpens | kZTextEditDrags;
            break;
        default:
            flags = 0;
            break;
    }
    inTextEdit->SetEditFlags(flags);
    // Both sizes must be nonzero for a text rect to be set; otherwise the control keeps its own.
    // The edit flags are written in either case.
    if (inRecord.textWidth != 0 && inRecord.textHeight != 0)
        inTextEdit->SetTextRect({inRecord.textX, inRecord.textY,
                                 ZClampToInt(int64_t(inRecord.textX) + inRecord.textWidth),
                                 ZClampToInt(int64_t(inRecord.textY) + inRecord.textHeight)});
}
