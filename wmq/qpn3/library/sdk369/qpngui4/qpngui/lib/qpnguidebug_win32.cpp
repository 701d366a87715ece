// Debug output of Windows builds: the debugger channel of the process.
#include <windows.h>

#include <string>

namespace QPNGUI {

void writeDefaultDebugOutput(const std::u16string& text) {
  std::wstring wide(text.begin(), text.end());
  OutputDebugStringW(wide.c_str());
}

}  // namespace QPNGUI
