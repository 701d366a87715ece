// An editor that holds the reverb graph and its ten handles over the headless back end, at
// the place the reverb editor puts them, with the reverb storage of one type. Builds without
// the art's bytes get film strips of the same sizes whose cells carry their frame code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../../wmq/common/gui/tests/film_strip.h"
#include "gui/zevent.h"
#include "gui/zguieditor.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zheadlesseditorwrapper.h"
#include "gui/zheadlesseventimp.h"
#include "gui/zonscreencanvas.h"
#include "misc/zassert.h"
#include "sreverb_graph.h"
#include "sreverb_knob.h"
#include "sreverb_params.h"
#include "sreverb_storage.h"
#include "xh/art/art.h"
#include "xhreverb/reverb_model.h"

namespace reverbguitest {

inline constexpr ZRect kGraphRect = {13, 30, 517, 402};

class GraphEditor : public ZGuiEditor {
public:
    GraphEditor(ZEditorWrapper* wrapper, xhreverb::CSReverbModel* model, int16_t type)
        : ZGuiEditor(wrapper), mModel(model), mType(type) {}

    void BuildGui() override {
        graph = sreverb::ZSReverbGraph::Create(this, kGraphRect, kZNoTag, mModel, mType, GetBitmap("Grid.png"));
        AddControlToView(GetRootView(), graph);
        for (int32_t tag = 0; tag < sreverb::kHandleCount; ++tag) {
            handles[tag] = sreverb::ZSReverbKnob::Create(this, kGraphRect, tag, mModel, graph,
                                                         GetBitmap(sreverb::HandleSpec(tag).caption),
                                                         GetBitmap(sreverb::kHandleFont));
            AddControlToView(GetRootView(), handles[tag]);
        }
    }

    sreverb::ZSReverbGraph* graph = nullptr;
    sreverb::ZSReverbKnob* handles[sreverb::kHandleCount] = {};

private:
    xhreverb::CSReverbModel* mModel;
    int16_t mType;
};

class GraphTest : public ::testing::Test {
protected:
    explicit GraphTest(int16_t type = 0) : type_(type), event(&eventImp) {
        previousHook = wmq::SetAssertHook([](const char* e, const char*, int32_t) { asserts().push_back(e); });
        asserts().clear();
        storage.Initialize(sreverb::kParameterTable, sreverb::ProgramTable(type_), sreverb::kProgramCount, 12);
        wrapper.storage = &storage;
        wmqtest::RegisterArtGroup(wrapper, "reverb");
        editor.Open({0, 0});
        graph = editor.graph;
    }
    ~GraphTest() override {
        editor.Close();
        wmq::SetAssertHook(previousHook);
    }

    static std::vector<std::string>& asserts() {
        static std::vector<std::string> list;
        return list;
    }

    // A parameter set from outside (host or program): the storage takes it, then the controls.
    void Set(int32_t tag, float plain) {
        storage.SetPlainValue(tag, plain);
        editor.SetParameterValue(tag, storage.GetNormalizedValue(tag));
    }
    sreverb::ZSReverbKnob& Handle(int32_t tag) { return *editor.handles[tag]; }
    // The box of a handle in editor coordinates.
    ZRect BoxOnScreen(int32_t tag) {
        const ZRect b = Handle(tag).GetBox();
        return {b.left + kGraphRect.left, b.top + kGraphRect.top, b.right + kGraphRect.left,
                b.bottom + kGraphRect.top};
    }
    bool Down(ZPoint p) {
        eventImp.SetTime(1000);
        return editor.OnMouseDown(&event, p, kZButtonLeft, 0, 1000);
    }
    bool Move(ZPoint p) { return editor.OnMouseMove(&event, p, kZButtonLeft, 0, 1000); }
    bool Up(ZPoint p) { return editor.OnMouseUp(&event, p, 0, 0, 1000); }
    void Idle() { editor.OnIdle(&event, {0, 0}, 0, 0, 1000); }
    // The plain values of the edits the handles sent, in order.
    std::vector<int32_t> EditedPlains(int32_t tag) {
        std::vector<int32_t> out;
        for (const auto& e : wrapper.edits)
            if (e.index == tag) out.push_back(int32_t(storage.NormalizedToPlain(tag, e.value)));
        return out;
    }
    void Draw() {
        screen.ClearLog();
        editor.DrawAll(&canvas, 1000);
    }
    ZRgba At(int32_t x, int32_t y) const { return screen.GetPixel(x, y); }
    // The frame of the art strip `image` shown with its cell's centre at (x, y), or -1.
    int32_t FrameAt(const char* image, int32_t x, int32_t y) const {
        return xh::art::frameAround(*xh::art::findImage(image), x, y, [&](int32_t px, int32_t py) {
            const ZRgba c = At(px, py);
            return xh::art::Rgb{c.r, c.g, c.b};
        });
    }

    int16_t type_;
    wmq::AssertHook previousHook = nullptr;
    xhreverb::CSReverbModel model;
    sreverb::ZSReverbStorage storage{type_};
    ZHeadlessEditorWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    GraphEditor editor{&wrapper, &model, type_};
    sreverb::ZSReverbGraph* graph = nullptr;
    ZHeadlessCanvasImp screen{530, 450};
    ZOnscreenCanvas canvas{&screen};
};

inline bool Is(const ZRgba& c, const ZColor& want) {
    return c.r == want.red && c.g == want.green && c.b == want.blue && c.a == 255;
}

}  // namespace reverbguitest
