/*
 * Builds the reverb panel and moves state between the storage, the graph and the controls. The
 * graph is made first, because the handles and zoom controls attach to it. Controls whose look
 * depends on the reverb type pass through TypeAware, so that SetReverbType can reach them later.
 * Zoom requests arrive in SetParameterValue, go to the graph through SetZoom and come back to the
 * menu as a listener call. OnClose saves the state and drops the raw control pointers before the
 * base class closes.
 */
#include "sreverb_editor.h"

#include <algorithm>
#include <string>

#include "sreverb_controls.h"
#include "sreverb_graph.h"
#include "sreverb_knob.h"
#include "sreverb_storage.h"

namespace sreverb {

namespace {

// Shared by the graph and its handles. The height, 402 - 30 = 372, equals kGraphFrameHeight, one
// frame of the grid strip, so the two must change together.
constexpr ZRect kGraphRect = {13, 30, 517, 402};

// Indexed by reverb type, like the mono names below. Copying just the pointers into mBackgrounds
// is enough, since string literals last for the whole run.
const char* const kStereoBackgrounds[3] = {"Back_Hall.png", "Back_Room.png", "Back_Plate.png"};
const char* const kMonoBackgrounds[3] = {"MONO_Back_Hall.png", "MONO_Back_Room.png", "MONO_Back_Plate.png"};

// Entry i labels the span that ends at kZoomEnds[i] in the graph, so both tables must keep the
// same order.
const char* const kZoomItems[kGraphZoomCount] = {"500ms", "1s", "2s", "3s", "4s", "5s", "10s", "25s", "50s"};
constexpr float kZoomStep = 0.1111111f;

constexpr const char* kParaGlyphs = "0123456789 .,=/*-+[]mskHz";
constexpr int32_t kParaGlyphWidth = 6;
constexpr int32_t kParaGlyphHeight = 9;
constexpr int32_t kCentred = 18;
constexpr int32_t kParaBoxStride = 92;  // rows per type in "ParaBox_open.png"

// The background point is the rectangle's corner relative to the open box at {215, 25}: Reverb
// Time at {315, 32} gives {100, 7}. Moving a field means changing both.
struct ParameterField {
    int32_t tag;
    ZRect rect;
    ZPoint background;  // in "ParaBox_open.png"
};
// In the order the fields are made.
constexpr ParameterField kFields[] = {
    {0, {315, 32, 357, 41}, {100, 7}},   // Reverb Time
    {4, {315, 92, 357, 101}, {100, 67}},  // Diffusion
    {1, {315, 47, 357, 56}, {100, 22}},  // Initial Delay
    {5, {452, 32, 494, 41}, {237, 7}},   // HPF
    {6, {452, 47, 494, 56}, {237, 22}},  // LPF
    {3, {315, 77, 357, 86}, {100, 52}},  // Room Size
    {7, {452, 62, 494, 71}, {237, 37}},  // High Ratio
    {8, {452, 77, 494, 86}, {237, 52}},  // Low Ratio
    {2, {315, 62, 357, 71}, {100, 37}},  // Decay
    {9, {452, 92, 494, 101}, {237, 67}},  // Low Freq
};

constexpr const char* kProductName = "Sorvo";
constexpr const char* kProductVersion = "1.2.2";
constexpr const char* kAboutSecondLine = "Teskar reverb for the XH-LN4: Hall, Room and Plate";

}  // namespace

ZSReverbEditor::ZSReverbEditor(ZEditorWrapper* inWrapper, int16_t inReverbType)
    : ZOldHoverGuiEditor(inWrapper), mReverbType(inReverbType) {
    SetSize(kEditorWidth, kEditorHeight);
}

ZSReverbEditor::~ZSReverbEditor() {
    // Needed here because the base destructor can no longer reach this class's OnClose. During
    // destruction the call resolves to this class, so overrides in a derived editor do not run.
    Close();
}

// Null for a type outside 0..2, and also before BuildGui has filled the names.
const char* ZSReverbEditor::GetBackgroundName(int32_t inType) const {
    return inType >= 0 && inType < 3 ? mBackgrounds[inType] : nullptr;
}

void ZSReverbEditor::BuildGui() {
    // Comes first because the steps below read their saved state from mStorage. Null is allowed
    // and selects the defaults.
    mStorage = ReverbLogicOf(GetParameterStorage());
    // If GetChannelSetting writes nothing, the 0 left here picks the stereo names.
    int32_t channels = 0;
    GetChannelSetting(channels);
    // Any count but mono shows the stereo panel.
    const char* const* names = channels == 1 ? kMonoBackgrounds : kStereoBackgrounds;
    std::copy(names, names + 3, mBackgrounds);

    CreateMainView(mBackgrounds[0]);
    for (const char* name : mBackgrounds) GetBitmap(name);

    // Must run before the steps that use mGraph: the handles receive it as an argument, and the
    // zoom controls skip their registration while it is null.
    BuildGraph();
    BuildHandles();
    BuildMixSlider();
    BuildLevelMeters();
    BuildZoomButtons();
    BuildZoomMenu();
    BuildParameterBox();
    BuildAboutView();

    // Has to follow the builders, because it reaches just the controls already entered in
    // mTypeAware.
    SetReverbType(mReverbType);
    // Without saved state the zoom is entry 4, "4s". Auto zoom is set afterwards because, when on,
    // it makes the graph choose an index at once, and that choice has to be the last one.
    SetZoom(mStorage ? mStorage->GetSavedZoom() : 4);
    SetAutoZoom(mStorage ? mStorage->GetSavedAutoZoom() : false);
    SetParameterBoxOpen(mStorage ? mStorage->GetSavedParameterBoxOpen() : true);
}

void ZSReverbEditor::BuildGraph() {
    mGraph = ZSReverbGraph::Create(this, kGraphRect, kZNoTag, &mModel, mReverbType, GetBitmap("Grid.png"));
    AddControlToMainView(mGraph);
}

void ZSReverbEditor::BuildHandles() {
    for (int32_t tag = 0; tag < kHandleCount; ++tag) {
        // Each handle gets the whole graph rectangle rather than a small one of its own; the tag
        // selects its caption picture through HandleSpec.
        ZSReverbKnob* handle = ZSReverbKnob::Create(this, kGraphRect, tag, &mModel, mGraph,
                                                    GetBitmap(HandleSpec(tag).caption), GetBitmap(kHandleFont));
        AddControlToMainView(handle);
    }
}

void ZSReverbEditor::BuildMixSlider() {
    auto* slider = TypeAware(ZSReverbSlider::Create(this, {350, 425, 494, 439}, {0, 0, 17, 14}, 10,
                                                    GetBitmap("Slider.png"), 127, 20,
                                                    kZOrientHorizontal | kZOrientNormal));
    slider->SetDrawRect({-9, -3, 155, 17});
    slider->SetHitRect({-9, -3, 155, 17});
    AddControlToMainView(slider);
}

void ZSReverbEditor::BuildLevelMeters() {
    const ZRect rects[2] = {{102, 430, 258, 435}, {102, 435, 258, 440}};
    for (int32_t channel = 0; channel < 2; ++channel) {
        auto* meter = TypeAware(ZSReverbVuMeter::Create(this, rects[channel], channel, GetBitmap("LevelMeter.png"), 51, 5));
        AddVuMeterToMainView(meter, channel);
    }
}

void ZSReverbEditor::BuildZoomButtons() {
    auto* out = TypeAware(ZSReverbZoomButton::Create(this, {484, 387, 501, 402}, kTagZoomOut, GetBitmap("ZoomOut.png"), 2, 15));
    auto* in = TypeAware(ZSReverbZoomButton::Create(this, {501, 387, 518, 402}, kTagZoomIn, GetBitmap("ZoomIn.png"), 2, 15));
    AddControlToMainView(out);
    AddControlToMainView(in);
    // The graph draws its overlays after the curves and counts their dirty state as its own, so
    // the buttons stay on top when the picture is repainted.
    if (mGraph) {
        mGraph->AddOverlayControl(out);
        mGraph->AddOverlayControl(in);
    }
}

void ZSReverbEditor::BuildAutoZoomSwitch() {
    auto* button = TypeAware(ZSReverbOnOffButton::Create(this, {434, 373, 518, 387}, kTagAutoZoom,
                                                         GetBitmap("AutozoomSW.png"), 2, 14, 2, 12));
    button->SetBoolValue(mStorage ? mStorage->GetSavedAutoZoom() : false);
    AddControlToMainView(button);
    if (mGraph) {
        mGraph->AddOverlayControl(button);
        // Linked controls get SetBoolValue whenever the graph's auto-zoom flag is set, which keeps
        // the switch equal to the flag.
        mGraph->AddLinkedControl(button);
    }
}

void ZSReverbEditor::BuildZoomMenu() {
    auto* menu = TypeAware(ZSReverbMatrixMenu::Create(this, {434, 387, 484, 402}, kTagZoomMenu,
                                                      GetBitmap("Zoom_text.png"), 9, 15, 0, 4));
    for (const char* item : kZoomItems) menu->AddItem(item);
    // One step is 1/9 of the value range, matching the nine parts into which SetParameterValue
    // divides an arriving value.
    menu->SetStep(1.0f / float(kGraphZoomCount));
    menu->SetStepIndex(mStorage ? std::clamp(mStorage->GetSavedZoom(), 0, kGraphZoomCount - 1) : 4);
    AddControlToMainView(menu);
    if (mGraph) {
        mGraph->AddOverlayControl(menu);
        // As a listener the menu is given the graph's current index, so it follows the buttons and
        // auto zoom too.
        mGraph->AddZoomListener(menu);
    }
}

void ZSReverbEditor::BuildParameterBox() {
    mParaBox = TypeAware(new ZSReverbParaBox(this, {0, 0, kEditorWidth, kEditorHeight}, kZNoTag));
    // The open box is 117 - 25 = 92 rows high, which is also kParaBoxStride, the step from one
    // type's picture to the next.
    mParaBox->SetBoxPictures({215, 25, 511, 117}, GetBitmap("ParaBox_open.png"), GetBitmap("ParaBox_close.png"),
                             GetBitmap("ParaBox_move.png"));
    mParaBox->SetTypeBarPictures({215, 2, 511, 25}, GetBitmap("Type_open.png"), GetBitmap("Type_close.png"));
    mParaBox->SetDial({513, 2, 528, 25}, GetBitmap("Dial.png"), 2, 23);
    AddControlToMainHoverLayer(mParaBox);
    ZBitmap* font = GetBitmap("Font_para.png");
    ZBitmap* background = GetBitmap("ParaBox_open.png");
    for (const ParameterField& f : kFields) {
        auto* field = TypeAware(ZSReverbTextEdit::Create(this, f.rect, f.tag, font, kParaGlyphs, kParaGlyphWidth,
                                                         kParaGlyphHeight, kCentred, kZTextEditDrags));
        field->SetTypeBackground(background, f.background, kParaBoxStride);
        AddControlToMainHoverLayer(field);
        mParaBox->AddControl(field);
    }
}

void ZSReverbEditor::BuildAboutView() {
    AddControlToMainView(ZClickButton::Create(this, {14, 6, 74, 21}, kTagAboutOpen, kZClickOnPress,
                                              kZDefaultRepeatInterval));
    auto* about = ZSReverbAboutPicture::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagAboutPicture,
                                               GetBitmap("tolm_bak_vr.png"), {0, 0});
    const std::string title = std::string(kProductName) + " Ver " + kProductVersion;
    about->SetTitle(title.c_str());
    about->SetTitleRect({20, 410, 180, 421});
    about->SetSecondText(kAboutSecondLine);
    about->SetSecondRect({20, 424, 640, 435});
    about->SetFontSize(10);
    about->SetTextColour(255, 255, 255);
    about->Hide();
    AddControlToMainHoverLayer(about);
    // Covers the whole panel, so a click anywhere closes the overlay. It starts hidden like the
    // picture, and ValueChanged shows or hides the two together by tag.
    auto* close = ZClickButton::Create(this, {0, 0, kEditorWidth, kEditorHeight}, kTagAboutClose, kZClickOnPress,
                                       kZDefaultRepeatInterval);
    close->SetWheelEnabled(false);
    close->Hide();
    AddControlToMainView(close);
}

void ZSReverbEditor::ValueChanged(int32_t inTag, float inValue) {
    ControlValueChanged(inTag, inValue);
    if (inTag == kTagAboutClose) {
        HideControls(kTagAboutClose);
        HideControls(kTagAboutPicture);
    } else if (inTag == kTagAboutOpen) {
        ShowControls(kTagAboutClose);
        ShowControls(kTagAboutPicture);
    } else {
        return;
    }
    SetDirty(true);
}

void ZSReverbEditor::SetParameterValue(int32_t inIndex, float inValue) {
    ZOldHoverGuiEditor::SetParameterValue(inIndex, inValue);
    switch (inIndex) {
        case 3:
            // The Reverb Time text follows the Room Size.
            SetControlsDirty(0, true);
            break;
        case kTagZoomMenu: {
            // The quotient is just above 9; adding 0.5 before truncating gives 9 even if rounding
            // had left it slightly below.
            const int32_t n = ZTruncToInt(1.0 / double(kZoomStep) + 0.5);
            // A value of 0.5 gives 4.5, truncated to 4, the "4s" entry. A value of 1.0 gives 9,
            // which the next line brings back to 8.
            const int32_t index = ZTruncToInt(double(n) * double(inValue));
            SetZoom(std::min(index < 1 ? 0 : index, kGraphZoomCount - 1));
            break;
        }
        case kTagZoomOut:
            // A higher index means a longer span, so zooming out adds one. SetZoom clamps, so a
            // step past either end stays on the last entry.
            if (mGraph) SetZoom(mGraph->GetSelectedZoom() + 1);
            break;
        case kTagZoomIn:
            if (mGraph) SetZoom(mGraph->GetSelectedZoom() - 1);
            break;
        case kTagAutoZoom: SetAutoZoom(inValue >= 0.5f); break;
        default: break;
    }
}

void ZSReverbEditor::SetReverbType(int32_t inType) {
    for (ZSReverbType* control : mTypeAware) control->SetReverbType(inType);
    // A null name means BuildGui has not run yet, so there is no background to set.
    if (inType < 0 || inType > 2 || !mBackgrounds[inType]) return;
    SetMainBackground(mBackgrounds[inType]);
    SetDirty(true);
}

void ZSReverbEditor::SetZoom(int32_t inIndex) {
    if (mGraph) mGraph->SetZoom(std::clamp(inIndex, 0, kGraphZoomCount - 1));
}

void ZSReverbEditor::SetAutoZoom(bool inOn) {
    if (mGraph) mGraph->SetAutoZoom(inOn);
}

void ZSReverbEditor::SetParameterBoxOpen(bool inOpen) {
    if (mParaBox) mParaBox->SetOpen(inOpen);
}

void ZSReverbEditor::SetParameterStorage(ZParameterStorageBase* inStorage) {
    ZOldHoverGuiEditor::SetParameterStorage(inStorage);
    // While built, the editor state goes to the storage the editor has now.
    if (mGraph) mStorage = ReverbLogicOf(inStorage);
}

void ZSReverbEditor::OnClose() {
    if (mStorage) {
        if (mGraph) {
            // Saves the selected zoom, not GetZoom, so that the temporary zoom of a drag in
            // progress is not kept.
            mStorage->SetSavedZoom(mGraph->GetSelectedZoom());
            mStorage->SetSavedAutoZoom(mGraph->IsAutoZoom());
        }
        if (mParaBox) mStorage->SetSavedParameterBoxOpen(mParaBox->IsOpen());
    }
    // With these null, a repeated call saves nothing and the zoom and box setters do nothing.
    mStorage = nullptr;
    mGraph = nullptr;
    mParaBox = nullptr;
    mTypeAware.clear();
}

void ZSReverbEditor::Close() {
    // OnClose reads the graph and the box, so it must run while they still exist.
    if (IsOpen()) OnClose();
    ZOldHoverGuiEditor::Close();
}

}  // namespace sreverb
