// Load notification of a Windows module: stores the instance handle in both globals.
#include <windows.h>

#include "base/source/pluginfactory.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        Kestrafin::ghInst = instance;
        Kestrafin::hInstance = instance;
    }
    return TRUE;
}
