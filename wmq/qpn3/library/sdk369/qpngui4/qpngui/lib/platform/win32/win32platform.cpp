/*
 * Supplies the kit with the Windows versions of its platform objects through one shared factory.
 * After install has handed that factory to the kit, each create call wraps a new object in a
 * shared pointer, and frames and fonts can come back null.
 */
#include "win32platform.h"

#include <windows.h>

#include "../iplatformframe.h"
#include "gdiplusbitmap.h"
#include "gdiplusfont.h"
#include "win32frame.h"
#include "winstring.h"
#include "wintimer.h"

namespace QPNGUI {

// Being local to the function, the factory is built on first use, so install also works from a
// static initializer in another source.
Win32PlatformFactory& Win32PlatformFactory::instance() {
  static Win32PlatformFactory factory;
  return factory;
}

void Win32PlatformFactory::install() { setPlatformFactory(&instance()); }

// The count wraps to 0 after about 49.7 days. Unsigned subtraction still gives the right span: 5
// minus 0xFFFFFFFB is 10.
uint32_t Win32PlatformFactory::getTicks() const { return GetTickCount(); }

SharedPointer<IPlatformFrame> Win32PlatformFactory::createFrame(IPlatformFrameCallback* frame, const CRect& size,
                                                                void* parent, PlatformType parentType) const {
  if (!frame || !parent)
    return nullptr;
  return owned(new Win32Frame(frame, size, static_cast<HWND>(parent), parentType));
}

SharedPointer<IPlatformTimer> Win32PlatformFactory::createTimer(IPlatformTimerCallback* callback) const {
  return owned(new WinTimer(callback));
}

SharedPointer<IPlatformString> Win32PlatformFactory::createString(UTF8StringPtr utf8) const {
  return owned(new WinString(utf8));
}

SharedPointer<IPlatformFont> Win32PlatformFactory::createFont(const UTF8String& name, CCoord size,
                                                              int32_t style) const {
  auto font = owned(new GdiPlusFont(name, size, style));
  // Whether GDI+ has a font is known only once the object exists; on failure the shared pointer
  // drops it on return.
  if (!font->getFont())
    return nullptr;
  return font;
}

bool Win32PlatformFactory::getAllFontFamilies(std::list<UTF8String>& names) const {
  return GdiPlusFont::getAllFamilies(names);
}

SharedPointer<IPlatformBitmap> Win32PlatformFactory::createBitmap(const CPoint* size) const {
  if (size)
    return owned(new GdiplusBitmap(*size));
  return owned(new GdiplusBitmap);
}

}  // namespace QPNGUI
