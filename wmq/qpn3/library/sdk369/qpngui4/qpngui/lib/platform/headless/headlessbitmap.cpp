/*
 * Stores an image as four bytes per pixel with straight alpha and hands out raw access to it.
 * Straight access edits the bitmap's own bytes, while premultiplied access edits a converted copy.
 * The locked flag admits one access object at a time and is cleared by that object's destructor,
 * so premultiplied edits reach getPixel only after the access is released.
 */
#include <cstring>

#include "headlessplatform.h"

namespace QPNGUI {

namespace {

// Byte positions of a blue, green, red, alpha pixel.
constexpr int kB = 0, kG = 1, kR = 2, kA = 3;

// Adding 127 before dividing rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

uint8_t unpremultiply(uint8_t c, uint8_t a) {
  if (a == 0)
    return 0;
  // Rounding costs precision on the way back: 100 at alpha 128 gives 25564 / 128 = 199, not the
  // 200 it came from. A colour byte above its alpha would exceed 255, hence the cap.
  unsigned v = (c * 255u + a / 2u) / a;
  return static_cast<uint8_t>(v > 255u ? 255u : v);
}

}  // namespace

// Straight access points into the bitmap; premultiplied access works on a converted copy
// that is written back when the last reference goes.
class HeadlessPixelAccess : public IPlatformBitmapPixelAccess {
public:
  HeadlessPixelAccess(HeadlessBitmap* b, bool premultiplied) : bitmap(b), premultiplied(premultiplied) {
    bitmap->locked = true;
    if (premultiplied) {
      copy = bitmap->pixels;
      for (std::size_t i = 0; i + 3 < copy.size(); i += 4)
        for (int c : {kB, kG, kR})
          copy[i + c] = premultiply(copy[i + c], copy[i + kA]);
    }
  }
  ~HeadlessPixelAccess() override {
    if (premultiplied) {
      for (std::size_t i = 0; i + 3 < copy.size(); i += 4)
        for (int c : {kB, kG, kR})
          copy[i + c] = unpremultiply(copy[i + c], copy[i + kA]);
      bitmap->pixels = copy;
    }
    bitmap->locked = false;
  }

  uint8_t* getAddress() const override {
    return premultiplied ? const_cast<uint8_t*>(copy.data()) : bitmap->pixels.data();
  }
  uint32_t getBytesPerRow() const override { return bitmap->width * 4; }
  PixelFormat getPixelFormat() const override { return kBGRA; }

private:
  SharedPointer<HeadlessBitmap> bitmap;
  bool premultiplied;
  std::vector<uint8_t> copy;
};

HeadlessBitmap::HeadlessBitmap(uint32_t w, uint32_t h, Loader l)
    : width(w), height(h), pixels(std::size_t(w) * h * 4, 0), loader(std::move(l)) {}

bool HeadlessBitmap::load(const CResourceDescription& desc) {
  // A bitmap that already has a width is not loaded again.
  if (width > 0 || !loader)
    return false;
  return loader(desc, *this) && width > 0;
}

void HeadlessBitmap::setImage(uint32_t w, uint32_t h) {
  width = w;
  height = h;
  pixels.assign(std::size_t(w) * h * 4, 0);
}

SharedPointer<IPlatformBitmapPixelAccess> HeadlessBitmap::lockPixels(bool alphaPremultiplied) {
  if (width == 0 || height == 0 || locked)
    return nullptr;
  return owned<IPlatformBitmapPixelAccess>(new HeadlessPixelAccess(this, alphaPremultiplied));
}

CColor HeadlessBitmap::getPixel(uint32_t x, uint32_t y) const {
  if (x >= width || y >= height)
    return CColor(0, 0, 0, 0);
  // Widening y first keeps the product from wrapping at 32 bits on large images.
  const uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
  return CColor(p[kR], p[kG], p[kB], p[kA]);
}

void HeadlessBitmap::setPixel(uint32_t x, uint32_t y, const CColor& color) {
  if (x >= width || y >= height)
    return;
  uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
  p[kR] = color.red;
  p[kG] = color.green;
  p[kB] = color.blue;
  p[kA] = color.alpha;
}

}  // namespace QPNGUI
