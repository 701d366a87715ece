/*
 * Casts the untyped module handle to HINSTANCE for the kit's setInstance.
 */
#include "qpn/qpnguieditor.h"
#include "qpngui/lib/platform/win32/win32support.h"

namespace Kestrafin::Qpn {

void setGuiKitInstance(void* moduleInstance) {
    QPNGUI::setInstance(static_cast<HINSTANCE>(moduleInstance));
}

}  // namespace Kestrafin::Qpn
