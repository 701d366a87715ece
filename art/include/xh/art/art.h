// The art of the editors, the mixer and its modules: every image the code loads
// by name, generated at build time from art/manifest.
//
// Every build has the image table (names, sizes, layouts). The Linux builds also carry the
// PNG bytes (pngData); Windows builds get them as "PNG" resources of the module (CMake:
// xh_art_add_resources), Qt builds as Qt resources under each image's qtPath
// (xh_art_add_qt_resources). No picture carries a mark for tests: which frame of a strip is
// shown, or which variant of a background, is told by the frame table the generator writes
// beside the pictures (frameShown, variantShown).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace xh::art {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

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

namespace detail {
// A strip's frame table (or a background's variant table): `probes` cell points (x, y pairs)
// and, per cell in the order variant, column, frame, the colour (r, g, b) at each of them.
struct FrameTableEntry {
  const char* name;
  int32_t probes;
  const int32_t* points;
  const uint8_t* colours;
};
// An image's PNG file as built into the program.
struct PngBytes {
  const char* name;
  const char* data;
  std::size_t size;
};
}  // namespace detail

// A drawn picture read by point.
using PixelReader = std::function<Rgb(int32_t x, int32_t y)>;

// Which frame of a film strip a drawn cell shows: `pixel` reads the cell, (0, 0) its top-left
// corner. Any two frames differ at one of the table's probe points, which are opaque in every
// frame, so the cell may be drawn over anything. A column or variant of -1 means any. Returns
// the frame index, or -1 when no frame matches (or the image is no film strip).
int32_t frameShown(const ImageInfo& image, const PixelReader& pixel, int32_t column = -1, int32_t variant = -1);
// Which variant of a background with variants a drawn band shows (the reverb's type bar and
// parameter box: Hall, Room, Plate): `pixel` reads the band, (0, 0) its top-left corner.
// Returns the variant, or -1 when none matches (or the image has no variants to tell).
int32_t variantShown(const ImageInfo& image, const PixelReader& pixel);
// The same for a cell whose centre point (cellWidth / 2, cellHeight / 2) is drawn at (cx, cy)
// of a picture that `at` reads.
int32_t frameAround(const ImageInfo& image, int32_t cx, int32_t cy, const PixelReader& at, int32_t column = -1,
                    int32_t variant = -1);

// The probe points of a strip's frame table and the colours a cell shows there (for stand-ins
// of the art in tests of builds without its bytes); empty for a picture that is no strip.
struct FrameProbe {
  int32_t x, y;  // in the cell
  Rgb colour;
};
std::vector<FrameProbe> frameProbes(const ImageInfo& image, int32_t frame, int32_t column = 0, int32_t variant = 0);

// All images in manifest order.
std::span<const ImageInfo> images();
// The image with exactly this file name, or nullptr.
const ImageInfo* findImage(std::string_view name);

#if XH_ART_HAVE_DATA
// The PNG file of an image; empty when the name is unknown.
std::span<const uint8_t> pngData(std::string_view name);
#endif

}  // namespace xh::art
