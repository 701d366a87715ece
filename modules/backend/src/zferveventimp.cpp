/*
 * Answers a framework event's questions about time and pointer and sets the cursor on the Qt
 * widget it came from. Without a widget the cursor calls do nothing, and the position is the one
 * stored at construction instead of the live pointer's.
 */
#include "xhmodules/zferveventimp.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QWidget>

namespace Kestrafin::Module {

ZFervEventImp::ZFervEventImp(QWidget* host, const QElapsedTimer* clock, int32_t x, int32_t y, int32_t buttons,
                             int32_t modifiers)
    : mHost(host), mClock(clock), mX(x), mY(y), mButtons(buttons), mModifiers(modifiers) {}

// Milliseconds since the clock was started. The 32-bit value wraps after about 49.7 days, so times
// are to be compared by their unsigned difference.
uint32_t ZFervEventImp::GetTime() {
    if (!mClock || !mClock->isValid()) return 0;
    // Millisecond ticks wrap like the system's.
    return uint32_t(uint64_t(mClock->elapsed()));
}

void ZFervEventImp::SetDefaultCursor() {
    if (mHost) mHost->setCursor(Qt::ArrowCursor);
}

void ZFervEventImp::SetCursor(int32_t inKind) {
    if (mHost) mHost->setCursor(inKind == kZCursorHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ZFervEventImp::ShowCursor() {
    if (mHost) mHost->unsetCursor();
}

void ZFervEventImp::HideCursor() {
    if (mHost) mHost->setCursor(Qt::BlankCursor);
}

void ZFervEventImp::SetMousePosition(const ZPoint& inPoint) {
    if (!mHost) return;
    const QPoint global = mHost->mapToGlobal(QPoint(inPoint.x, inPoint.y));
    // Skipped when the pointer is already there, which spares a needless system call.
    if (systemCursorPosition() != global) moveSystemCursor(global);
}

void ZFervEventImp::GetCursorPosition(ZPoint& outPoint) {
    if (!mHost) {
        outPoint = {mX, mY};
        return;
    }
    const QPoint local = mHost->mapFromGlobal(systemCursorPosition());
    // Refreshed only on this path; without a widget mInside keeps its value.
    mInside = mHost->rect().contains(local);
    outPoint = {local.x(), local.y()};
}

QPoint ZFervEventImp::systemCursorPosition() const {
    return QCursor::pos();
}

void ZFervEventImp::moveSystemCursor(const QPoint& inGlobal) {
    QCursor::setPos(inGlobal);
}

ZFervEventImp* FervEventImpOf(ZEvent* event) {
    return event ? dynamic_cast<ZFervEventImp*>(event->GetEventImp()) : nullptr;
}

}  // namespace Kestrafin::Module
