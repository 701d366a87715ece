// The C runtime calls whose form differs between Linux and Windows: opening a path in the
// platform's own text and 64-bit seeking.
#pragma once

#include <cstdio>

#include "qpnpreset/filestream.h"

namespace Kestrafin::Qpn::cfile {

std::FILE* open(const PathString& path, const char* mode);
// 0 on success, as fseek.
int seek(std::FILE* file, int64 pos, int origin);
// -1 on failure, as ftell.
int64 tell(std::FILE* file);

}  // namespace Kestrafin::Qpn::cfile
