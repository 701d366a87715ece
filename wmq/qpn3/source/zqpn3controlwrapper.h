// The one kit control in an editor view's frame. It draws the framework editor through the
// framework's onscreen canvas on the frame's window and turns the kit's mouse, wheel and key
// events into the framework editor's calls, with the framework's buttons, modifiers and key
// codes. After an event the editor declines, and after every release, it asks the editor view
// to end open edit gestures. A key whose press the editor took is held until its release, so
// that further presses of it are repeats.
//
// Host UI thread only (the frame's events and the view's idle timer).
#pragma once

#include <cstdint>
#include <vector>

#include "qpngui/lib/controls/ccontrol.h"

class ZEvent;
class ZEventImp;
class ZGuiEditor;
class ZQpn3EditorViewWrapper;

class ZQpn3ControlWrapper : public QPNGUI::CControl {
public:
    // The editor is required and not owned.
    ZQpn3ControlWrapper(ZGuiEditor* inGuiEditor, const QPNGUI::CRect& inSize, QPNGUI::IControlListener* inListener,
                        int32_t inTag, QPNGUI::CBitmap* inBackground);
    // Shares the editor and the editor view; no keys held.
    ZQpn3ControlWrapper(const ZQpn3ControlWrapper& inOther);
    ~ZQpn3ControlWrapper() override;

    QPNGUI::CBaseObject* newCopy() const override { return new ZQpn3ControlWrapper(*this); }
    void draw(QPNGUI::CDrawContext* context) override { DrawGui(context); }
    void drawRect(QPNGUI::CDrawContext* context, const QPNGUI::CRect&) override { DrawGui(context); }
    // 1, or 3 when the editor did not take the press.
    QPNGUI::CMouseEventResult onMouseDown(QPNGUI::CPoint& where, const QPNGUI::CButtonState& buttons) override;
    QPNGUI::CMouseEventResult onMouseUp(QPNGUI::CPoint& where, const QPNGUI::CButtonState& buttons) override;
    QPNGUI::CMouseEventResult onMouseMoved(QPNGUI::CPoint& where, const QPNGUI::CButtonState& buttons) override;
    using QPNGUI::CControl::onWheel;
    bool onWheel(const QPNGUI::CPoint& where, const float& distance, const QPNGUI::CButtonState& buttons) override;
    // 1 when the editor took the key, else -1.
    int32_t onKeyDown(QPNGUI::KeyCode& keyCode) override;
    int32_t onKeyUp(QPNGUI::KeyCode& keyCode) override;

    // Whether the rectangles meet; touching edges count.
    virtual bool OverlapsRect(const QPNGUI::CRect& inRect) const;
    // Draws the editor on the frame's window; the kit context only has its clip reset.
    virtual void DrawGui(QPNGUI::CDrawContext* inContext);
    virtual void SetControlSize(const QPNGUI::CRect& inRect);
    virtual void SetEditorWrapper(ZQpn3EditorViewWrapper* inView) { mQpnEditorWrapper = inView; }

    ZGuiEditor* GetGuiEditor() const { return mGuiEditor; }
    const std::vector<QPNGUI::KeyCode>& GetHeldKeys() const { return mHeldKeys; }

    // The kit key's character and key code in the framework's terms.
    static char ConvertKeyCharacter(const QPNGUI::KeyCode& inKey);
    static int32_t ConvertKeyCode(const QPNGUI::KeyCode& inKey);
    static int32_t ConvertButtons(uint32_t inKitButtons);
    static int32_t ConvertModifiers(uint32_t inKitButtons);
    static int32_t ConvertKeyModifiers(uint8_t inKitModifiers);

private:
    void* FrameWindow() const;
    void EndGuiEdits();
    bool IsHeld(const QPNGUI::KeyCode& inKey) const;
    void Release(const QPNGUI::KeyCode& inKey);

    ZGuiEditor* mGuiEditor;
    ZQpn3EditorViewWrapper* mQpnEditorWrapper = nullptr;
    std::vector<QPNGUI::KeyCode> mHeldKeys;
};
