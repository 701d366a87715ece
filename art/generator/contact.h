// The review sheet of one group: every image of the group with a few frames of each film
// and each glyph font's glyphs, labelled with the image's name.
#pragma once

#include <string>
#include <vector>

#include "manifest.h"
#include "raster.h"

namespace xh::artgen {

// rendered[i] is the picture of m.entries[i].
Raster contactSheet(const Manifest& m, const std::string& group, const std::vector<Raster>& rendered);

}  // namespace xh::artgen
