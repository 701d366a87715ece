// PNG encoding of a raster: 8-bit RGBA, one IDAT chunk, zlib at its highest level. The
// per-row filter is chosen by the usual smallest-sum rule, so equal rasters give equal files.
#pragma once

#include <cstdint>
#include <vector>

#include "raster.h"

namespace xh::artgen {

std::vector<uint8_t> encodePng(const Raster& raster);

}  // namespace xh::artgen
