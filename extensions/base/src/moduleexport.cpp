// The factory export of an extension module (InitDll, ExitDll and the load notification
// come from the SDK's module entry).
#include "base/source/moduleentry.h"
#include "extbase/modulefactory.h"

extern "C" XH_EXPORT Kestrafin::IPluginFactory* XH_COMCALL GetPluginFactory() {
    return Kestrafin::Ext::moduleFactory(Kestrafin::Ext::moduleClasses());
}
