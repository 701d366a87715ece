// Shared between the portable COM code and its two back ends.
#pragma once

#include "xhplat/com.h"

namespace xhplat {

// AddRef'ed factory registered in this process, or nullptr.
IClassFactory* FindRegisteredFactory(REFCLSID clsid);
// Creates from the registered in-process server (back-end specific).
HRESULT CreateRegisteredInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

}  // namespace xhplat
