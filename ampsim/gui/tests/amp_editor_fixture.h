// An amp editor of one model over the headless back end, with the model's storage and the
// amp art (coded stand-ins on builds without the art's bytes).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../../wmq/common/gui/tests/film_strip.h"
#include "../../../wmq/common/misc/tests/assert_capture.h"
#include "amp_model.h"
#include "gui/zevent.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zheadlesseditorwrapper.h"
#include "gui/zheadlesseventimp.h"
#include "gui/zonscreencanvas.h"
#include "old/zparameterstoragebase.h"
#include "xh/art/art.h"
#include "zampsimeditor.h"

namespace ampguitest {

// Input helpers call the editor's handlers directly with explicit times, so nothing depends on a
// real clock. Edits the editor makes are read back from the wrapper, and drawn pixels from the
// screen.
class AmpEditorTest : public ::testing::Test {
protected:
    explicit AmpEditorTest(ampsim::AmpModel model = ampsim::kAmpClean) : event(&eventImp) {
        // The storage must hold the model's parameters and the wrapper its art before Open, which
        // builds the controls.
        ampsim::DefineAmpStorage(model, storage);
        wrapper.storage = &storage;
        wmqtest::RegisterArtGroup(wrapper, "amp");
        editor.reset(ampsim::CreateAmpEditor(&wrapper, model));
        editor->Open({0, 0});
    }
    ~AmpEditorTest() override {
        editor->Close();
        // Checked after Close, so asserts raised while closing count too. The message reads
        // reports[0] only when the expectation fails, when the list is not empty.
        EXPECT_TRUE(asserts.reports.empty()) << asserts.reports[0].expression;
    }

    bool Down(ZPoint p, uint32_t time) {
        // Only a press moves the event's own clock; Move and Up pass their time as an argument
        // alone.
        eventImp.SetTime(time);
        return editor->OnMouseDown(&event, p, kZButtonLeft, 0, time);
    }
    bool Move(ZPoint p, uint32_t time) { return editor->OnMouseMove(&event, p, kZButtonLeft, 0, time); }
    bool Up(ZPoint p, uint32_t time) { return editor->OnMouseUp(&event, p, 0, 0, time); }
    void Click(ZPoint p, uint32_t time) {
        Down(p, time);
        Up(p, time + 10);
    }
    void DoubleClick(ZPoint p, uint32_t time) {
        // With time 3000 the presses fall at 3000 and 3100, the releases at 3010 and 3110.
        Click(p, time);
        Down(p, time + 100);
        Up(p, time + 110);
    }
    void Idle(ZPoint p, uint32_t time) { editor->OnIdle(&event, p, 0, 0, time); }
    bool Key(int32_t code, char c = 0) { return editor->OnKeyDown(&event, c, 0, code, 0); }
    // A parameter set from outside: the storage takes it, then the editor.
    void SetPlain(int32_t index, float plain) {
        storage.SetPlainValue(index, plain);
        editor->SetParameterValue(index, storage.GetNormalizedValue(index));
    }
    // Edits hold normalised values; converting by the edit's own index lets tests compare plain
    // ones, such as 55 after typing 5.5 for VOLUME.
    float EditedPlain(size_t i) { return storage.NormalizedToPlain(wrapper.edits.at(i).index, wrapper.edits[i].value); }
    void Draw(uint32_t time = 1000) { editor->DrawAll(&canvas, time); }
    // The frame of the art strip `image` shown with its cell's centre at (x, y), or -1.
    int32_t FrameAt(const char* image, int32_t x, int32_t y) const {
        // Reads the pixels already on the screen, so Draw must come first.
        return xh::art::frameAround(*xh::art::findImage(image), x, y, [&](int32_t px, int32_t py) {
            const ZRgba c = screen.GetPixel(px, py);
            return xh::art::Rgb{c.r, c.g, c.b};
        });
    }
    template <typename T>
    int32_t CountControls() {
        int32_t n = 0;
        auto& list = editor->GetControlList();
        // The cast also counts classes derived from T.
        for (int32_t i = 0; i < list.Count(); ++i) n += dynamic_cast<T*>(list.GetAt(i)) ? 1 : 0;
        return n;
    }
    template <typename T>
    T* FindControl(int32_t tag) {
        // The tag alone is not enough: a knob and its value box share one, so the type decides.
        // Gives the first match, or null.
        auto& list = editor->GetControlList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (auto* c = dynamic_cast<T*>(list.GetAt(i)); c && c->GetTag() == tag) return c;
        return nullptr;
    }

    // Members are destroyed in reverse order: the editor goes first, while the wrapper, storage
    // and canvas it uses still exist.
    wmqtest::AssertCapture asserts;
    ZParameterStorageBase storage;
    ZHeadlessEditorWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    // 250 is the height of CLEAN, the tallest panel; the others use 190 rows.
    ZHeadlessCanvasImp screen{ampsim::kAmpPanelWidth, 250};
    ZOnscreenCanvas canvas{&screen};
    std::unique_ptr<ampsim::ZAmpSimCommonEditor> editor;
};

}  // namespace ampguitest
