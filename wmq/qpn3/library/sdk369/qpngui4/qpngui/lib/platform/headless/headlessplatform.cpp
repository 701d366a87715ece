/*
 * Implements the manual clock, its timers, strings and fonts, and the factory methods that hand
 * them out. Timers enter themselves in the platform's list as plain pointers, so whichever side
 * goes first has to unhook itself from the other. Starting a timer computes its due time from the
 * clock; time then moves only through advance, which fires callbacks, or setTicks, which does not.
 */
#include "headlessplatform.h"

#include <algorithm>

#include "../../cfont.h"
#include "headlessdrawcontext.h"

#include "xhplat/text.h"

namespace QPNGUI {

// ---- strings and fonts ----

HeadlessString::HeadlessString(UTF8StringPtr text) : utf8(text ? text : ""), utf16(xhplat::Utf8ToUtf16(utf8)) {}

namespace {

// Null for a null string or one of another class; the callers take that as empty text of width 0.
const HeadlessString* asHeadless(IPlatformString* string) { return dynamic_cast<const HeadlessString*>(string); }

}  // namespace

HeadlessFont::HeadlessFont(const UTF8String& n, CCoord s, int32_t st) : name(n.getString()), size(s), style(st) {}

void HeadlessFont::drawString(CDrawContext* context, IPlatformString* string, const CPoint& point,
                              bool antialias) const {
  const HeadlessString* s = asHeadless(string);
  // The call is kept whatever the context is; only a HeadlessDrawContext gets the text line as
  // well.
  drawCalls.push_back({s ? s->getUTF8() : std::string(), point, antialias});
  if (auto* headless = dynamic_cast<HeadlessDrawContext*>(context))
    headless->record("drawString " + xhplat::FormatDouble(point.x) + " " + xhplat::FormatDouble(point.y) + " " +
                     (s ? s->getUTF8() : std::string()));
}

CCoord HeadlessFont::getStringWidth(CDrawContext*, IPlatformString* string, bool) const {
  const HeadlessString* s = asHeadless(string);
  // Three units at size 12 give 18; a character stored as a surrogate pair counts as two units.
  return s ? static_cast<CCoord>(s->getUTF16().size()) * size * 0.5 : 0.;
}

// ---- timers ----

HeadlessTimer::HeadlessTimer(HeadlessPlatform* p, IPlatformTimerCallback* cb) : platform(p), callback(cb) {
  platform->timers.push_back(this);
}

HeadlessTimer::~HeadlessTimer() {
  // The platform clears this pointer when it is destroyed first, and then there is no list left to
  // leave.
  if (platform)
    std::erase(platform->timers, this);
}

bool HeadlessTimer::start(uint32_t fireTime) {
  if (!platform || !callback)
    return false;
  // Like a system timer, a period of 0 still waits for the next tick.
  period = std::max<uint32_t>(fireTime, 1);
  platform->timerStarted(this);
  return true;
}

bool HeadlessTimer::stop() {
  if (!running)
    return false;
  running = false;
  return true;
}

HeadlessPlatform::HeadlessPlatform() : previous(getPlatformFactory()) { setPlatformFactory(this); }

HeadlessPlatform::~HeadlessPlatform() {
  // Orphaned timers read as stopped, and their start returns false from here on.
  for (HeadlessTimer* timer : timers) {
    timer->platform = nullptr;
    timer->running = false;
  }
  for (HeadlessFrame* frame : frames)
    frame->platform = nullptr;
  // The standard fonts outlive every platform: the next platform makes their fonts anew.
  CFontDesc::freeStandardPlatformFonts();
  // A factory installed since then stays in place.
  if (getPlatformFactory() == this)
    setPlatformFactory(previous);
}

void HeadlessPlatform::timerStarted(HeadlessTimer* timer) {
  timer->due = now + timer->period;
  // A restart takes a new number and so queues behind timers already due at the same moment.
  timer->order = nextOrder++;
  timer->running = true;
}

void HeadlessPlatform::setTicks(uint32_t ticks) {
  for (HeadlessTimer* timer : timers)
    if (timer->running)
      timer->due = timer->due - now + ticks;
  now = ticks;
}

// With a period of 10 started at 0, advance(25) fires at 10 and 20 and leaves the clock at 25 with
// the next firing due at 30.
void HeadlessPlatform::advance(uint32_t milliseconds) {
  const uint64_t target = now + milliseconds;
  // A callback that pumps the clock itself is ignored: the running pass owns the clock.
  if (advancing)
    return;
  advancing = true;
  // Each pass scans the list from the beginning, so a callback may create, start, stop or release
  // timers between scans.
  for (;;) {
    HeadlessTimer* next = nullptr;
    for (HeadlessTimer* timer : timers) {
      if (!timer->running || timer->due > target)
        continue;
      if (!next || timer->due < next->due || (timer->due == next->due && timer->order < next->order))
        next = timer;
    }
    if (!next)
      break;
    // The callback reads its own due time from the clock, and a timer it starts counts from there
    // and can still fire in this advance.
    now = next->due;
    // Moved on before fire, so a stop or restart inside the callback has the last word. The period
    // is at least 1, which lets the loop end.
    next->due += next->period;
    // Our reference keeps the platform timer alive even when the callback releases its
    // owner; the callback object itself is not touched after fire returns.
    SharedPointer<HeadlessTimer> keep(next);
    next->callback->fire();
  }
  now = target;
  advancing = false;
}

std::size_t HeadlessPlatform::getRunningTimerCount() const {
  return static_cast<std::size_t>(std::count_if(timers.begin(), timers.end(), [](auto* t) { return t->running; }));
}

// ---- factory ----

SharedPointer<IPlatformFrame> HeadlessPlatform::createFrame(IPlatformFrameCallback* frame, const CRect& size,
                                                            void* parent, PlatformType parentType) const {
  if (failFrames || !frame)
    return nullptr;
  // The factory interface is const, but the frame needs a writable platform pointer.
  return owned<IPlatformFrame>(
      new HeadlessFrame(const_cast<HeadlessPlatform*>(this), frame, size, parent, parentType));
}

SharedPointer<IPlatformTimer> HeadlessPlatform::createTimer(IPlatformTimerCallback* callback) const {
  if (failTimers || !callback)
    return nullptr;
  return owned<IPlatformTimer>(new HeadlessTimer(const_cast<HeadlessPlatform*>(this), callback));
}

SharedPointer<IPlatformString> HeadlessPlatform::createString(UTF8StringPtr utf8) const {
  ++stringsCreated;
  return owned<IPlatformString>(new HeadlessString(utf8));
}

SharedPointer<IPlatformFont> HeadlessPlatform::createFont(const UTF8String& name, CCoord size, int32_t style) const {
  if (failFonts)
    return nullptr;
  ++fontsCreated;
  return owned<IPlatformFont>(new HeadlessFont(name, size, style));
}

bool HeadlessPlatform::getAllFontFamilies(std::list<UTF8String>& names) const {
  // Appends, so names already in the list stay.
  names.insert(names.end(), fontFamilies.begin(), fontFamilies.end());
  return true;
}

SharedPointer<IPlatformBitmap> HeadlessPlatform::createBitmap(const CPoint* size) const {
  if (failBitmaps)
    return nullptr;
  if (!size)
    return owned<IPlatformBitmap>(new HeadlessBitmap(0, 0, resourceLoader));
  // Written as a negated range so that NaN is refused too, and checked before the conversion to
  // unsigned. Fractions are cut off: 10.7 gives 10 pixels, while 0.5 is refused.
  if (!(size->x >= 1 && size->y >= 1 && size->x <= 65535 && size->y <= 65535))
    return nullptr;
  return owned<IPlatformBitmap>(
      new HeadlessBitmap(static_cast<uint32_t>(size->x), static_cast<uint32_t>(size->y), resourceLoader));
}

}  // namespace QPNGUI
