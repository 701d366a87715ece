// The reverb editor: a 530 x 450 panel around the response graph and its ten handles, with
// the fold-out parameter box, the Mix slider, two output meters, the zoom controls and the
// about overlay. Every panel bitmap holds the Hall, Room and Plate looks; the reverb type,
// given at construction, picks one. A mono bus gets its own background.
//
// The zoom, the auto-zoom flag and the parameter box's state are kept in the reverb storage
// when the editor closes and taken from it when it opens again. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "old/zoldguieditor.h"
#include "xhreverb/reverb_model.h"

namespace sreverb {

class ZSReverbGraph;
class ZSReverbParaBox;
class ReverbStorageLogic;
class ZSReverbType;

// Tags of the editor's own controls, outside every parameter index.
enum : int32_t {
    kTagZoomMenu = 1000,
    kTagZoomOut = 1001,
    kTagZoomIn = 1002,
    kTagAutoZoom = 1003,
    kTagAboutPicture = 1004,
    kTagAboutClose = 30000,
    kTagAboutOpen = 30001,
};

inline constexpr int32_t kEditorWidth = 530;
inline constexpr int32_t kEditorHeight = 450;

class ZSReverbEditor : public ZOldHoverGuiEditor {
public:
    ZSReverbEditor(ZEditorWrapper* inWrapper, int16_t inReverbType);
    ~ZSReverbEditor() override;

    // A control's gesture; the about areas show and hide the overlay.
    void ValueChanged(int32_t inTag, float inValue) override;
    // Room Size also redraws the Reverb Time text; the zoom tags move the zoom.
    void SetParameterValue(int32_t inIndex, float inValue) override;
    void BuildGui() override;
    void SetParameterStorage(ZParameterStorageBase* inStorage) override;
    // OnClose, then the views go.
    void Close() override;
    // Keeps the zoom, auto zoom and box state in the storage and lets go of the controls.
    virtual void OnClose();

    virtual void BuildMixSlider();
    virtual void BuildLevelMeters();
    virtual void BuildZoomButtons();
    // Not part of the panel; kept for editors that show the switch.
    virtual void BuildAutoZoomSwitch();
    virtual void BuildZoomMenu();
    virtual void BuildParameterBox();
    virtual void BuildGraph();
    virtual void BuildHandles();
    virtual void BuildAboutView();
    // Every type-aware control takes the type; 0..2 also set the background.
    virtual void SetReverbType(int32_t inType);
    // Clamped to 0..8.
    virtual void SetZoom(int32_t inIndex);
    virtual void SetAutoZoom(bool inOn);
    virtual void SetParameterBoxOpen(bool inOpen);

    int16_t GetReverbType() const { return mReverbType; }
    xhreverb::CSReverbModel& GetModel() { return mModel; }
    // The editor state of the storage the editor has (null while closed or on a storage that
    // keeps none).
    ReverbStorageLogic* GetSavedState() { return mStorage; }
    ZSReverbGraph* GetGraph() { return mGraph; }
    ZSReverbParaBox* GetParameterBox() { return mParaBox; }
    const char* GetBackgroundName(int32_t inType) const;
    int32_t GetTypeAwareCount() const { return int32_t(mTypeAware.size()); }

private:
    // Enters the control into the type-aware list and gives it back.
    template <typename T>
    T* TypeAware(T* inControl) {
        mTypeAware.push_back(inControl);
        return inControl;
    }

    xhreverb::CSReverbModel mModel;
    int16_t mReverbType;
    ReverbStorageLogic* mStorage = nullptr;
    std::vector<ZSReverbType*> mTypeAware;
    ZSReverbGraph* mGraph = nullptr;
    ZSReverbParaBox* mParaBox = nullptr;
    const char* mBackgrounds[3] = {};
};

}  // namespace sreverb
