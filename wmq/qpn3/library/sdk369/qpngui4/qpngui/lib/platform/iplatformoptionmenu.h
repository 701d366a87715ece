// Native popup menu of an option menu control.
#pragma once

#include <cstdint>

#include "../qpnguibase.h"

namespace QPNGUI {

struct PlatformOptionMenuResult {
  COptionMenu* menu{nullptr};  // the chosen menu or submenu; null when nothing was chosen
  int32_t index{0};
};

class IPlatformOptionMenu : public AtomicReferenceCounted {
public:
  virtual PlatformOptionMenuResult popup(COptionMenu* optionMenu) = 0;
};

}  // namespace QPNGUI
