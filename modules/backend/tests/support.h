// Fixtures of the back-end tests: a small framework effect and editor (a background, a dial, a
// button, a text field and a matrix menu over the generated amp art) on the module storage
// and the fake device memory, an editor widget that hosts them as the modules' editor widget
// does, Qt input sent to widgets, and a check that no Qt warning and no framework assertion
// came up.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/zguieditor.h"
#include "old/zparameterstoragebase.h"
#include "storage_test_support.h"
#include "xhmodules/zfervcanvasimp.h"
#include "xhmodules/zfervparameterstorage.h"
#include "xhmodules/zfervwrapper.h"
#include "xh/art/art.h"

class ZAnimDial;
class ZAnimOnOffButton;
class ZDrawMatrixMenu;
class ZDrawTextEdit;
class ZEffect;

namespace backend_test {

using Kestrafin::Module::ZFervOnscreenCanvasImp;
using Kestrafin::Module::ZFervParameterStorage;
using Kestrafin::Module::ZFervWrapper;

// The test effect's parameters.
enum Parameter : int32_t { kLevel = 0, kSwitch = 1, kTrim = 2, kMode = 3, kParameterCount = 4 };

// The device elements of the mapped ones (kTrim has none).
int ElementOf(Parameter parameter);

// The art the editor draws, by the names its text table knows.
inline constexpr const char* kBackName = "xh_bak_drive.png";
inline constexpr const char* kKnobName = "xh_knb_51.png";
inline constexpr const char* kLedName = "xh_led.png";

// Which frame of the art strip `name` a picture shows with the cell's centre point at (cx, cy),
// drawn at `scale` times its size (without smoothing); -1 for none.
inline int32_t FrameShownAt(const QImage& picture, const char* name, int32_t cx, int32_t cy, int32_t scale = 1) {
    const xh::art::ImageInfo* info = xh::art::findImage(name);
    if (!info) return -1;
    const int32_t left = cx - scale * (info->cellWidth() / 2), top = cy - scale * (info->cellHeight() / 2);
    return xh::art::frameShown(*info, [&](int32_t x, int32_t y) {
        const QRgb c = picture.pixel(left + scale * x, top + scale * y);
        return xh::art::Rgb{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))};
    });
}

// The module storage with the test's address map and text table. With roundPlain off, plain
// values are the framework base's, not rounded to device integers.
class TestStorage : public ZFervParameterStorage {
public:
    TestStorage();
    float NormalizedToPlain(int32_t index, float normalized) override;
    bool roundPlain = true;
};

// Where the editor's controls are, in editor pixels.
struct Layout {
    ZRect dial;
    ZRect button;
    ZRect field;
    ZRect menu;
};
const Layout& EditorLayout();

class TestEditor : public ZGuiEditor {
public:
    using ZGuiEditor::ZGuiEditor;
    void BuildGui() override;
    void DestroyGui() override { ++guiDestroyed; }
    // Editors whose own GUI was taken down.
    static inline int32_t guiDestroyed = 0;

    ZAnimDial* dial = nullptr;
    ZAnimOnOffButton* button = nullptr;
    ZDrawTextEdit* field = nullptr;
    ZDrawMatrixMenu* menu = nullptr;
};

// The module's editor widget in small: the wrapper, a framework effect with a TestStorage on
// the given device memory, a TestEditor drawn on an onscreen Qt canvas, mouse and key input
// handed on as framework events, and device writes on channel 0.
class EditorWidget : public QWidget, public Kestrafin::Module::ZFervHost {
public:
    explicit EditorWidget(xh::client::IXHQuorvel* memory);
    ~EditorWidget() override;

    void writeDeviceValue(int address, int value) override;
    // The value the device has for an element, shown in the editor.
    void onDeviceValue(int address, int value);

    ZFervWrapper& wrapper() { return mWrapper; }
    ZEffect* effect();
    TestStorage* storage();
    TestEditor* editor();
    ZFervOnscreenCanvasImp* canvas() { return mCanvas.get(); }
    // Draws the editor onto its canvas as a paint does.
    void drawEditor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void press(QMouseEvent* event, bool doubleClick);
    uint32_t Now() const { return uint32_t(mClock.elapsed()); }

    xh::client::IXHQuorvel* mMemory;
    QElapsedTimer mClock;
    std::unique_ptr<ZFervOnscreenCanvasImp> mCanvas;
    // Declared last, so destroyed first: the editor and the effect go before the canvas.
    ZFervWrapper mWrapper{this};
};

// Synthetic Qt input.
void Press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void Move(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton);
void Release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void DoubleClick(QWidget* w, QPoint at);

// Centre of a rect in widget pixels.
QPoint Centre(const ZRect& r);

// The fake's writes of values ("SetValue ..." and "WriteValue ..." lines).
std::vector<std::string> DeviceWrites(xh::client::IXHQuorvel* memory);

// Framework assertions recorded while a BackendTest runs.
std::vector<std::string>& BackendTestAsserts();

// Fails the test for Qt warnings and framework assertions that came up during it.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace backend_test
