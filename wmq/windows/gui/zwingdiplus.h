// Windows and GDI+ as the framework's Windows back end uses them, GDI+ start-up and shut-down,
// and the UTF-8 / UTF-16 conversions of its native calls. Windows builds only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <span>
#include <string>

#include "gui/zguitypes.h"

// <windows.h> maps DrawText to DrawTextW; the framework's DrawText must keep its name.
#ifdef DrawText
#undef DrawText
#endif

// Starts GDI+ (version 1, no debug callback, background thread and codecs not suppressed)
// and stores its token; false when it does not start. Pairs with ShutdownGdiplus. UI thread.
bool StartGdiplus(ULONG_PTR& outToken);
void ShutdownGdiplus(ULONG_PTR inToken);

// UTF-8 to UTF-16; null gives the empty text. With inStrict an invalid sequence fails
// (false) instead of becoming U+FFFD.
bool ZWinWideFromUtf8(const char* inText, std::wstring& outText, bool inStrict = false);
// UTF-16 to UTF-8; an invalid sequence becomes U+FFFD.
std::string ZWinUtf8FromWide(const wchar_t* inText, int32_t inLength = -1);

// The bytes of a module's "PNG" resource of that name, as long as the module is loaded;
// empty when there is none.
std::span<const uint8_t> ZWinPngResource(HINSTANCE inInstance, const std::wstring& inName);

// Each coordinate handed to the window manager (cursor, pop-up and field positions) is
// limited to this range.
inline constexpr int32_t kZWinCoordinateMin = -65536;
inline constexpr int32_t kZWinCoordinateMax = 65535;
constexpr int32_t ZWinClampCoordinate(int64_t inValue) {
    return inValue < kZWinCoordinateMin ? kZWinCoordinateMin
                                        : (inValue > kZWinCoordinateMax ? kZWinCoordinateMax : int32_t(inValue));
}
