// Entry points every plug-in module exports besides its factory. Both only report success:
// the module's state is set up at load (instance handles) and by the factory export.
#pragma once

#include "interfaces/ftypes.h"
#include "xhplat/comcall.h"

extern "C" {
XH_EXPORT bool XH_COMCALL InitDll();
XH_EXPORT bool XH_COMCALL ExitDll();
}

namespace Kestrafin {
class IPluginFactory;
}

// Defined by the module (the framework's export): the factory with one reference added for
// the caller.
extern "C" XH_EXPORT Kestrafin::IPluginFactory* XH_COMCALL GetPluginFactory();
