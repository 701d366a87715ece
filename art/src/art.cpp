#include "xh/art/art.h"

#include <cstring>

namespace xh::art {
namespace detail {

extern const ImageInfo kImages[];
extern const std::size_t kImageCount;

#if XH_ART_HAVE_DATA
struct PngBytes {
  const char* name;
  const char* data;
  std::size_t size;
};
extern const PngBytes kPngs[];
extern const std::size_t kPngCount;
#endif

}  // namespace detail

int32_t ImageInfo::cellHeight() const {
  switch (kind) {
    case Kind::GlyphFont: return glyphHeight;
    case Kind::FilmStrip: return height / (frames * variants);
    default: return height / variants;
  }
}

int32_t ImageInfo::glyphCount() const { return static_cast<int32_t>(std::strlen(glyphs)); }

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

#if XH_ART_HAVE_DATA
std::span<const uint8_t> pngData(std::string_view name) {
  for (std::size_t i = 0; i < detail::kPngCount; ++i)
    if (name == detail::kPngs[i].name)
      return {reinterpret_cast<const uint8_t*>(detail::kPngs[i].data), detail::kPngs[i].size};
  return {};
}
#endif

}  // namespace xh::art
