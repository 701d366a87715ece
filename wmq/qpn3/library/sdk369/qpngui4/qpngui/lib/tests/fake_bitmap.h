// A platform bitmap with a chosen pixel format and row stride, for the pixel orders and for
// buffers whose rows are longer than their pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "qpngui/lib/platform/iplatformbitmap.h"

namespace QPNGUI::test {

// Keeps its pixels in a plain vector, so a test can choose the format and a stride longer than the
// pixels need. The constructor fills all stride * h bytes with one value. Locking copies and
// converts nothing: getAddress() and row() lead to the same bytes, so a test can write through one
// and read through the other.
class FakeBitmap : public IPlatformBitmap {
public:
  FakeBitmap(uint32_t w, uint32_t h, uint32_t stride, int32_t format, uint8_t fill = 0)
      : width(w), height(h), bytesPerRow(stride), pixelFormat(format), bytes(std::size_t(stride) * h, fill) {}

  bool load(const CResourceDescription&) override { return false; }
  CPoint getSize() const override { return CPoint(width, height); }
  double getScaleFactor() const override { return scale; }
  void setScaleFactor(double factor) override { scale = factor; }
  SharedPointer<IPlatformBitmapPixelAccess> lockPixels(bool premultiplied) override {
    // Noted for the test to look at; the bytes stay as they are for either value.
    lastLockPremultiplied = premultiplied;
    return owned<IPlatformBitmapPixelAccess>(new Access(this));
  }

  // With a stride of 16, row 2 starts at byte 32 whatever the width. y is not checked against
  // height.
  uint8_t* row(uint32_t y) { return bytes.data() + std::size_t(y) * bytesPerRow; }

  uint32_t width, height, bytesPerRow;
  int32_t pixelFormat;
  std::vector<uint8_t> bytes;
  double scale{1.};
  bool lastLockPremultiplied{false};

private:
  struct Access : IPlatformBitmapPixelAccess {
    explicit Access(FakeBitmap* b) : bitmap(b) {}
    uint8_t* getAddress() const override { return bitmap->bytes.data(); }
    uint32_t getBytesPerRow() const override { return bitmap->bytesPerRow; }
    PixelFormat getPixelFormat() const override { return static_cast<PixelFormat>(bitmap->pixelFormat); }
    // The counted reference keeps the bitmap, and with it the bytes behind getAddress(), alive as
    // long as the lock.
    SharedPointer<FakeBitmap> bitmap;
  };
};

}  // namespace QPNGUI::test
