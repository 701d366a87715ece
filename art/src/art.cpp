/*
 * Finds pictures by name, works out where their cells lie, and tells from drawn pixels which frame
 * or variant is showing. Recognition compares a few probe points with the colours the frame table
 * holds for each cell, so the caller supplies a reader that takes coordinates relative to the
 * cell's top left corner. frameAround starts from a centre point instead and hands over to
 * frameShown. Lookups are linear scans, and the pointers and spans returned refer to the tables'
 * own data.
 */
#include "xh/art/art.h"

#include <cstring>
#include <vector>

namespace xh::art {
namespace detail {

extern const ImageInfo kImages[];
extern const std::size_t kImageCount;
extern const FrameTableEntry kFrameTables[];
extern const std::size_t kFrameTableCount;

#if XH_ART_HAVE_DATA
extern const PngBytes kPngs[];
extern const std::size_t kPngCount;
#endif

}  // namespace detail

// LevelMeter.png, for example, stacks 3 variants of 51 frames in 765 rows, giving 765 / (51 * 3) =
// 5.
int32_t ImageInfo::cellHeight() const {
  switch (kind) {
    case Kind::GlyphFont: return glyphHeight;
    case Kind::FilmStrip: return height / (frames * variants);
    default: return height / variants;
  }
}

int32_t ImageInfo::glyphCount() const { return static_cast<int32_t>(std::strlen(glyphs)); }

// Variants are stacked, so a variant starts after all cells of those before it: with 51 frames of
// height 5, index 0 of variant 1 is at (1 * 51 + 0) * 5 = 255. Neither argument is range checked.
int32_t ImageInfo::cellY(int32_t index, int32_t variant) const {
  const int32_t perVariant = kind == Kind::GlyphFont ? glyphCount() : kind == Kind::FilmStrip ? frames : 1;
  return (variant * perVariant + index) * cellHeight();
}

std::span<const ImageInfo> images() { return {detail::kImages, detail::kImageCount}; }

const ImageInfo* findImage(std::string_view name) {
  for (const ImageInfo& info : images())
    if (name == info.name) return &info;
  return nullptr;
}

namespace {

const detail::FrameTableEntry* frameTableOf(const ImageInfo& image) {
  if (image.kind != Kind::FilmStrip && !(image.kind == Kind::Background && image.variants > 1)) return nullptr;
  for (std::size_t i = 0; i < detail::kFrameTableCount; ++i)
    if (std::strcmp(detail::kFrameTables[i].name, image.name) == 0) return &detail::kFrameTables[i];
  return nullptr;
}

}  // namespace

std::vector<FrameProbe> frameProbes(const ImageInfo& image, int32_t frame, int32_t column, int32_t variant) {
  const detail::FrameTableEntry* table = image.kind == Kind::FilmStrip ? frameTableOf(image) : nullptr;
  std::vector<FrameProbe> out;
  if (!table || frame < 0 || frame >= image.frames || column < 0 || column >= image.columns || variant < 0 ||
      variant >= image.variants)
    return out;
  const int32_t n = table->probes;
  // Cells are ordered by variant, then column, then frame, each holding n RGB triples. With 101
  // frames and 3 columns, frame 57 of column 2 is cell 2 * 101 + 57 = 259.
  const uint8_t* rgb = table->colours + (size_t((variant * image.columns + column) * image.frames + frame) * size_t(n) * 3);
  for (int32_t p = 0; p < n; ++p)
    out.push_back({table->points[2 * p], table->points[2 * p + 1], {rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]}});
  return out;
}

int32_t variantShown(const ImageInfo& image, const PixelReader& pixel) {
  const detail::FrameTableEntry* table = image.kind == Kind::Background ? frameTableOf(image) : nullptr;
  if (!table) return -1;
  for (int32_t v = 0; v < image.variants; ++v) {
    // A background has one cell per variant, so the variant number alone selects its colours.
    const uint8_t* rgb = table->colours + size_t(v) * size_t(table->probes) * 3;
    bool same = true;
    for (int32_t p = 0; p < table->probes && same; ++p)
      same = pixel(table->points[2 * p], table->points[2 * p + 1]) == Rgb{rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]};
    if (same) return v;
  }
  return -1;
}

int32_t frameShown(const ImageInfo& image, const PixelReader& pixel, int32_t column, int32_t variant) {
  const detail::FrameTableEntry* table = image.kind == Kind::FilmStrip ? frameTableOf(image) : nullptr;
  if (!table) return -1;
  const int32_t n = table->probes;
  std::vector<Rgb> drawn(static_cast<std::size_t>(n));
  // The probes are read once up front, so the reader is not called again for each candidate cell.
  for (int32_t p = 0; p < n; ++p) drawn[size_t(p)] = pixel(table->points[2 * p], table->points[2 * p + 1]);
  for (int32_t v = 0; v < image.variants; ++v)
    for (int32_t c = 0; c < image.columns; ++c) {
      // A negative column or variant matches any, but the result still names only the frame.
      if ((variant >= 0 && v != variant) || (column >= 0 && c != column)) continue;
      for (int32_t k = 0; k < image.frames; ++k) {
        const uint8_t* rgb = table->colours + (size_t((v * image.columns + c) * image.frames + k) * size_t(n) * 3);
        bool same = true;
        for (int32_t p = 0; p < n && same; ++p)
          same = drawn[size_t(p)] == Rgb{rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]};
        if (same) return k;
      }
    }
  return -1;
}

int32_t frameAround(const ImageInfo& image, int32_t cx, int32_t cy, const PixelReader& at, int32_t column,
                    int32_t variant) {
  // The halves round down, so the centre must be computed the same way: for a 13 wide cell, cx =
  // 32 gives left = 32 - 6 = 26.
  const int32_t left = cx - image.cellWidth() / 2, top = cy - image.cellHeight() / 2;
  return frameShown(image, [&](int32_t x, int32_t y) { return at(left + x, top + y); }, column, variant);
}

#if XH_ART_HAVE_DATA
std::span<const uint8_t> pngData(std::string_view name) {
  for (std::size_t i = 0; i < detail::kPngCount; ++i)
    if (name == detail::kPngs[i].name)
      return {reinterpret_cast<const uint8_t*>(detail::kPngs[i].data), detail::kPngs[i].size};
  return {};
}
#endif

}  // namespace xh::art
