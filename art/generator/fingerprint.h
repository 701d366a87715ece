// The frame table: how a test tells which frame of a film strip, or which variant of a
// background, is drawn without any mark in the picture. For every strip a few probe pixels
// are chosen, opaque in every cell, at which any two frames differ; each cell's fingerprint
// is its colours at those probes.
#pragma once

#include <string>
#include <vector>

#include "manifest.h"
#include "raster.h"

namespace xh::artgen {

struct Probe {
  int x = 0, y = 0;  // in the cell, from its top-left corner
};

struct FrameTable {
  std::vector<Probe> probes;
  // Per cell, in the order variant, column, frame: the colour at each probe (r, g, b).
  std::vector<std::vector<Rgba>> cells;
};

// Chooses the probes of a film strip's picture, or of a background's with variants (its cells
// are the variants, told apart in place of frames). Throws ManifestError when two different
// frames (variants) look the same at every pixel that is opaque in all cells (no test could
// tell them apart).
FrameTable frameTable(const Entry& entry, const Raster& picture);

// The generated C++ source of every strip's table (art_frames.cpp).
std::string framesSource(const Manifest& m, const std::vector<Raster>& pictures);

}  // namespace xh::artgen
