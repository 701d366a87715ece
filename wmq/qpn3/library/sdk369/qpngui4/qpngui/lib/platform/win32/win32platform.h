// The kit's platform in Windows builds: system ticks, thread timers, UTF-16 strings and
// GDI+ fonts and bitmaps. Every module that links the Win32 layer installs it at start-up.
#pragma once

#include "../iplatformfactory.h"

namespace QPNGUI {

class Win32PlatformFactory : public IPlatformFactory {
public:
  // The process-wide instance.
  static Win32PlatformFactory& instance();
  // Installs the instance as the kit's platform.
  static void install();

  // GetTickCount.
  uint32_t getTicks() const override;
  // A Win32Frame; null without a callback or a parent window.
  SharedPointer<IPlatformFrame> createFrame(IPlatformFrameCallback* frame, const CRect& size, void* parent,
                                            PlatformType parentType) const override;
  SharedPointer<IPlatformTimer> createTimer(IPlatformTimerCallback* callback) const override;
  SharedPointer<IPlatformString> createString(UTF8StringPtr utf8) const override;
  // Null when GDI+ gives no font at all (GDI+ not started).
  SharedPointer<IPlatformFont> createFont(const UTF8String& name, CCoord size, int32_t style) const override;
  bool getAllFontFamilies(std::list<UTF8String>& names) const override;
  SharedPointer<IPlatformBitmap> createBitmap(const CPoint* size) const override;
};

}  // namespace QPNGUI
