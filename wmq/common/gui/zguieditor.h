// The editor model behind every effect editor: owns the pane tree under a root view, keeps
// the lists of panes, controls, meters and bitmaps, routes input to the modal, capture,
// hover and focus panes, turns control gestures into parameter edits, mirrors the parameter
// storage into the controls, feeds the meters and draws the tree. Everything that depends on
// the host goes through the ZEditorWrapper.
//
// Value ids, message codes and the effect's object codes share one numbering (kZEditor*).
// Product editors derive from it and fill the tree in BuildGui.
//
// UI thread only. The storage and the VU buffer are shared with the audio side and only
// read here, once per idle step. The editor is in the module's register of live objects for
// its whole life.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/zliveobjects.h"
#include "gui/zcontrollayoutrecord.h"
#include "gui/zguitypes.h"
#include "gui/ztemplatecollection.h"
#include "misc/zlistener.h"

class ZBitmap;
class ZCanvas;
class ZControl;
class ZDial;
class ZDrawAnim;
class ZDrawAsciiFont;
class ZDrawBack;
class ZDrawKnob;
class ZDrawText;
class ZSlider;
class ZTextEdit;
class ZToggleSwitch;
class ZEditorWrapper;
class ZEvent;
class ZPane;
class ZParameterStorageBase;
class ZTooltip;
class ZView;
class ZVuBuffer;

enum : int32_t {
    kZEditorEffect = 0,
    kZEditorPluginCore = 1,
    kZEditorStorage = 2,
    kZEditorVuBuffer = 3,
    kZEditorMidiEvents = 4,
    kZEditorSampleRate = 5,    // double
    kZEditorBlockSize = 6,     // int32
    kZEditorMessage7 = 7,
    kZEditorMessage8 = 8,
    kZEditorBypass = 9,        // bool
    kZEditorChannelCount = 10, // int32
    kZEditorParameterChanged = 12,  // int32 index
    kZEditorChannelSetting = 13,    // int32
    kZEditorQuerySelf = 5000,       // HandleQuery: the editor
    kZEditorDeviceChange = 20000,   // ZEditorDeviceChange: a device memory value of a linked plug-in
};

// The record of kZEditorDeviceChange. The text is the device memory service's, valid during
// the call only, and may be null.
struct ZEditorDeviceChange {
    uint16_t address;
    uint16_t channel;
    int32_t value;
    const char16_t* text;
};

// What Open presets before asking the host.
inline constexpr double kZDefaultSampleRate = 44100.0;
inline constexpr int32_t kZDefaultBlockSize = 1024;

class ZGuiEditor : public ZListener {
public:
    explicit ZGuiEditor(ZEditorWrapper* inEditorWrapper);
    ~ZGuiEditor() override;

    // A control gesture (see ControlValueChanged).
    void ValueChanged(int32_t inTag, float inValue) override;

    virtual ZEditorWrapper* GetEditorWrapper() { return mEditorWrapper; }
    virtual void SetPosition(const ZPoint& inPoint);
    virtual void GetPosition(ZPoint& outPoint);
    // When open, the root view takes the size and the host is asked to resize.
    virtual void SetSize(int32_t inWidth, int32_t inHeight);
    virtual void GetSize(int32_t& outWidth, int32_t& outHeight);
    // Builds the tree, pushes every parameter value and asks the host for its settings.
    virtual void Open(const ZPoint& inPosition);
    // Deletes the tree (last added first) and the bitmaps; forgets storage, buffer and roles.
    virtual void Close();
    virtual bool IsOpen();

    // True for the codes 1 to 10, 12 and 13; codes that read their data refuse null.
    virtual bool HandleMessage(int32_t inCode, void* inData);
    // Code 5000 writes the editor's address.
    virtual bool HandleQuery(int32_t inCode, void* outData);
    virtual bool SendToEffect(int32_t inCode, void* inData);
    virtual bool QueryValue(int32_t inId, void* outData);
    virtual bool QueryEditorState();

    // Meters, parameter sync, end of a modal pane after a parameter change, hover tracking,
    // the hook, then every pane's DispatchMouseOver.
    virtual void OnIdle(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                        uint32_t inTime);
    // A modal pane's pixels are never overwritten by the tree's image.
    virtual void Draw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect);
    virtual void DrawAll(ZCanvas* inCanvas, uint32_t inTime);
    virtual ZPane* FindPaneAt(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime);

    // Mouse calls made while another one runs are ignored (false). True while a pane keeps
    // the mouse.
    virtual bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime);
    virtual bool OnMouseMove(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime);
    virtual bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                           uint32_t inTime);
    virtual bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime);
    // The modal pane first, then the focus pane, then the unhandled hook.
    virtual bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                           uint32_t inTime);
    virtual bool OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                             uint32_t inTime);
    // Key release.
    virtual bool OnKeyCommand(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                              uint32_t inTime);
    // Both cancel an open modal pane first.
    virtual void OnFocusIn();
    virtual void OnFocusOut();

    // Every control with that tag takes the value; a valid index is cached; the
    // parameter-changed flag is set in every case.
    virtual void SetParameterValue(int32_t inIndex, float inValue);
    virtual void SetDirty(bool inDirty);
    virtual bool NeedsRedraw();

    virtual void SetModalPane(ZPane* inPane) { mModalPane = inPane; }
    virtual ZPane* GetModalPane() { return mModalPane; }
    virtual ZPane* GetCapturePane() { return mCapturePane; }
    virtual ZPane* GetHoverPane() { return mHoverPane; }
    virtual ZPane* GetFocusPane() { return mFocusPane; }
    virtual void SetFocusPane(ZPane* inPane) { mFocusPane = inPane; }
    // Ends an open modal pane (commit or cancel) and forgets it.
    virtual void EndModal(bool inCommit);

    // Broadcasts over the control list; -1 addresses every control except in SetControlValue.
    virtual void SetControlValue(int32_t inTag, float inValue);
    virtual void ShowControls(int32_t inTag);
    virtual void HideControls(int32_t inTag);
    virtual void SetControlsDirty(int32_t inTag, bool inDirty);
    virtual void SetControlsEnabled(int32_t inTag, bool inEnabled);
    virtual void SetControlsMouseEnabled(int32_t inTag, bool inEnabled);

    virtual void SetInEvent(bool inInEvent) { mInEvent = inInEvent; }
    virtual bool IsInEvent() { return mInEvent; }

    // Knob mode of every dial (0 circular, 1 relative circular, 2 linear); slider mode of
    // every slider.
    virtual void SetKnobMode(int32_t inMode);
    virtual void SetSliderMode(int32_t inMode);

    virtual int32_t GetChannelSetting(int32_t& outSetting);

    virtual void CreateTooltip();
    virtual void ShowTooltip(ZPane* inPane);
    virtual void HideTooltip();

    // While inactive the meters fade to exactly 0.
    virtual void SetMeterActive(bool inActive);
    virtual void StepMeterFade();
    virtual float GetMeterGain();
    virtual void StartMeterFade();
    virtual void ResetMeterFade();

    // Hooks for product editors.
    virtual void BuildGui() {}
    virtual void DestroyGui() {}
    virtual void OnIdleHook(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {}
    virtual bool OnUnhandledMouseWheel(ZEvent*, const ZPoint&, int32_t /*inDelta*/, uint32_t) { return false; }
    virtual bool OnUnhandledKeyDown(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) {
        return false;
    }
    virtual bool OnUnhandledKeyRepeat(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) {
        return false;
    }
    virtual bool OnUnhandledKeyUp(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) {
        return false;
    }
    virtual void OnFocusGainedHook() {}
    virtual void OnFocusLostHook() {}

    // A gesture: a value for a parameter of the storage is clamped to 0..1 (NaN gives 0)
    // and sent to the host; every control with the tag then takes it.
    virtual void ControlValueChanged(int32_t inTag, float inValue);
    // -1 for every parameter.
    virtual void UpdateHostParameter(int32_t inIndex);

    // Tree building. Panes added here belong to the editor until Close.
    virtual void AddControlToView(ZView* inView, ZControl* inControl);
    virtual void AddControl(ZControl* inControl);
    virtual void RemoveControl(ZControl* inControl, bool inDelete);
    virtual void AddViewToView(ZView* inSuperView, ZView* inView);
    virtual void AddView(ZView* inView);
    virtual void RemoveView(ZView* inView, bool inDelete);
    // A meter's tag is the VU channel it shows; meters take no mouse.
    virtual void AddVuMeterToView(ZView* inView, ZControl* inVuMeter);
    virtual void AddVuMeter(ZControl* inVuMeter);
    virtual void RemoveVuMeter(ZControl* inVuMeter, bool inDelete);
    virtual void AddPaneToView(ZView* inSuperView, ZPane* inPane);
    virtual void RemovePane(ZPane* inPane, bool inDelete);

    // The cached bitmap of that name, loaded through the host once; null when the host
    // cannot make it (reported, not cached, so a later call tries again).
    virtual ZBitmap* GetBitmap(const char* inName);

    // The layout table: one control per record, created by the record's type (0 .. 17),
    // set up from the record and added to the editor. Every step is virtual, so a product
    // editor can change how any type is made or placed.
    virtual void BuildFromTable(const ZControlLayoutRecord* inRecords, int32_t inCount);
    // Null for a type outside 0 .. 17.
    virtual ZControl* CreateFromRecord(const ZControlLayoutRecord& inRecord);
    // Kind 1 as a meter, any other as a control, into the root view; null is ignored.
    virtual void AddCreatedControl(const ZControlLayoutRecord& inRecord, ZControl* inControl);
    virtual ZControl* CreateBackgroundPicture(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreatePicture(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimPicture(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateClickButton(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimClickButton(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimOnOffButton(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimDial(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimRotarySwitch(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateKnobSlider(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimSlider(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimSlideSwitch(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimToggleSwitch(const ZControlLayoutRecord& inRecord);
    // All records of one tag make one multi button; each adds one on/off member to it and
    // returns the multi button.
    virtual ZControl* CreateMultiButtonMember(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAsciiFontTextEdit(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateDrawTextEdit(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateAnimMatrixMenu(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreateDrawMatrixMenu(const ZControlLayoutRecord& inRecord);
    virtual ZControl* CreatePictureAlt(const ZControlLayoutRecord& inRecord);
    virtual void ApplyHitRect(const ZControlLayoutRecord& inRecord, ZPane* inPane);
    virtual void ApplyPictureBitmap(const ZControlLayoutRecord& inRecord, ZDrawBack* inBack);
    virtual void ApplyFilmStrip(const ZControlLayoutRecord& inRecord, ZDrawAnim* inAnim);
    virtual void ApplyKnobBitmap(const ZControlLayoutRecord& inRecord, ZDrawKnob* inKnob);
    virtual void ApplyAsciiFont(const ZControlLayoutRecord& inRecord, ZDrawAsciiFont* inFont);
    virtual void ApplyBackgroundBitmap(const ZControlLayoutRecord& inRecord, ZDrawBack* inBack);
    virtual void ApplyTextFont(const ZControlLayoutRecord& inRecord, ZDrawText* inText);
    virtual void ApplyBackgroundColor(const ZControlLayoutRecord& inRecord, ZDrawBack* inBack);
    virtual void ApplyDialSettings(const ZControlLayoutRecord& inRecord, ZDial* inDial);
    virtual void ApplySliderSettings(const ZControlLayoutRecord& inRecord, ZSlider* inSlider);
    virtual void ApplyToggleSettings(const ZControlLayoutRecord& inRecord, ZToggleSwitch* inSwitch);
    virtual void ApplyTextEditSettings(const ZControlLayoutRecord& inRecord, ZTextEdit* inTextEdit);

    // Picks up storage changes that arrived without a message.
    virtual void SyncParameters();
    virtual void UpdateMeters();

    // Message handlers.
    virtual void OnPluginCoreChanged() {}
    virtual void SetParameterStorage(ZParameterStorageBase* inStorage);
    virtual void SetVuBuffer(ZVuBuffer* inBuffer) { mVuBuffer = inBuffer; }
    virtual void OnMidiEventChanged() {}
    virtual void OnSampleRate(double /*inRate*/) {}
    virtual void OnMaxBlockSize(int32_t /*inSize*/) {}
    virtual void OnMessage7() {}
    virtual void OnMessage8() {}
    virtual void OnBypass(bool /*inBypass*/) {}
    virtual void OnChannelCount(int32_t /*inCount*/) {}
    virtual void UpdateParameter(int32_t inIndex);
    virtual void SetChannelSetting(int32_t inSetting) { mChannelSetting = inSetting; }

    // A pane that goes away (deleted, or taken out of the editor) leaves the lists and every
    // role; a dispatch in progress learns that its pane is gone. Panes call it themselves.
    void ForgetPane(ZPane* inPane);
    void ForgetControl(ZControl* inControl);

    ZParameterStorageBase* GetParameterStorage() { return mParameterStorage; }
    ZVuBuffer* GetVuBuffer() { return mVuBuffer; }
    ZView* GetRootView() { return mParentView; }
    ZTooltip* GetTooltip() { return mTooltip; }
    ZTemplatePaneCollection<ZPane>& GetPaneList() { return mPaneList; }
    ZTemplatePaneCollection<ZControl>& GetControlList() { return mControlList; }
    ZTemplatePaneCollection<ZControl>& GetVuMeterList() { return mVuMeterList; }
    ZTemplateBitmapCollection<ZBitmap>& GetBitmapList() { return mBitmapList; }
    bool IsParameterChanged() const { return mParameterChanged; }
    bool IsMeterFading() const { return mMeterFading; }

private:
    // A control of the record's rect and tag with its hit rect, its look (film strip, knob
    // bitmap or font, by inApplyLook), background bitmap and background colour applied, in
    // that order.
    template <class Control, class Look>
    Control* NewControl(const ZControlLayoutRecord& inRecord,
                        void (ZGuiEditor::*inApplyLook)(const ZControlLayoutRecord&, Look*));
    // A bitmap picture with the record's picture bitmap.
    ZControl* NewBitmapPicture(const ZControlLayoutRecord& inRecord);
    // Watches a pane across a call that may delete it: ForgetPane clears the slot.
    class PaneWatch;
    void TrackHover(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers, uint32_t inTime,
                    bool inFromIdle);
    void ReleaseCapture(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                        uint32_t inTime);
    void DrawAroundModal(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect);
    // The storage's parameter count, 0 without a storage.
    int32_t ParameterCount();

    ZEditorWrapper* mEditorWrapper;
    ZParameterStorageBase* mParameterStorage = nullptr;
    ZVuBuffer* mVuBuffer = nullptr;
    ZTooltip* mTooltip = nullptr;
    ZTemplatePaneCollection<ZPane> mPaneList;
    ZTemplateBitmapCollection<ZBitmap> mBitmapList;
    ZTemplatePaneCollection<ZControl> mControlList;
    ZTemplatePaneCollection<ZControl> mVuMeterList;
    ZView* mParentView = nullptr;
    ZPane* mModalPane = nullptr;
    ZPane* mCapturePane = nullptr;
    ZPane* mHoverPane = nullptr;
    ZPane* mFocusPane = nullptr;
    std::vector<float> mCurrentValues;
    std::vector<float> mCachedValues;
    bool mOpen = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mInEvent = false;
    bool mParameterChanged = false;
    bool mMeterFading = false;
    bool mMetersActive = true;
    float mMeterTargetGain = 1.0f;
    float mMeterGain = 0.0f;
    int32_t mChannelSetting = 0;
    std::vector<ZPane**> mWatches;
    ZLiveObjects::Entry mLiveEntry;
};
