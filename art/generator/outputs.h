// The files built from the manifest besides the PNGs themselves: the image table compiled
// into every build, the name -> bytes table of the Linux builds, a resource script per group
// for windres and a Qt resource collection per group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manifest.h"

namespace xh::artgen {

std::string infoSource(const Manifest& m);
// pngs[i] holds the encoded bytes of m.entries[i].
std::string dataSource(const Manifest& m, const std::vector<std::vector<uint8_t>>& pngs);
// Resource script of one group; PNG files are named by their path in pngDir.
std::string resourceScript(const Manifest& m, const std::string& group, const std::string& pngDir);
// Qt resource collection of one group; files are named relative to the collection (png/...).
std::string qtCollection(const Manifest& m, const std::string& group);

// Writes the file only when its content differs, so unchanged outputs keep their time stamps;
// beside it first, put in place only when whole (a failed write throws and keeps the old file).
void writeIfChanged(const std::string& path, const std::string& content);

}  // namespace xh::artgen
