// Draws one manifest image. Everything is a pure function of the manifest row.
#pragma once

#include "manifest.h"
#include "raster.h"

namespace xh::artgen {

Raster render(const Entry& entry);

// Blank pixels at least between a handle's caption and the well its value is written in.
inline constexpr int kValueGap = 3;

// Ink colour of a glyph font's column and variant (the glyph background is transparent).
Rgba glyphInk(int column, int variant);

// Where glyph `glyph` of `entry` lies and which font draws it (nullptr: the cell is too small).
const BitmapFont* glyphFontFor(const Entry& entry);
Rect glyphCell(const Entry& entry, int glyph, int column, int variant);

}  // namespace xh::artgen
