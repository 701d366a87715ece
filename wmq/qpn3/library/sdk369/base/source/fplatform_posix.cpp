#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "base/source/fplatform.h"

namespace Kestrafin::Platform {

void writeDebugOutput(const char8* text) {
    std::fputs(text, stderr);
}

bool isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

void breakIntoDebugger() {
    std::raise(SIGTRAP);
}

bool createGuid(uint8 bytes[16]) {
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    uint8 tmp[16];
    const bool ok = std::fread(tmp, 1, 16, f) == 16;
    std::fclose(f);
    if (!ok) return false;
    tmp[7] = uint8((tmp[7] & 0x0F) | 0x40);  // version 4 (high nibble of the third field)
    tmp[8] = uint8((tmp[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::memcpy(bytes, tmp, 16);
    return true;
}

std::string lastErrorText() {
    return std::strerror(errno);
}

}  // namespace Kestrafin::Platform
