// Platform bitmaps on GDI+. Every bitmap holds GDI+ running for its lifetime.
//
// UI thread only; reference counts are atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "../iplatformbitmap.h"
#include "gdiplusapi.h"

namespace QPNGUI {

// What the Windows layer asks of a platform bitmap beyond the kit's interface.
class Win32BitmapBase : public IPlatformBitmap {
public:
  // A GDI bitmap of the picture (owned by the caller), or null.
  virtual HBITMAP createHBitmap() = 0;
  // False when the bitmap already holds a picture or the stream does not decode.
  virtual bool loadFromStream(IStream* stream) = 0;
  virtual std::vector<uint8_t> createMemoryPNGRepresentation() = 0;
};

class GdiplusBitmap : public Win32BitmapBase {
public:
  // Empty: no picture, size (0, 0).
  GdiplusBitmap();
  // A transparent 32-bit ARGB picture of the size cut to whole pixels; getSize reports the
  // size as given.
  explicit GdiplusBitmap(const CPoint& size);
  ~GdiplusBitmap() override;

  // The picture decoded from an absolute file path (UTF-8) or a copy of bytes; null when
  // the file cannot be opened or nothing decodes.
  static SharedPointer<IPlatformBitmap> createFromPath(UTF8StringPtr absolutePath);
  static SharedPointer<IPlatformBitmap> createFromMemory(const void* bytes, uint32_t byteCount);
  static SharedPointer<IPlatformBitmap> createFromStream(IStream* stream);
  // Always empty: no PNG encoder is offered.
  static std::vector<uint8_t> createMemoryPNGRepresentation(IPlatformBitmap* bitmap);

  // The module's "PNG" resource of that name or id, else its bitmap resource. False when
  // the bitmap already holds a picture or nothing loads.
  bool load(const CResourceDescription& desc) override;
  CPoint getSize() const override { return size; }
  double getScaleFactor() const override { return 1.; }
  void setScaleFactor(double) override {}
  // Rows of blue, green, red, alpha bytes, premultiplied when asked; null without a picture
  // or when the lock fails. The picture cannot be drawn while it is locked.
  SharedPointer<IPlatformBitmapPixelAccess> lockPixels(bool alphaPremultiplied) override;

  HBITMAP createHBitmap() override;
  bool loadFromStream(IStream* stream) override;
  std::vector<uint8_t> createMemoryPNGRepresentation() override { return {}; }

  GpBitmap* getBitmap() const { return image; }

private:
  class PixelAccess;
  bool adoptDecoded(GpBitmap* decoded);

  GpBitmap* image{nullptr};
  CPoint size;
  bool decoded{false};
};

}  // namespace QPNGUI
