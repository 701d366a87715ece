/*
 * Holds the one installed platform factory and sends the kit's static create functions to it.
 * setPlatformFactory has to run before frames, timers, strings, fonts or bitmaps are made. Until
 * then the create functions return null, so callers must check their result.
 */
#include "iplatformfactory.h"

#include "iplatformbitmap.h"
#include "iplatformfont.h"
#include "iplatformframe.h"
#include "iplatformstring.h"
#include "iplatformtimer.h"

namespace QPNGUI {

namespace {
// A plain pointer: nothing here deletes the factory, so whoever installs it keeps it alive while
// it is installed.
IPlatformFactory* installedFactory = nullptr;
}

// Replaces the former factory without releasing it; null uninstalls, after which the functions
// below give their empty answers again.
void setPlatformFactory(IPlatformFactory* factory) { installedFactory = factory; }

IPlatformFactory* getPlatformFactory() { return installedFactory; }

// Without a factory the clock stands at 0, so differences between two readings are 0 as well.
uint32_t getPlatformTicks() { return installedFactory ? installedFactory->getTicks() : 0; }

SharedPointer<IPlatformFrame> IPlatformFrame::createPlatformFrame(IPlatformFrameCallback* frame, const CRect& size,
                                                                  void* parent, PlatformType parentType) {
  if (!installedFactory)
    return nullptr;
  return installedFactory->createFrame(frame, size, parent, parentType);
}

SharedPointer<IPlatformTimer> IPlatformTimer::create(IPlatformTimerCallback* callback) {
  if (!installedFactory)
    return nullptr;
  return installedFactory->createTimer(callback);
}

SharedPointer<IPlatformString> IPlatformString::createWithUTF8String(UTF8StringPtr utf8) {
  if (!installedFactory)
    return nullptr;
  return installedFactory->createString(utf8);
}

SharedPointer<IPlatformFont> IPlatformFont::create(const UTF8String& name, CCoord size, int32_t style) {
  if (!installedFactory)
    return nullptr;
  return installedFactory->createFont(name, size, style);
}

// Without a factory this is false and names is left untouched.
bool IPlatformFont::getAllFamilies(std::list<UTF8String>& names) {
  return installedFactory && installedFactory->getAllFontFamilies(names);
}

SharedPointer<IPlatformBitmap> IPlatformBitmap::create(const CPoint* size) {
  if (!installedFactory)
    return nullptr;
  return installedFactory->createBitmap(size);
}

}  // namespace QPNGUI
