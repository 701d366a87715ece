// The kit's image: one or more platform bitmaps showing the same picture at different scale
// factors. Sizes seen by views are in points (platform pixels / scale factor).
#pragma once

#include <cstdint>
#include <vector>

#include "ccolor.h"
#include "cdrawdefs.h"
#include "cpoint.h"
#include "crect.h"
#include "cresourcedescription.h"
#include "platform/iplatformbitmap.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CBitmap : public AtomicReferenceCounted {
public:
  CBitmap();
  // Loads the resource; without success the bitmap has no representation.
  explicit CBitmap(const CResourceDescription& desc);
  // One platform bitmap of that many pixels, scale factor 1.
  CBitmap(CCoord width, CCoord height);
  // floor(scale * size + 0.5) pixels at that scale factor; no representation unless the
  // scale factor is finite and above 0.
  CBitmap(const CPoint& size, double scaleFactor);
  // Shares platformBitmap as the first representation.
  explicit CBitmap(IPlatformBitmap* platformBitmap);
  ~CBitmap() override;

  // Draws the whole rect when any of it lies inside the context's clip.
  virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                    float alpha = 1.f);

  // Points; 0 without a representation.
  CCoord getWidth() const;
  CCoord getHeight() const;
  CPoint getSize() const;

  IPlatformBitmap* getPlatformBitmap() const;
  // Appends when the bitmap has none; otherwise replaces the first representation.
  void setPlatformBitmap(IPlatformBitmap* bitmap);
  // Another representation of the same size in points and a scale factor not yet held.
  bool addBitmap(IPlatformBitmap* platformBitmap);
  // The representation that best fits scaleFactor (a new reference); null without one.
  SharedPointer<IPlatformBitmap> findPlatformBitmapForScale(double scaleFactor) const;
  const CResourceDescription& getResourceDescription() const { return resourceDesc; }
  std::size_t getNumRepresentations() const { return bitmaps.size(); }

private:
  CResourceDescription resourceDesc;
  std::vector<SharedPointer<IPlatformBitmap>> bitmaps;
};

// Draws itself stretched: the borders keep their size, the middle bands are tiled.
class CNinePartTiledBitmap : public CBitmap {
public:
  CNinePartTiledBitmap(IPlatformBitmap* platformBitmap, const CNinePartTiledDescription& offsets);
  CNinePartTiledBitmap(const CResourceDescription& desc, const CNinePartTiledDescription& offsets);

  // The offset is not used and no clip test is made: the context tiles.
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
            float alpha = 1.f) override;

  const CNinePartTiledDescription& getPartOffsets() const { return offsets; }
  void setPartOffsets(const CNinePartTiledDescription& newOffsets) { offsets = newOffsets; }

private:
  CNinePartTiledDescription offsets;
};

// Direct access to the 32-bit pixels of a bitmap's first representation, locked from
// create() until the last reference goes. The caller keeps the bitmap alive.
class CBitmapPixelAccess : public AtomicReferenceCounted {
public:
  // Null for a missing or empty bitmap, a failed lock or an unknown pixel format.
  static SharedPointer<CBitmapPixelAccess> create(CBitmap* bitmap, bool alphaPremultiplied = true);

  virtual void getColor(CColor& color) const = 0;
  virtual void setColor(const CColor& color) = 0;

  // False, and nothing moves, outside the bitmap.
  bool setPosition(uint32_t x, uint32_t y);
  // Next pixel in row order; false at the last pixel.
  bool operator++();
  bool next() { return ++*this; }

  uint32_t getX() const { return x; }
  uint32_t getY() const { return y; }
  // Platform pixels.
  uint32_t getBitmapWidth() const { return maxX + 1; }
  uint32_t getBitmapHeight() const { return maxY + 1; }
  uint8_t* getAddress() const { return address; }
  uint32_t getBytesPerRow() const { return bytesPerRow; }
  IPlatformBitmapPixelAccess::PixelFormat getPixelFormat() const { return pixelFormat; }
  IPlatformBitmapPixelAccess* getPlatformBitmapPixelAccess() const { return pixelAccess; }
  CBitmap* getBitmap() const { return bitmap; }

protected:
  CBitmapPixelAccess() = default;
  uint8_t* currentPixel{nullptr};

private:
  CBitmap* bitmap{nullptr};
  SharedPointer<IPlatformBitmapPixelAccess> pixelAccess;
  uint8_t* address{nullptr};
  uint32_t bytesPerRow{0};
  uint32_t maxX{0};
  uint32_t maxY{0};
  uint32_t x{0};
  uint32_t y{0};
  IPlatformBitmapPixelAccess::PixelFormat pixelFormat{IPlatformBitmapPixelAccess::kBGRA};
};

// r, g, b, a: byte positions of red, green, blue and alpha within a pixel.
template <int r, int g, int b, int a>
class CBitmapPixelAccessOrder : public CBitmapPixelAccess {
public:
  void getColor(CColor& color) const override {
    color.red = currentPixel[r];
    color.green = currentPixel[g];
    color.blue = currentPixel[b];
    color.alpha = currentPixel[a];
  }
  void setColor(const CColor& color) override {
    currentPixel[r] = color.red;
    currentPixel[g] = color.green;
    currentPixel[b] = color.blue;
    currentPixel[a] = color.alpha;
  }
};

}  // namespace QPNGUI
