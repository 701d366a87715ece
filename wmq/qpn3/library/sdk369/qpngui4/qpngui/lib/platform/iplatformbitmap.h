// Platform bitmaps (32-bit pixels) and locked access to their pixels.
#pragma once

#include <cstdint>

#include "../cpoint.h"
#include "../cresourcedescription.h"
#include "../qpnguibase.h"

namespace QPNGUI {

class IPlatformBitmapPixelAccess : public AtomicReferenceCounted {
public:
  // Byte order of a pixel in memory.
  enum PixelFormat : int32_t {
    kARGB = 0,
    kRGBA = 1,
    kABGR = 2,
    kBGRA = 3,
  };

  virtual uint8_t* getAddress() const = 0;
  virtual uint32_t getBytesPerRow() const = 0;
  virtual PixelFormat getPixelFormat() const = 0;
  // Releasing the last reference unlocks the pixels.
};

class IPlatformBitmap : public AtomicReferenceCounted {
public:
  // An empty bitmap without a size, else a 32-bit bitmap of size platform pixels. Null on
  // failure.
  static SharedPointer<IPlatformBitmap> create(const CPoint* size = nullptr);

  // False when the resource does not load or the bitmap already holds an image.
  virtual bool load(const CResourceDescription& desc) = 0;
  // Platform pixels.
  virtual CPoint getSize() const = 0;
  virtual double getScaleFactor() const = 0;
  virtual void setScaleFactor(double factor) = 0;
  // Null when the pixels cannot be locked.
  virtual SharedPointer<IPlatformBitmapPixelAccess> lockPixels(bool alphaPremultiplied) = 0;
};

}  // namespace QPNGUI
