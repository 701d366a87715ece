// Module handle and text conversion of the Win32 layer. Every Windows call with text goes
// through UTF8StringHelper; a failed conversion gives an empty text.
//
// UI thread only.
#pragma once

#include <windows.h>

#include <memory>

namespace QPNGUI {

// The module under which the kit registers window classes and finds its resources: the one
// an editor view set, else the module that holds the kit.
HINSTANCE GetInstance();
// Set by the plug-in's editor view to the plug-in module's handle; null goes back to the
// module holding the kit.
void setInstance(HINSTANCE instance);

// Windows 6.0 or later: windows are composed by the system (WS_EX_COMPOSITED serves).
bool isWindowsVistaOrLater();

// Converts between UTF-8 and UTF-16 on demand. The source is not copied: the caller keeps it
// alive while the helper is used.
class UTF8StringHelper {
public:
  explicit UTF8StringHelper(const char* utf8) : utf8Source(utf8), fromUTF8(true) {}
  explicit UTF8StringHelper(const wchar_t* wide) : wideSource(wide), fromUTF8(false) {}
  UTF8StringHelper(const UTF8StringHelper&) = delete;
  UTF8StringHelper& operator=(const UTF8StringHelper&) = delete;

  // Null for a null source.
  const wchar_t* getWideString();
  const char* getUTF8String();

  operator const wchar_t*() { return getWideString(); }
  operator const char*() { return getUTF8String(); }

private:
  const char* utf8Source{nullptr};
  const wchar_t* wideSource{nullptr};
  std::unique_ptr<wchar_t[]> wideCopy;
  std::unique_ptr<char[]> utf8Copy;
  bool fromUTF8;
};

}  // namespace QPNGUI
