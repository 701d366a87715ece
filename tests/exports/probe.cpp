// A minimal module with stdcall-style exports; its export table is checked on every target.
#include <cstdint>

#include "xhplat/comcall.h"

extern "C" {
XH_EXPORT int32_t XH_COMCALL XhProbeAdd(int32_t a, int32_t b) { return a + b; }
XH_EXPORT uint32_t XH_COMCALL XhProbeVersion() { return 0x00010000; }
}
