// The back end of one framework event in a module editor: the pointer position, buttons and
// modifiers the editor widget took from its Qt event, the time of the editor's clock, and the
// cursor of the widget. It lives on the stack of one Qt handler. GUI thread only.
#pragma once

#include <cstdint>

#include <QPoint>

#include "gui/zevent.h"

class QElapsedTimer;
class QWidget;

namespace Kestrafin::Module {

class ZFervEventImp : public ZEventImp {
public:
    // Position in widget coordinates; buttons and modifiers as framework bits. Neither the
    // widget nor the clock is owned; either may be null.
    ZFervEventImp(QWidget* host, const QElapsedTimer* clock, int32_t x, int32_t y, int32_t buttons,
                  int32_t modifiers);
    ~ZFervEventImp() override = default;

    void GetMousePosition(ZPoint& outPoint) override { outPoint = {mX, mY}; }
    int32_t GetMouseButtons() override { return mButtons; }
    int32_t GetModifiers() override { return mModifiers; }
    // Milliseconds of the editor's clock; 0 without a running clock.
    uint32_t GetTime() override;
    uint32_t GetDoubleClickTime() override { return kDoubleClickTime; }
    void SetDefaultCursor() override;
    // Kind 1 the pointing hand, any other the arrow.
    void SetCursor(int32_t inKind) override;
    // The widget's own cursor again.
    void ShowCursor() override;
    void HideCursor() override;
    // Moves the system cursor to the widget point, unless it is there already.
    void SetMousePosition(const ZPoint& inPoint) override;
    // The system cursor in widget coordinates; also notes whether it is inside the widget
    // (edges included).
    void GetCursorPosition(ZPoint& outPoint) override;
    void SetMouseInside(bool inInside) override { mInside = inInside; }
    bool IsMouseInside() override { return mInside; }

    // The widget the event belongs to; menus and edit fields open on it.
    QWidget* hostWidget() const { return mHost; }

    static constexpr uint32_t kDoubleClickTime = 250;

protected:
    // The system cursor, in global coordinates.
    virtual QPoint systemCursorPosition() const;
    virtual void moveSystemCursor(const QPoint& inGlobal);

private:
    QWidget* mHost;
    const QElapsedTimer* mClock;
    int32_t mX;
    int32_t mY;
    int32_t mButtons;
    int32_t mModifiers;
    bool mInside = false;
};

// The Qt event back end of a framework event; null when it has another one.
ZFervEventImp* FervEventImpOf(ZEvent* event);

}  // namespace Kestrafin::Module
