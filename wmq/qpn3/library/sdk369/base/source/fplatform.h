// The few system services the SDK base needs; one implementation per platform.
#pragma once

#include <string>
#include <string_view>

#include "interfaces/ftypes.h"

namespace Kestrafin::Platform {

void writeDebugOutput(const char8* text);
bool isDebuggerAttached();
void breakIntoDebugger();
// 16 bytes of a new GUID in Windows GUID byte order; false when the system refuses.
bool createGuid(uint8 bytes[16]);
// The system's message text for the calling thread's last error.
std::string lastErrorText();

// 8-bit text in a Windows code page to UTF-16; false for a page the platform cannot
// convert or for text that is not valid in the page. Windows builds use the system's
// converters for every installed page, with 0 the system's ANSI page. Other targets carry
// a portable table: 0 and 1252 are Windows-1252, 65001 is UTF-8, every other page is refused.
bool codePageToUtf16(uint32 codePage, std::string_view text, std::u16string& out);
// UTF-16 to 8-bit text in a code page (the same pages); a character the page cannot hold
// becomes the page's default character ('?').
bool utf16ToCodePage(uint32 codePage, std::u16string_view text, std::string& out);

}  // namespace Kestrafin::Platform
