/*
 * Answers which module the kit runs in and which Windows it runs on, and converts text between
 * UTF-8 and UTF-16. A handle given to setInstance takes precedence over the lookup in GetInstance.
 * The text helper converts on the first request and keeps the copy, so a returned pointer is good
 * only as long as the helper or its source.
 */
#include "win32support.h"

namespace QPNGUI {

namespace {
HINSTANCE moduleInstance = nullptr;
}

HINSTANCE GetInstance() {
  if (moduleInstance)
    return moduleInstance;
  // No editor view has said which module it is: the one this code is linked into.
  HMODULE self = nullptr;
  // Any address inside a module identifies it, and this variable serves as one. The reference
  // count stays unchanged, so no FreeLibrary is owed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&moduleInstance), &self);
  return self;
}

void setInstance(HINSTANCE instance) { moduleInstance = instance; }

bool isWindowsVistaOrLater() {
  // Major 6, minor 0, service pack 0, each compared as greater or equal.
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = 6;
  info.dwMinorVersion = 0;
  info.wServicePackMajor = 0;
  DWORDLONG mask = 0;
  // Each call adds one condition to the mask, so the result has to be passed on to the next.
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

const wchar_t* UTF8StringHelper::getWideString() {
  if (!fromUTF8)
    return wideSource;
  if (!wideCopy && utf8Source) {
    // A length of -1 counts the terminator: "Ab" gives 3. The buffer gets one zeroed place more,
    // so even a count of 0 leaves room for an empty text.
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8Source, -1, nullptr, 0);
    wideCopy.reset(new wchar_t[static_cast<size_t>(count > 0 ? count : 0) + 1]());
    if (count <= 0 || MultiByteToWideChar(CP_UTF8, 0, utf8Source, -1, wideCopy.get(), count) == 0)
      wideCopy[0] = 0;
  }
  return wideCopy.get();
}

const char* UTF8StringHelper::getUTF8String() {
  if (fromUTF8)
    return utf8Source;
  if (!utf8Copy && wideSource) {
    // Counts bytes, not characters: a single é needs 2 and the terminator 1, so the count is 3.
    const int count = WideCharToMultiByte(CP_UTF8, 0, wideSource, -1, nullptr, 0, nullptr, nullptr);
    utf8Copy.reset(new char[static_cast<size_t>(count > 0 ? count : 0) + 1]());
    if (count <= 0 || WideCharToMultiByte(CP_UTF8, 0, wideSource, -1, utf8Copy.get(), count, nullptr, nullptr) == 0)
      utf8Copy[0] = 0;
  }
  return utf8Copy.get();
}

}  // namespace QPNGUI
