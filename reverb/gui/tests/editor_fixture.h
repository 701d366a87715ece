// The whole reverb editor over the headless back end, with the reverb storage of one type and
// a bus of one or two channels. Times are set by the test; the mouse is the left button.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "gui/zview.h"
#include "sreverb_controls.h"
#include "sreverb_editor.h"

namespace reverbguitest {

class EditorTest : public ::testing::Test {
protected:
    explicit EditorTest(int16_t type = 2, int32_t channels = 2) : type_(type), channels_(channels), event(&eventImp) {
        previousHook = wmq::SetAssertHook([](const char* e, const char*, int32_t) { asserts().push_back(e); });
        asserts().clear();
        storage.Initialize(sreverb::kParameterTable, sreverb::ProgramTable(type_), sreverb::kProgramCount, 12);
        wrapper.storage = &storage;
        wmqtest::RegisterArtGroup(wrapper, "reverb");
        Open();
    }
    ~EditorTest() override {
        editor.Close();
        wmq::SetAssertHook(previousHook);
    }

    static std::vector<std::string>& asserts() {
        static std::vector<std::string> list;
        return list;
    }

    void Open() {
        int32_t channels = channels_;
        editor.HandleMessage(kZEditorChannelSetting, &channels);
        editor.Open({0, 0});
    }

    template <typename T>
    T* Find(int32_t tag) {
        return dynamic_cast<T*>(editor.GetControlList().FindByTag(tag, 0));
    }
    sreverb::ZSReverbParaBox& Box() { return *editor.GetParameterBox(); }
    sreverb::ZSReverbGraph& Graph() { return *editor.GetGraph(); }

    bool Down(ZPoint p, uint32_t t) {
        eventImp.SetTime(t);
        return editor.OnMouseDown(&event, p, kZButtonLeft, 0, t);
    }
    bool Move(ZPoint p, uint32_t t, int32_t buttons = kZButtonLeft) {
        eventImp.SetTime(t);
        return editor.OnMouseMove(&event, p, buttons, 0, t);
    }
    bool Up(ZPoint p, uint32_t t) {
        eventImp.SetTime(t);
        return editor.OnMouseUp(&event, p, 0, 0, t);
    }
    // An idle pass with the mouse there first: the wheel reaches the pane under it.
    bool Wheel(ZPoint p, int32_t delta, uint32_t t) {
        eventImp.SetTime(t);
        editor.OnIdle(&event, p, 0, 0, t);
        return editor.OnMouseWheel(&event, p, delta, t);
    }
    void Idle(uint32_t t) {
        eventImp.SetTime(t);
        editor.OnIdle(&event, {0, 0}, 0, 0, t);
    }

    // The canvas log of one pane drawn on its own.
    std::vector<std::string> DrawLog(ZPane& pane) {
        screen.ClearLog();
        pane.Draw(&canvas, 1000);
        return screen.GetLog();
    }

    int16_t type_;
    int32_t channels_;
    wmq::AssertHook previousHook = nullptr;
    sreverb::ZSReverbStorage storage{type_};
    ZHeadlessEditorWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    sreverb::ZSReverbEditor editor{&wrapper, type_};
    ZHeadlessCanvasImp screen{530, 450};
    ZOnscreenCanvas canvas{&screen};
};

// The log lines that start with a word.
inline std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& word) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(word + " ", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace reverbguitest
