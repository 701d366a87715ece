/*
 * Opens files by UTF-16 path and moves in them with 64-bit positions, through the Windows
 * runtime's own calls.
 */
#include <stdio.h>

#include <string>

#include "cfile.h"

namespace Kestrafin::Qpn::cfile {

// The path's char16_t text is handed over as wchar_t by a cast, which needs equal unit sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::FILE* open(const PathString& path, const char* mode) {
    // The mode is ASCII.
    std::wstring wideMode;
    for (const char* m = mode; *m; ++m) wideMode.push_back(wchar_t(static_cast<unsigned char>(*m)));
    return _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), wideMode.c_str());
}

int seek(std::FILE* file, int64 pos, int origin) { return _fseeki64(file, pos, origin); }

int64 tell(std::FILE* file) { return _ftelli64(file); }

}  // namespace Kestrafin::Qpn::cfile
