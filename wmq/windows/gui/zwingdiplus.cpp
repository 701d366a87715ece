/*
 * Starts and stops GDI+, converts text between UTF-8 and UTF-16, and locates PNG resources. Both
 * conversions call Windows twice, first to learn the length and then to fill a buffer of that
 * size; when measuring fails the result is empty.
 */
#include "zwingdiplus.h"

bool StartGdiplus(ULONG_PTR& outToken) {
    Gdiplus::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
    return Gdiplus::GdiplusStartup(&outToken, &input, nullptr) == Gdiplus::Ok;
}

void ShutdownGdiplus(ULONG_PTR inToken) {
    Gdiplus::GdiplusShutdown(inToken);
}

bool ZWinWideFromUtf8(const char* inText, std::wstring& outText, bool inStrict) {
    outText.clear();
    if (!inText || !*inText) return true;
    const DWORD flags = inStrict ? MB_ERR_INVALID_CHARS : 0;
    // Length -1 makes the count include the terminator: "abc" measures 4, and the last resize
    // brings the text back to 3.
    const int length = MultiByteToWideChar(CP_UTF8, flags, inText, -1, nullptr, 0);
    if (length <= 0) return false;
    outText.resize(size_t(length));
    if (MultiByteToWideChar(CP_UTF8, flags, inText, -1, outText.data(), length) != length) {
        outText.clear();
        return false;
    }
    outText.resize(size_t(length) - 1);  // the terminator
    return true;
}

std::string ZWinUtf8FromWide(const wchar_t* inText, int32_t inLength) {
    if (!inText || inLength == 0) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, inText, inLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, inText, inLength, text.data(), length, nullptr, nullptr);
    // Only a negative inLength counted a terminator; with an explicit length each converted byte
    // belongs to the text.
    if (inLength < 0) text.resize(size_t(length) - 1);
    return text;
}

// Each lookup step runs only if the one before succeeded. The span points into the module's own
// data, so nothing is to be freed.
std::span<const uint8_t> ZWinPngResource(HINSTANCE inInstance, const std::wstring& inName) {
    HRSRC resource = FindResourceW(inInstance, inName.c_str(), L"PNG");
    HGLOBAL loaded = resource ? LoadResource(inInstance, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = resource ? SizeofResource(inInstance, resource) : 0;
    if (!bytes || size == 0) return {};
    return {static_cast<const uint8_t*>(bytes), size_t(size)};
}
