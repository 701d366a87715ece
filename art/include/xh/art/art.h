// The art of the editors, the mixer and its modules: every image the code loads
// by name, generated at build time from art/manifest.
//
// Every build has the image table (names, sizes, layouts). The Linux builds also carry the
// PNG bytes (pngData); Windows builds get them as "PNG" resources of the module (CMake:
// xh_art_add_resources), Qt builds as Qt resources under each image's qtPath
// (xh_art_add_qt_resources). Every film cell carries its frame's code (frame_code.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "xh/art/frame_code.h"

namespace xh::art {

enum class Kind : uint8_t {
  Background,  // one picture (variants, if any, stacked vertically)
  FilmStrip,   // frames stacked vertically, columns side by side, variants stacked
  GlyphFont,   // one glyph per character of `glyphs`, stacked vertically in that order
};

struct ImageInfo {
  const char* name;    // file name, e.g. "klcs_knb.png"
  const char* group;   // resource group: klcs, reverb, amp, def, mixer
  const char* qtPath;  // Qt resource path, e.g. ":/images/xh_knob_wh.png"
  int32_t width, height;
  Kind kind;
  int32_t frames;    // film strip: frames per variant (1 otherwise)
  int32_t columns;   // looks side by side
  int32_t variants;  // complete sets stacked vertically
  int32_t glyphWidth, glyphHeight;
  const char* glyphs;  // glyph font: the glyph string ("" otherwise)
  bool chosen;         // the size was chosen here, not fixed by the code that draws it

  int32_t cellWidth() const { return width / columns; }
  // Frame height (film strip), glyph height (glyph font) or variant height (background).
  int32_t cellHeight() const;
  int32_t glyphCount() const;
  // Top-left corner of frame or glyph `index` in `column` and `variant`.
  int32_t cellX(int32_t column) const { return column * cellWidth(); }
  int32_t cellY(int32_t index, int32_t variant = 0) const;
};

// All images in manifest order.
std::span<const ImageInfo> images();
// The image with exactly this file name, or nullptr.
const ImageInfo* findImage(std::string_view name);

#if XH_ART_HAVE_DATA
// The PNG file of an image; empty when the name is unknown.
std::span<const uint8_t> pngData(std::string_view name);
#endif

}  // namespace xh::art
