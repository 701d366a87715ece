// The editor widget of a mixer effect module: it hosts one framework effect with its module
// storage and one framework GUI editor, draws the editor through the Qt back end, turns Qt
// input into framework events and couples the parameters to the device memory: a GUI edit of
// a mapped parameter is written to the device, a device value that changes is shown.
//
// The product editors derive from it: their constructors build the framework objects, hand
// them to the wrapper and call createCanvas with the GUI editor's size.
//
// Threads: every widget handler runs on the GUI thread. onDeviceValue and onMeterValues may
// also be called on the device memory service's threads; there they only hand the values to
// the GUI thread (a posted event of type kRepaintEvent), so the framework objects are touched
// by the GUI thread alone.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "quorvel/client.h"
#include "xhmodules/module_observers.h"
#include "xhmodules/myqpn_component.h"
#include "xhmodules/zfervcanvasimp.h"
#include "xhmodules/zfervparameterstorage.h"
#include "xhmodules/zfervwrapper.h"

class ZEffect;
class ZGuiEditor;

namespace Kestrafin::Module {

class ZFervEventImp;

// The preset-state component of a module editor.
using ModuleComponent = ::MyQpn::Component<ZFervParameterStorage>;

class DgmEditor : public QWidget,
                  public ZFervHost,
                  public xh::client::MemTarget,
                  public xh::client::MeterTarget {
    Q_OBJECT
public:
    static constexpr int kRepaintEvent = 1000;

    explicit DgmEditor(QWidget* parent);
    // The derived destructor destroys the canvas and unregisters its device addresses first.
    ~DgmEditor() override;

    virtual void createCanvas(int width, int height);
    virtual void destroyCanvas();
    // Once per editor, before setChannel; creates the component.
    virtual void setMemoryApi(xh::client::IXHQuorvel* api);
    virtual void setChannel(int channel);
    virtual void setStereo(bool /*stereo*/) {}
    virtual void setSampleRate(int hz);
    // Writes a value to the device on the channel shown and shows it once: the service's echo
    // of the write is not applied a second time (GUI thread).
    void writeDeviceValue(int address, int value) override;
    // Shows a device value; from another thread the value is handed to the GUI thread.
    virtual void onDeviceValue(int address, int value);
    // The memory observer's call: onDeviceValue. The channel and text are not used: the
    // observer is registered on the editor's channel only.
    void onMemoryValue(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override;
    virtual void onUnmappedAddress(int /*address*/, int /*value*/) {}
    // A meter frame of the device; the base only repaints. Any thread.
    void onMeterValues(const uint32_t* values, uint32_t count) override;
    virtual float byteToLevel(int value) { return float(value & 0x7F) / 127.0f; }
    // Posts a repaint event to the widget (any thread).
    virtual void requestRepaint();

    ZEffect* effect() const { return mWrapper.effect(); }
    ZFervParameterStorage* storage() const { return mWrapper.storage(); }
    ZGuiEditor* guiEditor() const { return mWrapper.editor(); }
    ModuleComponent* component() const { return mComponent.get(); }
    xh::client::IXHQuorvel* memoryApi() const { return mMemory; }
    int channelShown() const { return mChannel; }
    int previousChannel() const { return mPreviousChannel; }
    ZFervOnscreenCanvasImp* canvas() const { return mCanvas.get(); }

    // Framework bits of Qt's buttons and modifiers; the framework key code of a Qt key (0 for
    // a key without one); the wheel's steps of a delta (120 a step, toward zero).
    static int32_t frameworkButtons(Qt::MouseButtons buttons);
    static int32_t frameworkModifiers(Qt::KeyboardModifiers modifiers);
    static int32_t frameworkKey(int qtKey);
    static int32_t wheelSteps(int delta, bool horizontal);

protected:
    ZFervWrapper& wrapper() { return mWrapper; }
    // Called by the derived constructors.
    void setFramework(ZEffect* effect, ZFervParameterStorage* storage, ZGuiEditor* editor);
    // Hook of the GUI thread's repaint event, before the redraw check (meters).
    virtual void onRepaintEvent() {}

    void timerEvent(QTimerEvent* event) override;
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    MemObserver* memObserver() const { return mMemObserver.get(); }
    // Observes element on the channel shown, re-reads its parameter's range and shows the
    // device's value (0 when it cannot be read).
    void observeAndShow(uint16_t element);

private:
    void press(QMouseEvent* event, bool doubleClick);
    void applyDeviceValue(int address, int value);
    void setState(QPoint at, int32_t buttons, int32_t modifiers);
    void setStateFromCursor();
    void updateIfDirty();
    // Hands call(editor, event, point) an event at the pointer state set last, then repaints
    // when the editor asks; call's answer. Only with a GUI editor.
    template <class Call>
    bool dispatch(Call&& call);
    uint32_t now() const { return uint32_t(mClock.elapsed()); }

    std::unique_ptr<ZFervOnscreenCanvasImp> mCanvas;
    QElapsedTimer mClock;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mButtons = 0;
    int32_t mModifiers = 0;
    xh::client::IXHQuorvel* mMemory = nullptr;
    ZFervWrapper mWrapper{this};
    std::unique_ptr<MemObserver> mMemObserver;
    int mChannel = 0;
    int mPreviousChannel = 0;
    std::unique_ptr<ModuleComponent> mComponent;
    QBasicTimer mIdleTimer;
    // The device write in progress (address -1: none). GUI thread.
    struct Write {
        int address = -1;
        int value = 0;
    };
    Write mWriting;
};

}  // namespace Kestrafin::Module
