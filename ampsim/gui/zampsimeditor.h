// The panel editors of the four amp models. ZAmpSimCommonEditor owns the build order, the
// builders that make and place each kind of control over the panel bitmap, the about
// overlay and the BYPASS LED; each model editor adds its panel size, background, BYPASS
// index and layout.
//
// The value boxes are made first, so that each knob finds the box with its tag and links
// to it. The controls exist while the editor is open; the box list only points at boxes
// that the value view owns. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "amp_model.h"
#include "gui/ztemplatecollection.h"
#include "old/zoldguieditor.h"

class ZAnimOnOffButton;
class ZAnimRotarySwitch;
class ZAnimVuMeter;
class ZBitmapPicture;
class ZCorvineMultiTextView;
class ZPluginFontTextEditControl;
class ZTextAnalyzer;
class ZView;

namespace ampsim {

class ZAmpSimAboutDisp;
class ZCustomAnimDial;

inline constexpr int32_t kAboutDisplayTag = 30000;
inline constexpr int32_t kAboutButtonTag = 30001;
inline constexpr int32_t kAmpPanelWidth = 691;
inline constexpr int32_t kNoBypassIndex = -2;

// Which analyser a value box gets.
enum class AmpEntry { kNone, kX10, kX10AndOff, kOutput };

class ZAmpSimCommonEditor : public ZOldHoverGuiEditor {
public:
    explicit ZAmpSimCommonEditor(ZEditorWrapper* inEditorWrapper);
    ~ZAmpSimCommonEditor() override;

    // The control gesture; then the about button shows the overlay and a click on the
    // overlay hides it.
    void ValueChanged(int32_t inTag, float inValue) override;
    void SetParameterValue(int32_t inIndex, float inValue) override;
    // The base; then the LED is lit (value 0) only while meters are active and BYPASS is 0.
    void SetMeterActive(bool inActive) override;
    // The main view over the background, the controls, the about overlay.
    void BuildGui() override;
    void Close() override;

    // Value boxes, knobs, switches, LED, meters, extras.
    virtual void BuildControls();
    virtual void BuildAbout() = 0;
    virtual void BuildKnobs() = 0;
    virtual void BuildSwitches() = 0;
    virtual void BuildLed() = 0;
    virtual void BuildValueDisplays() = 0;
    virtual void BuildMeters() = 0;
    virtual void BuildExtras() = 0;

    // Each builder puts the panel's slice behind the new control and returns it. Margins
    // widen the knob's value box rect into its exclusion rects (left, top, right, bottom).
    ZCustomAnimDial* AddKnob(int32_t inTag, const char* inFilmStrip, const char* inBackground, int32_t inX,
                             int32_t inY, int32_t inW, int32_t inH, int32_t inFrames, int32_t inAngleStart,
                             int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY, const ZRect& inMargins1,
                             const ZRect& inMargins2);
    ZAnimRotarySwitch* AddSwitch(int32_t inTag, const char* inFilmStrip, const char* inBackground, int32_t inX,
                                 int32_t inY, int32_t inW, int32_t inH, int32_t inFrames, int32_t inAngleStart,
                                 int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY, int32_t inPositionCount,
                                 const ZRect* inPositions);
    ZAnimOnOffButton* AddLed(int32_t inTag, const char* inFilmStrip, const char* inBackground, int32_t inX,
                             int32_t inY, int32_t inW, int32_t inH, int32_t inFrames);
    ZAnimVuMeter* AddMeter(int32_t inMeterIndex, const char* inFilmStrip, const char* inBackground, int32_t inX,
                           int32_t inY, int32_t inW, int32_t inH, int32_t inFrames);
    ZBitmapPicture* AddPicture(const char* inBitmap, int32_t inX, int32_t inY, int32_t inW, int32_t inH);
    // The box takes the analyser (null keeps its own).
    ZPluginFontTextEditControl* AddValueDisplay(ZView* inView, int32_t inTag, const char* inGlyphs,
                                                const char* inBoxBitmap, int32_t inGlyphWidth,
                                                int32_t inGlyphHeight, const char* inCharacters,
                                                int32_t inAlignment, int32_t inX, int32_t inY, int32_t inW,
                                                int32_t inH, ZTextAnalyzer* inAnalyzer);

    const std::string& GetBackgroundName() const { return mBackgroundName; }
    int32_t GetBypassIndex() const { return mBypassIndex; }
    ZTemplatePaneCollection<ZPluginFontTextEditControl>& GetValueDisplays() { return mValueDisplays; }
    int32_t GetPanelHeight() const { return mPanelHeight; }

protected:
    // The model constructors' part.
    void SetPanel(int32_t inHeight, const char* inBackground, int32_t inBypassIndex);

    // Shared steps of the model builders.
    struct KnobPlace {
        int32_t tag;
        int32_t x, y;
    };
    struct BoxPlace {
        int32_t tag;
        int32_t x, y;
        AmpEntry entry;
        const char* box = nullptr;  // null: the common box
        int32_t width = 0;          // 0: the common width
    };
    void AddKnobs(const KnobPlace* inPlaces, int32_t inCount);
    ZCorvineMultiTextView* AddValueView();
    void AddValueDisplays(ZView* inView, const BoxPlace* inPlaces, int32_t inCount);
    // Meters 0..3 at the panel's foot.
    void AddMeters(int32_t inTop);
    // The click area and the hidden overlay over the model's about bitmap.
    void AddAbout(const char* inAboutBitmap);
    void AddBypassLed(int32_t inX, int32_t inY);

private:
    std::string mBackgroundName;
    int32_t mBypassIndex = kNoBypassIndex;
    int32_t mPanelHeight = 0;
    ZTemplatePaneCollection<ZPluginFontTextEditControl> mValueDisplays;
};

class ZTubelineCleanEditor : public ZAmpSimCommonEditor {
public:
    explicit ZTubelineCleanEditor(ZEditorWrapper* inEditorWrapper);
    void BuildAbout() override;
    void BuildKnobs() override;
    void BuildSwitches() override;
    void BuildLed() override;
    void BuildValueDisplays() override;
    void BuildMeters() override;
    void BuildExtras() override {}
};

// The three 190-pixel panels (DRIVE, LEAD, CRUNCH) differ only by their layout data.
class ZTubelineSmallEditor : public ZAmpSimCommonEditor {
public:
    struct Layout;
    ZTubelineSmallEditor(ZEditorWrapper* inEditorWrapper, const Layout& inLayout);
    void BuildAbout() override;
    void BuildKnobs() override;
    void BuildSwitches() override;
    void BuildLed() override;
    void BuildValueDisplays() override;
    void BuildMeters() override;
    void BuildExtras() override {}

private:
    const Layout& mLayout;
};

class ZTubelineDriveEditor : public ZTubelineSmallEditor {
public:
    explicit ZTubelineDriveEditor(ZEditorWrapper* inEditorWrapper);
};

class ZTubelineLeadEditor : public ZTubelineSmallEditor {
public:
    explicit ZTubelineLeadEditor(ZEditorWrapper* inEditorWrapper);
};

class ZTubelineCrunchEditor : public ZTubelineSmallEditor {
public:
    explicit ZTubelineCrunchEditor(ZEditorWrapper* inEditorWrapper);
};

// The editor of a model; null for a model outside the four.
ZAmpSimCommonEditor* CreateAmpEditor(ZEditorWrapper* inEditorWrapper, AmpModel inModel);

}  // namespace ampsim
