/*
 * Builds the panels of four amp models, CLEAN, DRIVE, LEAD and CRUNCH, from bitmaps and position
 * tables, and keeps the about overlay and the bypass LED up to date. A common editor holds the Add
 * helpers and the build order, and derived editors supply the tables. A derived constructor must
 * call SetPanel before BuildGui runs, since the helpers read the height, background and bypass
 * index it stores. Value boxes are built before knobs, because each knob looks up its box by tag.
 * Tags double as parameter indexes, which is how a knob, its box and the LED find their parameter.
 */
#include "zampsimeditor.h"

#include <iterator>

#include "controls/zbutton.h"
#include "controls/zcorvinecontrols.h"
#include "controls/zdial.h"
#include "controls/zpicture.h"
#include "controls/zvumeter.h"
#include "gui/zbitmap.h"
#include "gui/zview.h"
#include "old/zparameterstoragebase.h"
#include "zampsimwidgets.h"

namespace ampsim {

namespace {

// Value boxes.
constexpr const char* kGlyphBitmap = "xh_txt.png";
constexpr const char* kGlyphCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,=/-+{} ";
constexpr int32_t kGlyphWidth = 7;
constexpr int32_t kGlyphHeight = 9;
constexpr int32_t kBoxAlignment = kZAlignCenter | kZAlignMiddle;
constexpr const char* kBoxBitmap = "xh_box.png";
// With glyph cells 7 wide, 51 pixels hold 7 whole characters (49); the 58 pixel box of the DRIVE
// type switch holds 8 (56).
constexpr int32_t kBoxWidth = 51;
constexpr int32_t kBoxHeight = 11;

// Knobs and switches.
constexpr const char* kKnobStrip = "xh_knb_51.png";
constexpr int32_t kKnobFrames = 51;
constexpr int32_t kKnobWidth = 69;
constexpr int32_t kKnobHeight = 74;
constexpr int32_t kKnobAngleStart = 30;
constexpr int32_t kKnobAngleEnd = 330;
constexpr int32_t kCentreX = 31;
constexpr int32_t kCentreY = 30;
// Margins are added outwards to the sides of a value box to form the two exclusion areas of its
// knob. A negative margin pulls that side inwards.
constexpr ZRect kKnobMargins1 = {5, 4, 13, 0};
constexpr ZRect kKnobMargins2 = {-21, 14, -21, 0};
constexpr int32_t kKnobStepDivisor = 3;
constexpr int32_t kDialFlags = kZDialClockwise;

// LED, meters, about.
constexpr const char* kLedStrip = "xh_led.png";
constexpr int32_t kLedWidth = 22;
constexpr int32_t kLedHeight = 24;
constexpr int32_t kLedFramePreset = 2;
constexpr int32_t kLedMode = kZOnWhileHeld | kZOffAtRelease;
constexpr const char* kMeterStrip = "xh_lmt.png";
constexpr int32_t kMeterFrames = 35;
constexpr int32_t kMeterWidth = 72;
constexpr int32_t kMeterHeight = 3;
constexpr ZRect kAboutButtonRect = {34, 8, 146, 38};
constexpr int32_t kAboutTextX = 18;
// Distances from the panel's bottom edge to the tops of the text lines, so one pair serves both
// heights: 216 and 228 on the 250 high panel, 156 and 168 on the 190 high one.
constexpr int32_t kAboutLine1FromBottom = 34;
constexpr int32_t kAboutLine2FromBottom = 22;

constexpr int32_t kCleanHeight = 250;
constexpr int32_t kSmallHeight = 190;

// Makes a new analyser on each call, so no two boxes share one. kNone gives null, and
// AddValueDisplay then sets no analyser on the box.
ZTextAnalyzer* NewAnalyzer(AmpEntry inEntry) {
    switch (inEntry) {
        case AmpEntry::kX10:
            return new ZTextAnalyzerX10;
        case AmpEntry::kX10AndOff:
            return new ZTextAnalyzerX10AndOff;
        case AmpEntry::kOutput:
            return new ZTextAnalyzerOutput;
        case AmpEntry::kNone:
            break;
    }
    return nullptr;
}

// Takes the array by reference, so the length comes from its type and passing a plain pointer does
// not compile.
template <typename T, size_t N>
constexpr int32_t Count(const T (&)[N]) {
    return int32_t(N);
}

}  // namespace

// ---- ZAmpSimCommonEditor ----

ZAmpSimCommonEditor::ZAmpSimCommonEditor(ZEditorWrapper* inEditorWrapper) : ZOldHoverGuiEditor(inEditorWrapper) {}

// Covers an editor destroyed without Close; after Close the list is already empty. The boxes were
// also added to a view, and this list is only for lookup by tag.
ZAmpSimCommonEditor::~ZAmpSimCommonEditor() {
    mValueDisplays.RemoveAll(false);
}

// Stores what the Build methods need, so it belongs in the derived constructor, ahead of BuildGui.
// inBypassIndex serves both as a parameter index and as the LED's tag.
void ZAmpSimCommonEditor::SetPanel(int32_t inHeight, const char* inBackground, int32_t inBypassIndex) {
    mPanelHeight = inHeight;
    SetSize(kAmpPanelWidth, inHeight);
    mBackgroundName = inBackground;
    mBypassIndex = inBypassIndex;
}

// The base class handles every change first; only the two about tags go further. A change from the
// button shows the overlay, and one from the overlay itself hides it again.
void ZAmpSimCommonEditor::ValueChanged(int32_t inTag, float inValue) {
    ZGuiEditor::ControlValueChanged(inTag, inValue);
    if (inTag != kAboutDisplayTag && inTag != kAboutButtonTag) return;
    if (ZControl* about = GetControlList().FindByTag(kAboutDisplayTag, 0)) {
        if (inTag == kAboutDisplayTag)
            about->Hide();
        else
            about->Show();
    }
    SetDirty(true);
}

void ZAmpSimCommonEditor::SetParameterValue(int32_t inIndex, float inValue) {
    ZGuiEditor::SetParameterValue(inIndex, inValue);
}

// Sets the LED from two conditions: the meters are active and the bypass parameter is 0. With both
// met the LED gets 0 and shows frame 1; otherwise it gets 1 and shows frame 0. Does nothing more
// than the base call if the model has no bypass index or the LED is not built yet.
void ZAmpSimCommonEditor::SetMeterActive(bool inActive) {
    ZOldHoverGuiEditor::SetMeterActive(inActive);
    if (mBypassIndex == kNoBypassIndex) return;
    ZControl* led = GetControlList().FindByTag(mBypassIndex, 0);
    if (!led) return;
    ZParameterStorageBase* storage = GetParameterStorage();
    // Missing storage or an index outside the parameter list counts as not running. The tests come
    // before GetPlainValue so that it is never called with a null storage or a bad index.
    const bool running = inActive && storage && mBypassIndex >= 0 && mBypassIndex < storage->GetNumParameters() &&
                         storage->GetPlainValue(mBypassIndex) == 0.0f;  // off as the switch reads it
    led->SetValue(running ? 0.0f : 1.0f);
}

// The main view must exist before controls are added to it. The overlay comes last, so it joins
// the hover layer after the view that holds the value boxes.
void ZAmpSimCommonEditor::BuildGui() {
    CreateMainView(mBackgroundName.c_str());
    BuildControls();
    BuildAbout();
}

void ZAmpSimCommonEditor::BuildControls() {
    // Must stay ahead of BuildKnobs: AddKnob finds its box in mValueDisplays, and a knob built
    // earlier would get no linked display and no exclusion areas.
    BuildValueDisplays();
    BuildKnobs();
    BuildSwitches();
    BuildLed();
    BuildMeters();
    BuildExtras();
}

// The list is emptied before the base class closes, so no lookup by tag can reach a box during or
// after that.
void ZAmpSimCommonEditor::Close() {
    mValueDisplays.RemoveAll(false);
    ZOldHoverGuiEditor::Close();
}

// Position and size become a left, top, right, bottom rectangle, and inH is also the height of one
// frame in the strip. A knob without a box of the same tag is still created, just not linked.
ZCustomAnimDial* ZAmpSimCommonEditor::AddKnob(int32_t inTag, const char* inFilmStrip, const char* inBackground,
                                              int32_t inX, int32_t inY, int32_t inW, int32_t inH, int32_t inFrames,
                                              int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                                              int32_t inCentreY, const ZRect& inMargins1, const ZRect& inMargins2) {
    ZCustomAnimDial* knob =
        ZCustomAnimDial::Create(this, {inX, inY, inX + inW, inY + inH}, inTag, GetBitmap(inFilmStrip), inFrames, inH,
                                {0, 0}, kDialFlags, inAngleStart, inAngleEnd, inCentreX, inCentreY);
    AddControlToMainView(knob);
    // The offset is the knob's own place on the panel, so the piece of background behind the knob
    // lines up with the rest.
    knob->SetBackBitmap(GetBitmap(inBackground), {inX, inY});
    knob->SetStepDivisor(kKnobStepDivisor);
    if (ZPluginFontTextEditControl* box = mValueDisplays.FindByTag(inTag, 0)) {
        const ZRect r = box->GetRect();
        auto widen = [&r](const ZRect& m) {
            return ZRect{r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
        };
        // Example: a box at {57, 201, 108, 212} gives {52, 197, 121, 212}, exactly as wide as its
        // knob at x 52, and a second, narrow area {78, 187, 87, 212} that reaches 14 pixels above
        // the box.
        knob->SetExclusionRect1(widen(inMargins1));
        knob->SetExclusionRect2(widen(inMargins2));
        knob->SetLinkedDisplay(box);
    }
    return knob;
}

// inPositions must hold at least inPositionCount rectangles. Unlike AddKnob, this links no value
// box, even if one has the same tag.
ZAnimRotarySwitch* ZAmpSimCommonEditor::AddSwitch(int32_t inTag, const char* inFilmStrip, const char* inBackground,
                                                  int32_t inX, int32_t inY, int32_t inW, int32_t inH,
                                                  int32_t inFrames, int32_t inAngleStart, int32_t inAngleEnd,
                                                  int32_t inCentreX, int32_t inCentreY, int32_t inPositionCount,
                                                  const ZRect* inPositions) {
    ZAnimRotarySwitch* control = ZAnimRotarySwitch::Create(
        this, {inX, inY, inX + inW, inY + inH}, inTag, GetBitmap(inFilmStrip), inFrames, inH, {0, 0}, kDialFlags,
        inAngleStart, inAngleEnd, inCentreX, inCentreY, inPositions, inPositionCount);
    AddControlToMainView(control);
    control->SetBackBitmap(GetBitmap(inBackground), {inX, inY});
    return control;
}

ZAnimOnOffButton* ZAmpSimCommonEditor::AddLed(int32_t inTag, const char* inFilmStrip, const char* inBackground,
                                              int32_t inX, int32_t inY, int32_t inW, int32_t inH, int32_t inFrames) {
    ZAnimOnOffButton* led = ZAnimOnOffButton::Create(this, {inX, inY, inX + inW, inY + inH}, inTag,
                                                     GetBitmap(inFilmStrip), inFrames, inH, {0, 0}, kLedFramePreset,
                                                     kLedMode);
    // Value 0 (running) shows frame 1, value 1 frame 0.
    led->SetFrames(1, 1, 0, 0);
    AddControlToMainView(led);
    led->SetBackBitmap(GetBitmap(inBackground), {inX, inY});
    // The LED only displays. Its tag is the bypass parameter, so mouse, wheel and key input are
    // turned off to keep the user from changing it here.
    led->SetMouseEnabled(false);
    led->SetWheelEnabled(false);
    led->SetKeyEnabled(false);
    return led;
}

// A meter is identified by its index, not by a parameter tag, and is registered with the view
// under that same index.
ZAnimVuMeter* ZAmpSimCommonEditor::AddMeter(int32_t inMeterIndex, const char* inFilmStrip, const char* inBackground,
                                            int32_t inX, int32_t inY, int32_t inW, int32_t inH, int32_t inFrames) {
    ZAnimVuMeter* meter = ZAnimVuMeter::Create(this, {inX, inY, inX + inW, inY + inH}, inMeterIndex,
                                               GetBitmap(inFilmStrip), inFrames, inH, {0, 0});
    AddVuMeterToMainView(meter, inMeterIndex);
    meter->SetBackBitmap(GetBitmap(inBackground), {inX, inY});
    return meter;
}

ZBitmapPicture* ZAmpSimCommonEditor::AddPicture(const char* inBitmap, int32_t inX, int32_t inY, int32_t inW,
                                                int32_t inH) {
    ZBitmapPicture* picture =
        ZBitmapPicture::Create(this, {inX, inY, inX + inW, inY + inH}, kZNoTag, GetBitmap(inBitmap), {0, 0});
    AddControlToMainView(picture);
    return picture;
}

ZPluginFontTextEditControl* ZAmpSimCommonEditor::AddValueDisplay(ZView* inView, int32_t inTag, const char* inGlyphs,
                                                                 const char* inBoxBitmap, int32_t inGlyphWidth,
                                                                 int32_t inGlyphHeight, const char* inCharacters,
                                                                 int32_t inAlignment, int32_t inX, int32_t inY,
                                                                 int32_t inW, int32_t inH,
                                                                 ZTextAnalyzer* inAnalyzer) {
    auto* box = new ZPluginFontTextEditControl(this, {inX, inY, inX + inW, inY + inH}, inTag);
    box->SetGlyphFont(GetBitmap(inGlyphs), inCharacters, inGlyphWidth, inGlyphHeight, inAlignment, {0, 0});
    // The box has a bitmap of its own, so the offset is zero and not the panel position that the
    // knobs use.
    box->SetBackBitmap(GetBitmap(inBoxBitmap), {0, 0});
    // The cast gives null if inView is some other kind of view; AddValueView returns the matching
    // type.
    box->SetValueView(dynamic_cast<ZCorvineMultiTextView*>(inView));
    box->SetEditFlags(kZTextEditOpens);
    if (inAnalyzer) box->SetTextAnalyzer(inAnalyzer);
    AddControlToView(inView, box);
    // Registers the box for AddKnob, which looks it up by tag.
    mValueDisplays.Add(box);
    return box;
}

// Places knobs that share one strip, size, sweep and set of margins; only tag and position differ.
// The matching boxes must already exist.
void ZAmpSimCommonEditor::AddKnobs(const KnobPlace* inPlaces, int32_t inCount) {
    for (int32_t i = 0; i < inCount; ++i) {
        const KnobPlace& p = inPlaces[i];
        AddKnob(p.tag, kKnobStrip, mBackgroundName.c_str(), p.x, p.y, kKnobWidth, kKnobHeight, kKnobFrames,
                kKnobAngleStart, kKnobAngleEnd, kCentreX, kCentreY, kKnobMargins1, kKnobMargins2);
    }
}

// The view covers the whole panel from (0, 0), so box positions in the tables are plain panel
// coordinates. It uses mPanelHeight, so SetPanel has to come first.
ZCorvineMultiTextView* ZAmpSimCommonEditor::AddValueView() {
    auto* view = new ZCorvineMultiTextView(this, {0, 0, kAmpPanelWidth, mPanelHeight});
    AddViewToMainHoverLayer(view);
    return view;
}

void ZAmpSimCommonEditor::AddValueDisplays(ZView* inView, const BoxPlace* inPlaces, int32_t inCount) {
    for (int32_t i = 0; i < inCount; ++i) {
        const BoxPlace& p = inPlaces[i];
        // A null bitmap or a width of 0 in the table selects the standard box, so only unusual
        // boxes need to name theirs.
        AddValueDisplay(inView, p.tag, kGlyphBitmap, p.box ? p.box : kBoxBitmap, kGlyphWidth, kGlyphHeight,
                        kGlyphCharacters, kBoxAlignment, p.x, p.y, p.width ? p.width : kBoxWidth, kBoxHeight,
                        NewAnalyzer(p.entry));
    }
}

void ZAmpSimCommonEditor::AddMeters(int32_t inTop) {
    // Two columns of two meters, with indexes running down the left column and then the right.
    // Rows are 5 apart and a meter is 3 high, which leaves a gap of 2.
    const ZPoint at[4] = {{243, inTop}, {243, inTop + 5}, {378, inTop}, {378, inTop + 5}};
    for (int32_t i = 0; i < 4; ++i)
        AddMeter(i, kMeterStrip, mBackgroundName.c_str(), at[i].x, at[i].y, kMeterWidth, kMeterHeight,
                 kMeterFrames);
}

// The button sits on the main view, while the overlay fills the panel on the hover layer. The
// overlay starts hidden, and ValueChanged shows or hides it by tag.
void ZAmpSimCommonEditor::AddAbout(const char* inAboutBitmap) {
    auto* button = new ZClickOnlyButton(this, kAboutButtonRect, kAboutButtonTag);
    AddControlToMainView(button);
    const ZRect rect = {0, 0, kAmpPanelWidth, mPanelHeight};
    auto* about = new ZAmpSimAboutDisp(this, rect, kAboutDisplayTag, GetBitmap(inAboutBitmap), kAboutTextX,
                                       mPanelHeight - kAboutLine1FromBottom, kAboutTextX,
                                       mPanelHeight - kAboutLine2FromBottom, false);
    about->SetImageRect(rect);
    about->SetVersionText(kAmpVersion);
    about->SetShortVersionText(kAmpShortVersion);
    about->SetLegalText(kAmpLegalText);
    about->Hide();
    AddControlToMainHoverLayer(about);
}

// Uses mBypassIndex as the tag, which is what SetMeterActive searches for.
void ZAmpSimCommonEditor::AddBypassLed(int32_t inX, int32_t inY) {
    AddLed(mBypassIndex, kLedStrip, mBackgroundName.c_str(), inX, inY, kLedWidth, kLedHeight, 2);
}

// ---- CLEAN ----

namespace {

// Control tags, numbered 0 to 10. The order matters, because inserting a name shifts every tag
// after it; the tables below may list them in any order.
enum CleanIndex : int32_t {
    kVolume = 0,
    kDistortion,
    kTreble,
    kMiddle,
    kBass,
    kPresence,
    kOutput,
    kBlend,
    kChorus,
    kSpeed,
    kDepth,
};

}  // namespace

ZTubelineCleanEditor::ZTubelineCleanEditor(ZEditorWrapper* inEditorWrapper) : ZAmpSimCommonEditor(inEditorWrapper) {
    SetPanel(kCleanHeight, "xh_bak_clean.png", GetAmpParameterModel(kAmpClean).bypassIndex);
}

void ZTubelineCleanEditor::BuildAbout() {
    AddAbout("xh_about_clean.png");
}

void ZTubelineCleanEditor::BuildKnobs() {
    // Each knob has its box 5 to the right and 67 below: (52, 134) goes with (57, 201). Move both
    // tables together.
    static constexpr KnobPlace kKnobs[] = {
        {kVolume, 52, 134},  {kTreble, 202, 134},     {kMiddle, 277, 134}, {kBass, 352, 134},
        {kPresence, 427, 134}, {kDistortion, 127, 134}, {kBlend, 502, 134},  {kOutput, 577, 134},
        {kSpeed, 427, 36},   {kDepth, 502, 36},
    };
    AddKnobs(kKnobs, Count(kKnobs));
}

void ZTubelineCleanEditor::BuildSwitches() {
    // One 16 by 16 rectangle per position, relative to the switch and not the panel, so negative
    // values reach outside it.
    static constexpr ZRect kPositions[] = {{-3, 7, 13, 23}, {23, -9, 39, 7}, {49, 7, 65, 23}};
    AddSwitch(kChorus, "xh_knb_3.png", GetBackgroundName().c_str(), 352, 36, kKnobWidth, kKnobHeight, 3, 135, 225,
              kCentreX, kCentreY, Count(kPositions), kPositions);
}

void ZTubelineCleanEditor::BuildLed() {
    AddBypassLed(597, 55);
}

void ZTubelineCleanEditor::BuildValueDisplays() {
    // One row more than there are knobs: kChorus belongs to the switch and takes kNone, so it gets
    // no analyser.
    static constexpr BoxPlace kBoxes[] = {
        {kVolume, 57, 201, AmpEntry::kX10},          {kTreble, 207, 201, AmpEntry::kX10},
        {kMiddle, 282, 201, AmpEntry::kX10},         {kBass, 357, 201, AmpEntry::kX10},
        {kPresence, 432, 201, AmpEntry::kX10},       {kDistortion, 132, 201, AmpEntry::kX10AndOff},
        {kBlend, 507, 201, AmpEntry::kX10},          {kOutput, 582, 201, AmpEntry::kOutput},
        {kSpeed, 432, 103, AmpEntry::kX10},          {kDepth, 507, 103, AmpEntry::kX10},
        {kChorus, 357, 103, AmpEntry::kNone},
    };
    AddValueDisplays(AddValueView(), kBoxes, Count(kBoxes));
}

void ZTubelineCleanEditor::BuildMeters() {
    // 19 above the bottom of the 250 high panel, as 171 is on the 190 high ones.
    AddMeters(231);
}

// ---- DRIVE, LEAD, CRUNCH ----

// Knobs at y 75 with their boxes at y 142, the type switch (parameter 0) at (52, 75) with
// its box, the LED at (597, 20).
struct ZTubelineSmallEditor::Layout {
    const char* background;
    const char* about;
    AmpModel model;
    int32_t gain, master, treble, middle, bass, presence, output;  // master -1: none
    const char* typeStrip;
    int32_t typeFrames;
    int32_t typeAngleStart, typeAngleEnd;
    const ZRect* typePositions;
    int32_t typeBoxX;
    const char* typeBox;
    int32_t typeBoxWidth;
};

namespace {

constexpr int32_t kTypeTag = 0;
constexpr int32_t kSmallKnobY = 75;
constexpr int32_t kSmallBoxY = 142;
constexpr ZPoint kTypeAt = {52, 75};
constexpr ZPoint kSmallLedAt = {597, 20};
// Runs clockwise from lower left to lower right, in the direction the dial turns.
constexpr ZRect kSixPositions[] = {{6, 47, 22, 63}, {-8, 22, 8, 38}, {6, -5, 22, 11},
                                   {37, -5, 53, 11}, {52, 22, 68, 38}, {37, 47, 53, 63}};
constexpr ZRect kTwoPositions[] = {{7, -4, 23, 12}, {37, -4, 53, 12}};

constexpr ZTubelineSmallEditor::Layout kDriveLayout = {
    "xh_bak_drive.png", "xh_about_drive.png", kAmpDrive, 1, 2, 3, 4, 5, 6, 7,
    "xh_knb_6.png", 6, 30, 330, kSixPositions, 54, "xh_box2.png", 58};
constexpr ZTubelineSmallEditor::Layout kLeadLayout = {
    "xh_bak_lead.png", "xh_about_lead.png", kAmpLead, 1, 2, 3, 4, 5, 6, 7,
    "xh_knb_2.png", 2, 165, 195, kTwoPositions, 57, "xh_box.png", 51};
// With no master, the later parameters move down by one: treble is 2 here and 3 in the other two,
// output 6 and not 7.
constexpr ZTubelineSmallEditor::Layout kCrunchLayout = {
    "xh_bak_crunch.png", "xh_about_crunch.png", kAmpCrunch, 1, -1, 2, 3, 4, 5, 6,
    "xh_knb_2.png", 2, 165, 195, kTwoPositions, 57, "xh_box.png", 51};

// The knob columns in creation order: GAIN, BASS, MIDDLE, TREBLE, PRESENCE, MASTER (when
// the model has one), OUTPUT.
struct Column {
    int32_t tag;
    int32_t knobX;
    int32_t boxX;
    AmpEntry entry;
};
// Fills out and returns the number of columns, 7 with a master and 6 without; entries past that
// stay unset. Knobs and boxes both come from this list, so their tags and columns agree. Without a
// master, the place at x 202 stays empty.
int32_t Columns(const ZTubelineSmallEditor::Layout& l, Column (&out)[7]) {
    int32_t n = 0;
    out[n++] = {l.gain, 127, 132, AmpEntry::kX10};
    out[n++] = {l.bass, 427, 432, AmpEntry::kX10};
    out[n++] = {l.middle, 352, 357, AmpEntry::kX10};
    out[n++] = {l.treble, 277, 282, AmpEntry::kX10};
    out[n++] = {l.presence, 502, 507, AmpEntry::kX10};
    if (l.master >= 0) out[n++] = {l.master, 202, 207, AmpEntry::kX10};
    out[n++] = {l.output, 577, 582, AmpEntry::kOutput};
    return n;
}

}  // namespace

// The layouts passed in are namespace constants, so they outlast any editor.
ZTubelineSmallEditor::ZTubelineSmallEditor(ZEditorWrapper* inEditorWrapper, const Layout& inLayout)
    : ZAmpSimCommonEditor(inEditorWrapper), mLayout(inLayout) {
    SetPanel(kSmallHeight, inLayout.background, GetAmpParameterModel(inLayout.model).bypassIndex);
}

void ZTubelineSmallEditor::BuildAbout() {
    AddAbout(mLayout.about);
}

void ZTubelineSmallEditor::BuildKnobs() {
    Column columns[7];
    const int32_t n = Columns(mLayout, columns);
    KnobPlace knobs[7];
    for (int32_t i = 0; i < n; ++i) knobs[i] = {columns[i].tag, columns[i].knobX, kSmallKnobY};
    AddKnobs(knobs, n);
}

void ZTubelineSmallEditor::BuildSwitches() {
    AddSwitch(kTypeTag, mLayout.typeStrip, GetBackgroundName().c_str(), kTypeAt.x, kTypeAt.y, kKnobWidth,
              kKnobHeight, mLayout.typeFrames, mLayout.typeAngleStart, mLayout.typeAngleEnd, kCentreX, kCentreY,
              mLayout.typeFrames, mLayout.typePositions);
}

void ZTubelineSmallEditor::BuildLed() {
    AddBypassLed(kSmallLedAt.x, kSmallLedAt.y);
}

void ZTubelineSmallEditor::BuildValueDisplays() {
    Column columns[7];
    const int32_t n = Columns(mLayout, columns);
    // Room for seven columns plus the type switch. A new column means enlarging this array, both
    // column arrays and the parameter of Columns.
    BoxPlace boxes[8];
    for (int32_t i = 0; i < n; ++i) boxes[i] = {columns[i].tag, columns[i].boxX, kSmallBoxY, columns[i].entry};
    // Goes in after the last filled column, at index 7 with a master and 6 without, hence n + 1
    // below. DRIVE's wider box starts at 54 instead of 57, which keeps its centre within half a
    // pixel of the others.
    boxes[n] = {kTypeTag, mLayout.typeBoxX, kSmallBoxY, AmpEntry::kNone, mLayout.typeBox, mLayout.typeBoxWidth};
    AddValueDisplays(AddValueView(), boxes, n + 1);
}

void ZTubelineSmallEditor::BuildMeters() {
    AddMeters(171);
}

ZTubelineDriveEditor::ZTubelineDriveEditor(ZEditorWrapper* inEditorWrapper)
    : ZTubelineSmallEditor(inEditorWrapper, kDriveLayout) {}

ZTubelineLeadEditor::ZTubelineLeadEditor(ZEditorWrapper* inEditorWrapper)
    : ZTubelineSmallEditor(inEditorWrapper, kLeadLayout) {}

ZTubelineCrunchEditor::ZTubelineCrunchEditor(ZEditorWrapper* inEditorWrapper)
    : ZTubelineSmallEditor(inEditorWrapper, kCrunchLayout) {}

// Returns a newly allocated editor for the model, or null for kAmpKindCount and values outside the
// enum, so callers must be ready for null.
ZAmpSimCommonEditor* CreateAmpEditor(ZEditorWrapper* inEditorWrapper, AmpModel inModel) {
    switch (inModel) {
        case kAmpClean:
            return new ZTubelineCleanEditor(inEditorWrapper);
        case kAmpDrive:
            return new ZTubelineDriveEditor(inEditorWrapper);
        case kAmpLead:
            return new ZTubelineLeadEditor(inEditorWrapper);
        case kAmpCrunch:
            return new ZTubelineCrunchEditor(inEditorWrapper);
        case kAmpKindCount:
            break;
    }
    return nullptr;
}

}  // namespace ampsim
