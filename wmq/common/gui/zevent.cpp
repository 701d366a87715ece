/*
 * Wraps a ZEventImp and translates mouse positions between the window's pixels and a control's own
 * coordinates. Reading divides by the scale, then subtracts the offset; setting adds the offset,
 * then multiplies by the scale. The other calls go to the imp, which each fetches through one
 * checked accessor. A scope object saves the offset and puts it back, so code that moves the
 * origin can return early.
 */
#include "gui/zevent.h"

#include "misc/zassert.h"

namespace {

constexpr const char* kEventSource = "wmq/common/gui/zevent";

// The 64-bit sign widens the arithmetic, so the sum cannot wrap before ZClampToInt narrows it.
ZPoint Shift(const ZPoint& inPoint, const ZPoint& inBy, int64_t inSign) {
    return {ZClampToInt(inPoint.x + inSign * inBy.x), ZClampToInt(inPoint.y + inSign * inBy.y)};
}

}  // namespace

ZEvent::ZEvent(ZEventImp* inEventImp) : mEventImp(inEventImp) {
    WMQ_CHECK(inEventImp != 0L, kEventSource);
}

// Clears the pointer without deleting the imp, whose lifetime is managed elsewhere.
ZEvent::~ZEvent() {
    mEventImp = nullptr;
}

// Can still return null after the assertion, so callers test the result and fall back to 0, false
// or doing nothing.
ZEventImp* ZEvent::CheckedImp() {
    if (!mEventImp) WMQ_ASSERT("mEventImp != 0L", kEventSource, __LINE__);
    return mEventImp;
}

ZPoint ZEvent::PointToLocal(const ZPoint& inPoint) {
    return Shift(inPoint, mOffset, -1);
}

ZPoint ZEvent::PointToGlobal(const ZPoint& inPoint) {
    return Shift(inPoint, mOffset, 1);
}

ZRect ZEvent::RectToLocal(const ZRect& inRect) {
    const ZPoint a = PointToLocal({inRect.left, inRect.top}), b = PointToLocal({inRect.right, inRect.bottom});
    return {a.x, a.y, b.x, b.y};
}

ZRect ZEvent::RectToGlobal(const ZRect& inRect) {
    const ZPoint a = PointToGlobal({inRect.left, inRect.top}), b = PointToGlobal({inRect.right, inRect.bottom});
    return {a.x, a.y, b.x, b.y};
}

// Undoes the scale only, giving global coordinates. With scale 2 and offset (10, 20), window (150,
// 90) becomes (75, 45) here and (65, 25) after PointToLocal.
ZPoint ZEvent::FromWindow(const ZPoint& inPoint) const {
    return {ZTruncToInt(double(float(inPoint.x) / mScaleX)), ZTruncToInt(double(float(inPoint.y) / mScaleY))};
}

void ZEvent::GetMousePosition(ZPoint& outPoint) {
    ZPoint window;
    if (ZEventImp* imp = CheckedImp()) imp->GetMousePosition(window);
    outPoint = PointToLocal(FromWindow(window));
}

void ZEvent::GetCursorPosition(ZPoint& outPoint) {
    ZPoint window;
    if (ZEventImp* imp = CheckedImp()) imp->GetCursorPosition(window);
    outPoint = PointToLocal(FromWindow(window));
}

// Runs the reading steps in reverse: the offset is unscaled, so it must be added before
// multiplying.
void ZEvent::SetMousePosition(const ZPoint& inPoint) {
    const ZPoint global = PointToGlobal(inPoint);
    const ZPoint window = {ZTruncToInt(double(float(global.x) * mScaleX)),
                           ZTruncToInt(double(float(global.y) * mScaleY))};
    if (ZEventImp* imp = CheckedImp()) imp->SetMousePosition(window);
}

int32_t ZEvent::GetMouseButtons() {
    ZEventImp* imp = CheckedImp();
    return imp ? imp->GetMouseButtons() : 0;
}

int32_t ZEvent::GetModifiers() {
    ZEventImp* imp = CheckedImp();
    return imp ? imp->GetModifiers() : 0;
}

uint32_t ZEvent::GetTime() {
    ZEventImp* imp = CheckedImp();
    return imp ? imp->GetTime() : 0;
}

// A nonzero stored time overrides the imp's; 0 means ask the imp.
uint32_t ZEvent::GetDoubleClickTime() {
    if (mDoubleClickTime != 0) return mDoubleClickTime;
    ZEventImp* imp = CheckedImp();
    return imp ? imp->GetDoubleClickTime() : 0;
}

void ZEvent::SetDefaultCursor() {
    if (ZEventImp* imp = CheckedImp()) imp->SetDefaultCursor();
}

void ZEvent::SetCursor(int32_t inKind) {
    ZEventImp* imp = CheckedImp();
    if (!imp) return;
    if (inKind == kZCursorDefault)
        imp->SetDefaultCursor();
    else
        imp->SetCursor(inKind);
}

void ZEvent::ShowCursor() {
    if (ZEventImp* imp = CheckedImp()) imp->ShowCursor();
}

void ZEvent::HideCursor() {
    if (ZEventImp* imp = CheckedImp()) imp->HideCursor();
}

void ZEvent::SetMouseInside(bool inInside) {
    if (ZEventImp* imp = CheckedImp()) imp->SetMouseInside(inInside);
}

bool ZEvent::IsMouseInside() {
    ZEventImp* imp = CheckedImp();
    return imp ? imp->IsMouseInside() : false;
}

ZEventStateSt::ZEventStateSt(ZEvent* inEvent) : mEvent(inEvent) {
    if (mEvent)
        mEvent->GetOffset(mOffset);
    else
        WMQ_ASSERT("inEvent != 0L", kEventSource, __LINE__);
}

// Writes back the saved offset, so the event must outlive this object and nested ones must end in
// reverse order.
ZEventStateSt::~ZEventStateSt() {
    if (mEvent)
        mEvent->SetOffset(mOffset);
    else
        WMQ_ASSERT("mEvent != 0L", kEventSource, __LINE__);
}
