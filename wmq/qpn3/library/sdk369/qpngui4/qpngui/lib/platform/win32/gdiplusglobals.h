// GDI+ runs from the first enter to the last exit of the process's users (window class,
// bitmaps, the font-family listing, editor views). Calls must pair.
//
// UI thread only: the holder pointer is not locked.
#pragma once

#include <cstdint>

#include "../../qpnguibase.h"

namespace QPNGUI {

class GDIPlusGlobals : public AtomicReferenceCounted {
public:
  static void enter();
  // The last exit frees the standard fonts' platform fonts, then shuts GDI+ down.
  static void exit();
  // Enters not yet matched by an exit; 0 while GDI+ is not started.
  static int32_t getUseCount();

  ~GDIPlusGlobals() override;

private:
  GDIPlusGlobals();

  uintptr_t token{0};
};

// Enters GDI+ for the lifetime of the object.
class GDIPlusScope {
public:
  GDIPlusScope() { GDIPlusGlobals::enter(); }
  ~GDIPlusScope() { GDIPlusGlobals::exit(); }
  GDIPlusScope(const GDIPlusScope&) = delete;
  GDIPlusScope& operator=(const GDIPlusScope&) = delete;
};

}  // namespace QPNGUI
