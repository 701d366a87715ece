// Fixtures of the module tests: a fake device memory, a check that no Qt warning and no
// framework assertion came up, posted events delivered, and a small editor of the tests' own
// whose GUI editor records the framework calls the editor base makes.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/zguieditor.h"
#include "gui/zpane.h"
#include "storage_test_support.h"
#include "xhmodules/dgmeditor.h"

namespace module_test {

using Kestrafin::Module::DgmEditor;

// Runs the event loop until the condition holds; false when it still fails after 10 s.
bool waitFor(const std::function<bool()>& condition);

// Delivers posted events (repaints and device values handed over from other threads).
void pass();

// The fake's value writes ("SetValue element channel value flags send"), in order.
std::vector<std::string> Writes(xh::client::IXHQuorvel* memory);

// The effect's plain value of a parameter.
float Plain(DgmEditor* editor, int index);

// The fake's control interface (a reference the caller releases); null when it offers none.
xh::fakes::IFakeDeviceMemory* Fake(xh::client::IXHQuorvel* memory);

// The value reads ("GetValue element channel") that action makes, in order; a read repeated at
// once (a mapped element is read for its range too) counts once. The log is cleared first.
std::vector<std::string> ReadsOf(xh::client::IXHQuorvel* memory, const std::function<void()>& action);

// An editor that counts the meter frames reaching it.
template <class Editor>
class MeterCounting : public Editor {
public:
    explicit MeterCounting(int* frames) : Editor(nullptr), mFrames(frames) {}
    void onMeterValues(const uint32_t* values, uint32_t count) override {
        ++*mFrames;
        Editor::onMeterValues(values, count);
    }

private:
    int* mFrames;
};

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    hwlink_test::MemoryRef memory = hwlink_test::NewMemory();
};

// Records "down x y buttons modifiers time", "up ...", "move ...", "wheel steps",
// "key code modifiers", "command code modifiers", "idle" and "knob mode"; the capture pane is
// held from a down to an up. FindPaneAt answers `pane` (tag chosen by the test).
class SpyGuiEditor : public ZGuiEditor {
public:
    explicit SpyGuiEditor(ZEditorWrapper* wrapper);
    ~SpyGuiEditor() override;
    void BuildGui() override { SetSize(200, 100); }

    bool OnMouseDown(ZEvent*, const ZPoint& p, int32_t buttons, int32_t modifiers, uint32_t time) override;
    bool OnMouseUp(ZEvent*, const ZPoint& p, int32_t buttons, int32_t modifiers, uint32_t time) override;
    bool OnMouseMove(ZEvent*, const ZPoint& p, int32_t buttons, int32_t modifiers, uint32_t time) override;
    bool OnMouseWheel(ZEvent*, const ZPoint& p, int32_t steps, uint32_t time) override;
    bool OnKeyDown(ZEvent*, char, int32_t modifiers, int32_t code, uint32_t time) override;
    bool OnKeyCommand(ZEvent*, char, int32_t modifiers, int32_t code, uint32_t time) override;
    void OnIdle(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { calls << "idle"; }
    ZPane* FindPaneAt(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return pane; }
    ZPane* GetCapturePane() override { return capturing ? pane : nullptr; }
    void SetKnobMode(int32_t mode) override { knobMode = mode; }
    void SetSliderMode(int32_t mode) override { sliderMode = mode; }

    QStringList calls;
    ZPane* pane;
    bool capturing = false;
    bool wheelHandled = true;
    int32_t knobMode = -1;
    int32_t sliderMode = -1;
};

// Parameters of the spy editor: 0 "Level" on the device's Reverb Time element, 1 "Trim"
// without element.
inline constexpr int kSpyLevel = 0;
inline constexpr int kSpyTrim = 1;

class SpyEditor : public DgmEditor {
public:
    explicit SpyEditor(QWidget* parent = nullptr);
    ~SpyEditor() override { destroyCanvas(); }
    SpyGuiEditor* spy() const { return static_cast<SpyGuiEditor*>(guiEditor()); }
    void onUnmappedAddress(int address, int value) override { unmapped << QStringLiteral("%1=%2").arg(address).arg(value); }
    QStringList unmapped;
};

}  // namespace module_test
