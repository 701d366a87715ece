// Resource bitmaps of the headless platform: the generated placeholder art, by file name.
#include <string>

#include "headlessplatform.h"

#if XH_ART_HAVE_DATA
#include "xh/art/art.h"
#include "xh/art/png_image.h"
#endif

namespace QPNGUI {

bool loadArtResource(const CResourceDescription& desc, HeadlessBitmap& bitmap) {
#if XH_ART_HAVE_DATA
  if (desc.type != CResourceDescription::kStringType || !desc.u.name)
    return false;
  // Windows modules name their "PNG" resources by file name; callers may leave out ".png".
  std::string name = desc.u.name;
  auto png = xh::art::pngData(name);
  if (png.empty())
    png = xh::art::pngData(name + ".png");
  xh::art::PngImage image;
  if (png.empty() || !xh::art::decodePng(png, image) || image.width <= 0 || image.height <= 0)
    return false;
  bitmap.setImage(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const xh::art::Pixel p = image.at(x, y);
      bitmap.setPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), CColor(p.r, p.g, p.b, p.a));
    }
  }
  return true;
#else
  (void)desc;
  (void)bitmap;
  return false;
#endif
}

}  // namespace QPNGUI
