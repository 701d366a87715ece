// The channel strip's editor: one 560 x 315 panel drawn from the "klcs_" bitmaps. The
// compressor section (knobs, knee switch, drive knob, curve graph, gain-reduction meter,
// bypass) fills the left half, the equaliser (band knobs, LEDs, response graph, Total Gain,
// output meters, bypass) the right half, the Morph knob sits at the bottom centre; a
// morph-data button opens the browser, the title area the about view.
//
// Layers: the main layer holds the controls in creation order; the hover layer above it the
// panes that appear on demand (guide dials, guide texts, browser, about picture, overlays).
// A pane created later lies above one created earlier.
//
// Mono or stereo is a run-time choice: the storage's flag at the build (a channel-strip
// storage), else the last SetStereo. SetStereo on an open editor re-arranges the EQ meters,
// the meter cover and the background in place. The graphs draw from a core of their own fed
// with the storage's values (CurveCore).
//
// Behaviour: the bypasses cover and disable their sections; the Morph knob shows when the
// morphed parameters leave the stored morph; a touched parameter lights everything that
// shows it; mouse and keys exclude each other (a held key blocks clicks, a drag blocks keys);
// the browser and the about view take the mouse from every other control while open.
//
// The hardware-linked look is a constructor flag: level meters on the channel strip's own
// scales, and an availability source polled on every idle step whose "unavailable" shows
// the cover look and blocks all input.
//
// The eight pane lists do not own: the editor's pane list does. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chstrip_curvecore.h"
#include "gui/ztemplatecollection.h"
#include "old/zoldguieditor.h"

class KLMD_Manager;
class ZAnimVuMeter;
class ZBitmapPicture;
class ZChannel_StripEffect;
class ZControl;
class ZDGM_EqGraph;
class ZDGM_FontTextEdit;
class ZDGM_GuideLowerDial;
class ZDGM_GuideUpperDial;
class ZDGM_MorphDial;
class ZPane;

namespace chstrip::gui {

// The editor's own pane tags.
enum : int32_t {
    kTagAboutClose = 30000,
    kTagAboutOpen = 30001,
    kTagCompressorCover = 30002,
    kTagEqCover = 30003,
    kTagTotalGainCover = 30004,
    kTagEqMeterCover = 30005,
    kTagLowLed = 30006,
    kTagMidLed = 30007,
    kTagHighLed = 30008,
    kTagCompressorGraph = 30009,
    kTagEqGraph = 30010,
    kTagMorphDataButton = 30011,
    kTagBrowser = 30012,
    kTagAboutPicture = 30013,
    kTagMorphOverlay = 30014,
    kTagUnavailableOverlay = 30015,
};

inline constexpr int32_t kEditorWidth = 560;
inline constexpr int32_t kEditorHeight = 315;
inline constexpr const char* kMonoBackground = "MONO_klcs_bak.png";
inline constexpr const char* kStereoBackground = "klcs_bak.png";
inline constexpr const char* kProductName = "Kaleo Strip";
inline constexpr const char* kLegalNotice = "Copyright (C) Teskar. All rights reserved.";

// Tells a hardware-linked editor whether the device's effect takes input now. Polled on the
// UI thread.
class InputAvailability {
public:
    virtual ~InputAvailability() = default;
    virtual bool IsInputAvailable() = 0;
};

// A hardware-linked editor's view of the device's strip: a source that is one also tells
// whether the strip differs from a fresh one and names the morph data the device holds.
class DeviceLink : public InputAvailability {
public:
    virtual bool IsChannelModified() = 0;
    // The device's morph name (UTF-8), empty when there is none.
    virtual std::string DeviceMorphName() = 0;
};

}  // namespace chstrip::gui

class ZChannel_StripEditor : public ZOldHoverGuiEditor {
public:
    using PaneList = ZTemplatePaneCollection<ZControl>;

    // inLinked: the hardware-linked look; the source (not owned, may be null) then says on
    // every idle step whether input is available.
    explicit ZChannel_StripEditor(ZEditorWrapper* inEditorWrapper, bool inLinked = false,
                                  chstrip::gui::InputAvailability* inAvailability = nullptr);
    ~ZChannel_StripEditor() override;

    // 30000/30001 close/open the about view, 30011 opens the browser, 30012 closes it.
    void ValueChanged(int32_t inTag, float inValue) override;
    // Codes 0 and 1: highlight off/on; 2 to 4: a value text's press, drag and release.
    void Message(int32_t inCode, void* inData) override;
    // 10004 redraws the morph-data button; 10001 to 10004 go no further. A linked editor
    // whose source is a device link takes a device change of the morph name (20000, address
    // 65) as new morph data on the device; other device changes are not handled.
    bool HandleMessage(int32_t inCode, void* inData) override;
    bool HandleQuery(int32_t inCode, void* outData) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMove(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    // The key's release.
    bool OnKeyCommand(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                      uint32_t inTime) override;
    // The value also reaches the graphs' core; then the morph check and the section states.
    void SetParameterValue(int32_t inIndex, float inValue) override;
    void BuildGui() override;
    // Forgets the panes the editor's pane list is about to delete.
    void DestroyGui() override;
    // Linked look: follows the availability source.
    void OnIdleHook(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                    uint32_t inTime) override;
    void OnFocusGainedHook() override;
    void OnFocusLostHook() override;
    // Morph goes first, so the morph has run before the morphed parameters arrive.
    void SyncParameters() override;
    void OnSampleRate(double inRate) override;
    using ZGuiEditor::SetControlsMouseEnabled;

    virtual void RefreshMorphDataBrowser(bool inFlag);
    virtual void ClearInputLatches();
    virtual void OnHighlightMessage(ZPane* inPane, bool inOn);
    virtual void OnValueTextMessage(ZPane* inPane, int32_t inCode);
    virtual void HighlightParameter(int32_t inTag, bool inOn);
    virtual void HighlightCompressorParameter(int32_t inTag, bool inOn);
    virtual void HighlightEqParameter(int32_t inTag, bool inOn);
    virtual void UpdateCompressorSection();
    virtual void UpdateEqSection();
    virtual void UpdateTotalGainSection();
    // True when the morphed parameters differ from what the morph sets at the current Morph.
    virtual bool CheckMorphModified();
    virtual void SetMorphModified(bool inModified);
    virtual void OnFocusPaneChanged(ZPane* inNewPane, ZPane* inPreviousPane);
    // The mouse of every control the user may touch; used while the about view or browser is open.
    virtual void SetControlsMouseEnabled(bool inOn);
    virtual void OpenMorphDataBrowser();
    virtual void CloseMorphDataBrowser();
    virtual void ShowAbout(bool inShow);
    virtual void SetInputAvailable(bool inAvailable);
    // Linked: selects the library's entry of the device's morph name (none when nothing
    // matches), shows it, refreshes an open browser, shows whether the device's strip is
    // modified on the Morph knob, and redraws.
    virtual void SyncMorphDataWithDevice();

    virtual void ArrangeEqMeters();
    virtual void SetMorphDataManager(KLMD_Manager* inManager);
    virtual bool IsAnyGuideDialOpen();
    // Chooses the layout; on an open editor also the background, the EQ meters and the cover.
    virtual void SetStereo(bool inStereo);
    virtual void BuildCompressorBackground();
    virtual void BuildKneeSwitch();
    virtual void BuildCompressorKnobs();
    virtual void BuildDriveDial();
    virtual void BuildCompressorValueTexts();
    virtual void BuildCompressorGraph();
    virtual void BuildCompressorMeter();
    virtual void BuildEqBackgrounds();
    virtual void BuildEqKnobs();
    virtual void BuildEqValueTexts();
    virtual void BuildEqLeds();
    virtual void BuildEqGraph();
    virtual void BuildEqMeters();
    virtual void BuildMorphDial();
    virtual void BuildBypassButtons();
    virtual void BuildMorphDataButton();
    virtual void BuildMorphDataBrowser();
    virtual void BuildAboutView();
    virtual void BuildMorphOverlay();
    virtual void BuildUnavailableOverlay();
    virtual ZBitmapPicture* AddPicture(int32_t inTag, const char* inBitmapName, int32_t inX, int32_t inY,
                                       int32_t inWidth, int32_t inHeight, int32_t inSourceX, int32_t inSourceY);
    virtual ZDGM_GuideLowerDial* AddKnob(int32_t inTag, const char* inFilmName, const char* inBackName, int32_t inX,
                                         int32_t inY, int32_t inWidth, int32_t inHeight, int32_t inFrameCount,
                                         int32_t inCentreX, int32_t inCentreY, int32_t inAngleStart,
                                         int32_t inAngleEnd);
    virtual ZDGM_GuideUpperDial* AddGuideDial(int32_t inTag, const char* inFilmName, int32_t inX, int32_t inY,
                                              int32_t inWidth, int32_t inHeight, int32_t inGuideWidth,
                                              int32_t inGuideHeight, int32_t inFrameCount, int32_t inCentreX,
                                              int32_t inCentreY, int32_t inAngleStart, int32_t inAngleEnd);
    virtual void PairGuideDial(ZDGM_GuideUpperDial* inGuideUpperDial);
    virtual ZDGM_FontTextEdit* AddValueText(int32_t inTag, int32_t inX, int32_t inY, int32_t inWidth,
                                            int32_t inHeight, bool inMain);
    virtual void PairGuideTexts(int32_t inTag, ZControl* inValueText, ZControl* inGuideText);

    bool IsStereo() const { return mStereo; }
    bool IsLinked() const { return mLinked; }
    bool IsInputAvailable() const { return mInputAvailable; }
    bool IsMouseLatched() const { return mMouseLatch != 0; }
    bool IsKeyLatched() const { return mKeyLatch != 0; }
    bool IsBrowserOpen();
    const char* GetBackgroundName() const { return mBackgroundName; }
    KLMD_Manager* GetMorphDataManager() const { return mManager; }
    ZDGM_EqGraph* GetEqGraph() const { return mEqGraph; }
    ZBitmapPicture* GetUnavailablePicture() const { return mUnavailablePicture; }
    chstrip::gui::CurveCore& GetCurveCore() { return mCurveCore; }
    PaneList& CompKnobs() { return mCompKnobs; }
    PaneList& EqKnobs() { return mEqKnobs; }
    PaneList& CompGuideDials() { return mCompGuideDials; }
    PaneList& EqGuideDials() { return mEqGuideDials; }
    PaneList& CompValueTexts() { return mCompValueTexts; }
    PaneList& EqValueTexts() { return mEqValueTexts; }
    PaneList& CompGuideTexts() { return mCompGuideTexts; }
    PaneList& EqGuideTexts() { return mEqGuideTexts; }

protected:
    // The knobs and texts of one section, in the order of their rows.
    struct KnobRow {
        int32_t tag;
        int32_t x, y;
        const char* film;
        const char* guideFilm;
    };
    struct TextRow {
        int32_t tag;
        int32_t x, y;
        int32_t width;
    };
    void BuildKnobs(const KnobRow* inRows, int32_t inCount, PaneList& outKnobs, PaneList& outGuides);
    void BuildValueTexts(const TextRow* inRows, int32_t inCount, PaneList& outTexts, PaneList& outGuideTexts);
    // Reads the layout from a channel-strip storage, when the editor has one.
    virtual void TakeStereoFromStorage();
    // The background for the layout, and every control that draws it under itself.
    void ApplyBackground();
    void ClearLists();
    // The effect (query 0) when it is the channel strip's.
    ZChannel_StripEffect* StripEffect();
    ZDGM_MorphDial* MorphDial();
    ZControl* FindControl(int32_t inTag);
    bool StorageSwitch(int32_t inIndex);
    // A section control's flags: enabled unless bypassed; with inWithMouse also the mouse,
    // on unless bypassed or the browser is open.
    void ApplySectionState(ZControl* inControl, bool inBypassed, bool inWithMouse = true);
    // Places a meter of the layout: a linked editor's meters use the strip's scales.
    ZAnimVuMeter* NewMeter(const ZRect& inRect, int32_t inChannel, const char* inBitmap, int32_t inFrames,
                           int32_t inFrameHeight);

    uint8_t mMouseLatch = 0;
    uint8_t mKeyLatch = 0;
    PaneList mCompKnobs;
    PaneList mEqKnobs;
    PaneList mCompGuideDials;
    PaneList mEqGuideDials;
    PaneList mCompValueTexts;
    PaneList mEqValueTexts;
    PaneList mCompGuideTexts;
    PaneList mEqGuideTexts;
    ZBitmapPicture* mUnavailablePicture = nullptr;
    bool mInputAvailable = false;
    KLMD_Manager* mManager = nullptr;
    ZDGM_EqGraph* mEqGraph = nullptr;
    const char* mBackgroundName = chstrip::gui::kMonoBackground;

private:
    bool mLinked = false;
    chstrip::gui::InputAvailability* mAvailability = nullptr;
    std::vector<float> mSyncedValues;
    bool mStereo = false;
    bool mBuilt = false;
    chstrip::gui::CurveCore mCurveCore;
};
