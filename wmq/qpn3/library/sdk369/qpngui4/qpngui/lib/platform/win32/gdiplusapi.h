// Windows and the GDI+ flat API, as the Win32 layer of the kit uses them.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

namespace QPNGUI {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

}  // namespace QPNGUI
