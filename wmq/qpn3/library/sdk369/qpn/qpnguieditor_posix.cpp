#include "qpn/qpnguieditor.h"

namespace Kestrafin::Qpn {

// The kit finds no resources through a module handle here.
void setGuiKitInstance(void*) {}

}  // namespace Kestrafin::Qpn
