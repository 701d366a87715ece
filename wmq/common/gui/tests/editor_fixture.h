// A small editor over the headless back end for the editor, pane, view and control tests:
// a probe pane that records what reaches it, an editor whose tree a test builds, and a
// storage of four continuous parameters.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "controls/zcontrol.h"
#include "dsp/zvubuffer.h"
#include "gui/zcanvas.h"
#include "gui/zevent.h"
#include "gui/zguieditor.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zheadlesseditorwrapper.h"
#include "gui/zheadlesseventimp.h"
#include "gui/zonscreencanvas.h"
#include "gui/zview.h"
#include "old/zparameterstoragebase.h"

namespace wmqtest {

inline std::string P(const ZPoint& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Records every handler call as "<name> x y buttons" (points local) into a shared log.
class ProbePane : public ZPane {
public:
    ProbePane(ZGuiEditor* editor, const ZRect& rect, std::string name, std::vector<std::string>* log)
        : ZPane(editor), mName(std::move(name)), mLog(log) {
        SetRect(rect);
    }
    ~ProbePane() override {
        if (mLog) mLog->push_back(mName + " deleted");
    }

    bool takeDown = true;   // OnMouseDown answer
    bool takeMove = true;   // OnMouseMoved answer
    bool takeModal = false; // OnModalMouseDown answer
    bool takeWheel = false;
    bool takeKeys = false;
    ZColor onscreenColor{255, 0, 0};
    ZColor offscreenColor{255, 255, 0};
    std::function<void()> onDown;  // runs inside OnMouseDown
    std::function<void()> onModalEnd;  // runs inside OnModalEnd
    ZPoint lastMouse;              // the event's position seen by the last handler

    bool OnMouseDown(ZEvent* e, const ZPoint& p, int32_t b, int32_t, uint32_t) override {
        Record("down", p, b, e);
        const bool take = takeDown;  // onDown may delete this pane
        if (onDown) onDown();
        return take;
    }
    bool OnMouseMoved(ZEvent* e, const ZPoint& p, int32_t b, int32_t, uint32_t) override {
        Record("moved", p, b, e);
        return takeMove;
    }
    bool OnMouseUp(ZEvent* e, const ZPoint& p, int32_t b, int32_t, uint32_t) override {
        Record("up", p, b, e);
        return false;
    }
    bool OnMouseWheel(ZEvent*, const ZPoint&, int32_t d, uint32_t) override {
        Add("wheel " + std::to_string(d));
        return takeWheel;
    }
    bool OnKeyDown(ZEvent*, char, int32_t, int32_t k, uint32_t) override {
        Add("keydown " + std::to_string(k));
        return takeKeys;
    }
    bool OnKeyRepeat(ZEvent*, char, int32_t, int32_t k, uint32_t) override {
        Add("keyrepeat " + std::to_string(k));
        return takeKeys;
    }
    bool OnKeyUp(ZEvent*, char, int32_t, int32_t k, uint32_t) override {
        Add("keyup " + std::to_string(k));
        return takeKeys;
    }
    bool OnModalMouseDown(ZEvent*, const ZPoint& p, int32_t, int32_t, uint32_t) override {
        if (takeModal) Add("modal " + P(p));
        return takeModal;
    }
    bool OnModalEnd(bool commit) override {
        Add(std::string("modalend ") + (commit ? "commit" : "cancel"));
        if (onModalEnd) onModalEnd();  // may delete this pane
        return commit;
    }
    void OnMouseEnter(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { Add("enter"); }
    void OnMouseExit(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { Add("exit"); }
    // Fills the pane's rect; the colour tells which canvas it was drawn on.
    void DrawEnabled(ZCanvas* c, uint32_t) override {
        c->SetColor(c->IsOffscreen() ? offscreenColor : onscreenColor, 255);
        c->FillRect(GetRect());
    }

private:
    void Add(const std::string& line) {
        if (mLog) mLog->push_back(mName + " " + line);
    }
    void Record(const char* what, const ZPoint& p, int32_t b, ZEvent* e) {
        if (e) e->GetMousePosition(lastMouse);
        Add(std::string(what) + " " + P(p) + " " + std::to_string(b));
    }

    std::string mName;
    std::vector<std::string>* mLog;
};

class TestEditor : public ZGuiEditor {
public:
    using ZGuiEditor::ZGuiEditor;
    std::function<void(TestEditor&)> build;
    double sampleRate = -1;
    int32_t blockSize = -1;
    int bypass = -1;
    int32_t channelCount = -1;

    void BuildGui() override {
        if (build) build(*this);
    }
    void OnSampleRate(double r) override { sampleRate = r; }
    void OnMaxBlockSize(int32_t s) override { blockSize = s; }
    void OnBypass(bool b) override { bypass = b ? 1 : 0; }
    void OnChannelCount(int32_t c) override { channelCount = c; }
};

inline constexpr int32_t kParameterCount = 4;

inline const ZDisplayFunctions kNoFunctions = {nullptr, nullptr, nullptr};
inline const ZParameterTableEntry kParameters[kParameterCount] = {
    {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "A", "", &kNoFunctions, nullptr, 0, 0},
    {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "B", "", &kNoFunctions, nullptr, 0, 0},
    {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "C", "", &kNoFunctions, nullptr, 0, 0},
    {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "D", "", &kNoFunctions, nullptr, 0, 0},
};
inline const float kProgram[kParameterCount] = {0.1f, 0.2f, 0.3f, 0.4f};
inline const ZBankTableEntry kBank[] = {{"Init", kProgram}};

// An editor with a storage, a scripted host and a scripted event; the test fills build
// and calls Open.
class EditorTest : public ::testing::Test {
protected:
    EditorTest() : event(&eventImp) {
        storage.Initialize(kParameters, kBank, 1, kParameterCount);
        wrapper.storage = &storage;
    }

    void Open() { editor.Open({0, 0}); }
    bool Down(ZPoint p, int32_t buttons = kZButtonLeft, uint32_t time = 1000) {
        eventImp.SetTime(time);
        return editor.OnMouseDown(&event, p, buttons, 0, time);
    }
    bool Move(ZPoint p, uint32_t time = 1000) { return editor.OnMouseMove(&event, p, kZButtonLeft, 0, time); }
    bool Up(ZPoint p, uint32_t time = 1000) { return editor.OnMouseUp(&event, p, 0, 0, time); }
    void Idle(ZPoint p, uint32_t time = 1000) { editor.OnIdle(&event, p, 0, 0, time); }

    AssertCapture asserts;
    std::vector<std::string> log;  // before the editor: panes write to it when deleted
    ZParameterStorageBase storage;
    ZHeadlessEditorWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    TestEditor editor{&wrapper};
};

// An onscreen canvas over a headless surface.
struct Screen {
    Screen(int32_t w, int32_t h) : imp(w, h), canvas(&imp) {}
    ZRgba At(int32_t x, int32_t y) const { return imp.GetPixel(x, y); }
    ZHeadlessCanvasImp imp;
    ZOnscreenCanvas canvas;
};

inline bool Is(const ZRgba& c, const ZColor& want) {
    return c.r == want.red && c.g == want.green && c.b == want.blue && c.a == 255;
}

}  // namespace wmqtest
