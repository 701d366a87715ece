// The channel strip's whole editor in a headless frame, over the strip effect and its
// storage (an empty morph-data folder), with the klcs art registered (stand-ins where a
// build carries no art pixels), input helpers that set the event time, and a recorder on
// any control's messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../../wmq/common/gui/tests/editor_fixture.h"
#include "../../../wmq/common/gui/tests/film_strip.h"
#include "../klmd_temp_folder.h"
#include "chstrip_parameters.h"
#include "quiet_wrapper.h"
#include "strip_gui_fixture.h"
#include "zchannel_stripeditor.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"

namespace chguitest {

// Answers the morph-data library query from the effect, as the plug-in's editor adapter does.
struct StripEditorWrapper : ZHeadlessEditorWrapper {
    bool QueryObject(int32_t inCode, void* outData) override {
        if (inCode == kChStripQueryLibrary && effect) return effect->QueryObject(inCode, outData);
        return ZHeadlessEditorWrapper::QueryObject(inCode, outData);
    }
};

class StripEditorTest : public ::testing::Test {
protected:
    StripEditorTest() : event(&eventImp) {
        effect = new ZChannel_StripEffect(&effectWrapper);
        storage = new ZChannel_StripStorage(folder.utf8());
        effect->AttachParameterStorage(storage, chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                                       chstrip::kDefinitionCount);
        wrapper.effect = effect;
        wrapper.storage = storage;
        wmqtest::RegisterArtGroup(wrapper, "klcs");
    }
    ~StripEditorTest() override {
        if (editor) editor->Close();
        editor.reset();
        effect->Terminate();
        delete effect;
    }

    // Builds and opens the editor over the storage with its layout flag.
    void OpenEditor(bool stereo) {
        storage->SetStereo(stereo);
        editor = std::make_unique<ZChannel_StripEditor>(&wrapper);
        editor->Open({0, 0});
    }

    ZHoverView* MainView() { return editor->GetMainHoverView(); }
    ZControl* Pane(int32_t tag) { return editor->GetControlList().FindByTag(tag, 0); }
    ZControl* Meter(int32_t channel) { return editor->GetVuMeterList().FindByTag(channel, 0); }

    // A parameter's plain step as the host sets it: into the storage, then to the editor.
    void SetStep(int32_t id, float step) {
        storage->SetPlainValue(id, step);
        editor->SetParameterValue(id, storage->GetNormalizedValue(id));
    }
    float Normalized(int32_t id, float step) { return storage->PlainToNormalized(id, step); }

    bool Press(ZPoint p, uint32_t t, int32_t modifiers = 0) {
        eventImp.SetTime(t);
        eventImp.SetButtons(kZButtonLeft);
        return editor->OnMouseDown(&event, p, kZButtonLeft, modifiers, t);
    }
    bool Drag(ZPoint p, uint32_t t, int32_t modifiers = 0) {
        eventImp.SetTime(t);
        return editor->OnMouseMove(&event, p, kZButtonLeft, modifiers, t);
    }
    bool Release(ZPoint p, uint32_t t) {
        eventImp.SetTime(t);
        eventImp.SetButtons(0);
        return editor->OnMouseUp(&event, p, 0, 0, t);
    }
    // The mouse rests at the point for an idle step first, so the pane under it has the wheel.
    bool Wheel(ZPoint p, int32_t delta, uint32_t t) {
        eventImp.SetTime(t);
        editor->OnIdle(&event, p, 0, 0, t);
        return editor->OnMouseWheel(&event, p, delta, t);
    }
    // The parameter indices the editor sent to the host, in order.
    std::vector<int32_t> EditedIndices() const {
        std::vector<int32_t> indices;
        for (const auto& e : wrapper.edits) indices.push_back(e.index);
        return indices;
    }

    wmqtest::AssertCapture asserts;
    chstriptest::TempFolder folder;
    chstrip::QuietWrapper effectWrapper;
    ZChannel_StripEffect* effect = nullptr;
    ZChannel_StripStorage* storage = nullptr;  // owned by the effect
    StripEditorWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    std::unique_ptr<ZChannel_StripEditor> editor;
    Recorder recorder;
};

}  // namespace chguitest
