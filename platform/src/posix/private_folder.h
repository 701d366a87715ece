// This user's own folder for the files that stand in for Windows' named objects, and the checks
// that every such file passes before it is used.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace xhplat::posix {

// The folder's path, or empty with *error set (see PrivateFolder in xhplat/process.h).
std::string PrivateFolderPath(uint32_t* error);

// Opens or creates `path` (a file of the private folder) for reading and writing without
// following a link: created exclusively with mode 0600, or, when it exists, used only if it is
// a plain file of this user's that nobody else may open. -1 with *error set otherwise
// (ERROR_ACCESS_DENIED for a file that fails the check, said in one line).
int OpenPrivateFile(const std::string& path, uint32_t* error);

// Says in one line on the debug output (once per path and process) why `path` is not used.
void ReportUntrusted(const std::string& path, const std::string& why);

// Why an object described by `st` may not be trusted, or empty when it is this user's own,
// of the given file type (S_IFREG, S_IFDIR, ...) and closed to everyone else.
std::string Distrust(const struct stat& st, mode_t type);

}  // namespace xhplat::posix
