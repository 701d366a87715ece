// The few system services the SDK base needs; one implementation per platform.
#pragma once

#include <string>

#include "interfaces/ftypes.h"

namespace Kestrafin::Platform {

void writeDebugOutput(const char8* text);
bool isDebuggerAttached();
void breakIntoDebugger();
// 16 bytes of a new GUID in Windows GUID byte order; false when the system refuses.
bool createGuid(uint8 bytes[16]);
// The system's message text for the calling thread's last error.
std::string lastErrorText();

}  // namespace Kestrafin::Platform
