/*
 * Provides the SDK's platform services on POSIX systems, with standard error as the debug output,
 * the system's random device as the source of GUIDs and the xhplat helpers for code pages. No
 * state is kept between calls.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "base/source/fplatform.h"
#include "xhplat/text.h"

namespace Kestrafin::Platform {

void writeDebugOutput(const char8* text) {
    std::fputs(text, stderr);
}

bool isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The tracer's process id follows the ten characters of the label; 0 means that no
        // debugger is attached.
        if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

void breakIntoDebugger() {
    // Without a debugger the signal ends the process by default, so isDebuggerAttached has to be
    // asked first.
    std::raise(SIGTRAP);
}

bool createGuid(uint8 bytes[16]) {
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    // Filled aside, so a short read leaves the caller's bytes unchanged.
    uint8 tmp[16];
    const bool ok = std::fread(tmp, 1, 16, f) == 16;
    std::fclose(f);
    if (!ok) return false;
    // The third field is stored low byte first, which puts its high byte at index 7; 0xAB becomes
    // 0x4B.
    tmp[7] = uint8((tmp[7] & 0x0F) | 0x40);  // version 4 (high nibble of the third field)
    tmp[8] = uint8((tmp[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::memcpy(bytes, tmp, 16);
    return true;
}

std::string lastErrorText() {
    return std::strerror(errno);
}

namespace {
constexpr uint32 kSystemPage = 0;
constexpr uint32 kWindows1252 = 1252;
constexpr uint32 kUtf8Page = 65001;
}  // namespace

bool codePageToUtf16(uint32 codePage, std::string_view text, std::u16string& out) {
    if (codePage == kSystemPage || codePage == kWindows1252) {
        out = xhplat::Cp1252ToUtf16(text);
        return true;
    }
    if (codePage == kUtf8Page) {
        out = xhplat::Utf8ToUtf16(text);
        return xhplat::Utf16ToUtf8(out) == text;  // invalid sequences do not read back
    }
    return false;
}

bool utf16ToCodePage(uint32 codePage, std::u16string_view text, std::string& out) {
    if (codePage == kSystemPage || codePage == kWindows1252) {
        out = xhplat::Utf16ToCp1252(text, '?');
        return true;
    }
    if (codePage == kUtf8Page) {
        out = xhplat::Utf16ToUtf8(text);
        return true;
    }
    return false;
}

}  // namespace Kestrafin::Platform
