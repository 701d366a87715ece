// The platform the kit runs on: the Win32/GDI+ layer in Windows builds, the headless one in
// tests. It is installed once at start-up; the kit's static create functions
// (IPlatformTimer::create, IPlatformFont::create...) go through it and answer null while
// none is installed.
#pragma once

#include <cstdint>
#include <list>

#include "../crect.h"
#include "../cstring.h"
#include "../qpnguievents.h"

namespace QPNGUI {

class IPlatformFactory {
public:
  virtual ~IPlatformFactory() = default;

  // Milliseconds since system start (wraps at 32 bits).
  virtual uint32_t getTicks() const = 0;

  virtual SharedPointer<IPlatformFrame> createFrame(IPlatformFrameCallback* frame, const CRect& size, void* parent,
                                                    PlatformType parentType) const = 0;
  virtual SharedPointer<IPlatformTimer> createTimer(IPlatformTimerCallback* callback) const = 0;
  virtual SharedPointer<IPlatformString> createString(UTF8StringPtr utf8) const = 0;
  virtual SharedPointer<IPlatformFont> createFont(const UTF8String& name, CCoord size, int32_t style) const = 0;
  virtual bool getAllFontFamilies(std::list<UTF8String>& names) const = 0;
  virtual SharedPointer<IPlatformBitmap> createBitmap(const CPoint* size) const = 0;
};

// Not owned; null uninstalls.
void setPlatformFactory(IPlatformFactory* factory);
IPlatformFactory* getPlatformFactory();

// The platform's tick count; 0 while no platform is installed.
uint32_t getPlatformTicks();

}  // namespace QPNGUI
