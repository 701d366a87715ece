// Linked into every module that uses the Win32 layer (not through the archive, so that the
// linker keeps it): installs the Windows platform before main or DllMain runs.
#include "win32platform.h"

namespace {

const bool installed = [] {
  QPNGUI::Win32PlatformFactory::install();
  return true;
}();

}  // namespace
