/*
 * Opens, seeks and tells through fopen, fseeko and ftello, whose off_t carries positions beyond 2
 * GiB where a long might not.
 */
#include <sys/types.h>

#include "cfile.h"

namespace Kestrafin::Qpn::cfile {

static_assert(sizeof(off_t) == 8, "seeks need 64-bit file offsets");

std::FILE* open(const PathString& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int seek(std::FILE* file, int64 pos, int origin) { return fseeko(file, off_t(pos), origin); }

int64 tell(std::FILE* file) { return int64(ftello(file)); }

}  // namespace Kestrafin::Qpn::cfile
