#include "gdiplusglobals.h"

#include "../../cfont.h"
#include "gdiplusapi.h"

namespace QPNGUI {

namespace {
GDIPlusGlobals* holder = nullptr;
}

GDIPlusGlobals::GDIPlusGlobals() {
  // Version 1, no debug callback, the background thread and external codecs not suppressed.
  GdiplusStartupInput input;
  ULONG_PTR started = 0;
  GdiplusStartup(&started, &input, nullptr);
  token = started;
}

GDIPlusGlobals::~GDIPlusGlobals() { GdiplusShutdown(static_cast<ULONG_PTR>(token)); }

void GDIPlusGlobals::enter() {
  if (holder)
    holder->remember();
  else
    holder = new GDIPlusGlobals;
}

void GDIPlusGlobals::exit() {
  if (!holder)
    return;
  if (holder->getNbReference() == 1) {
    // The standard fonts live for the whole process; their GDI+ fonts must go before GDI+.
    CFontDesc::freeStandardPlatformFonts();
    GDIPlusGlobals* last = holder;
    holder = nullptr;
    last->forget();
    return;
  }
  holder->forget();
}

int32_t GDIPlusGlobals::getUseCount() { return holder ? holder->getNbReference() : 0; }

}  // namespace QPNGUI
