/*
 * Answers the module's init and exit calls with plain success.
 */
#include "base/source/moduleentry.h"

extern "C" {
XH_EXPORT bool XH_COMCALL InitDll() {
    return true;
}
XH_EXPORT bool XH_COMCALL ExitDll() {
    return true;
}
}
