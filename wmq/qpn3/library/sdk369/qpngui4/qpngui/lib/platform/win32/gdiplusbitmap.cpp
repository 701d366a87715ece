/*
 * Loads pictures from resources, files, memory or streams into GDI+ images and gives access to
 * their pixels. The loading routes that go through a stream meet in loadFromStream, and
 * adoptDecoded then takes over the image and records its size. A bitmap takes a picture once;
 * later loads are refused, so the image pointer is not overwritten while it owns something. The
 * static creators return null instead of a bitmap without a picture.
 */
#include "gdiplusbitmap.h"

#include <shlwapi.h>

#include "gdiplusglobals.h"
#include "resourcestream.h"
#include "win32support.h"

namespace QPNGUI {

// One lock on a bitmap's pixels, lasting as long as this object. Changes reach the picture when
// the last reference goes, so callers must let go of it before drawing the bitmap.
class GdiplusBitmap::PixelAccess : public IPlatformBitmapPixelAccess {
public:
  explicit PixelAccess(GdiplusBitmap* owner) : bitmap(owner) {}
  ~PixelAccess() override {
    // GDI+ writes the changed pixels back here.
    if (locked)
      GdipBitmapUnlockBits(bitmap->image, &data);
  }

  bool lock(bool premultiplied) {
    const CPoint s = bitmap->getSize();
    GpRect rect{0, 0, static_cast<INT>(s.x), static_cast<INT>(s.y)};
    const Gdiplus::PixelFormat format = premultiplied ? PixelFormat32bppPARGB : PixelFormat32bppARGB;
    // Remembered because the destructor may unlock only what was really locked.
    locked = GdipBitmapLockBits(bitmap->image, &rect, ImageLockModeRead | ImageLockModeWrite, format, &data) == Ok;
    return locked;
  }

  uint8_t* getAddress() const override { return static_cast<uint8_t*>(data.Scan0); }
  uint32_t getBytesPerRow() const override { return static_cast<uint32_t>(data.Stride); }
  PixelFormat getPixelFormat() const override { return kBGRA; }

private:
  // Holds the bitmap, so its image still exists when the destructor unlocks it.
  SharedPointer<GdiplusBitmap> bitmap;
  BitmapData data{};
  bool locked{false};
};

GdiplusBitmap::GdiplusBitmap() { GDIPlusGlobals::enter(); }

GdiplusBitmap::GdiplusBitmap(const CPoint& s) : size(s) {
  GDIPlusGlobals::enter();
  // Width and height are cut, so 10.5 by 4 makes 10 by 4 pixels. On failure image stays null
  // although size is set, which is why the methods test image and not size.
  GdipCreateBitmapFromScan0(static_cast<INT>(s.x), static_cast<INT>(s.y), 0, PixelFormat32bppARGB, nullptr, &image);
}

GdiplusBitmap::~GdiplusBitmap() {
  // The image goes first: disposing of it needs GDI+ still running, and the exit below gives up
  // this bitmap's hold on it.
  if (image)
    GdipDisposeImage(image);
  GDIPlusGlobals::exit();
}

// Takes ownership of picture, which the destructor disposes of. Callers make sure that image is
// still null, or the former one would leak.
bool GdiplusBitmap::adoptDecoded(GpBitmap* picture) {
  if (!picture)
    return false;
  image = picture;
  decoded = true;
  UINT width = 0;
  UINT height = 0;
  GdipGetImageWidth(image, &width);
  GdipGetImageHeight(image, &height);
  size = CPoint(width, height);
  return true;
}

bool GdiplusBitmap::load(const CResourceDescription& desc) {
  if (image)
    return false;
  if (desc.type == CResourceDescription::kStringType && !desc.u.name)
    return false;
  auto* stream = new ResourceStream;
  if (stream->open(desc, "PNG"))
    loadFromStream(stream);
  // The stream is a counted COM object, so it is released, not deleted, whether or not it opened.
  stream->Release();
  // Reached both when there is no PNG resource and when there is one that does not decode.
  if (!image) {
    GpBitmap* picture = nullptr;
    if (desc.type == CResourceDescription::kIntegerType) {
      GdipCreateBitmapFromResource(GetInstance(), MAKEINTRESOURCEW(desc.u.id), &picture);
    } else {
      UTF8StringHelper name(desc.u.name);
      GdipCreateBitmapFromResource(GetInstance(), name.getWideString(), &picture);
    }
    adoptDecoded(picture);
  }
  return image != nullptr;
}

bool GdiplusBitmap::loadFromStream(IStream* stream) {
  if (image || !stream)
    return false;
  GpBitmap* picture = nullptr;
  GdipCreateBitmapFromStreamICM(stream, &picture);
  return adoptDecoded(picture);
}

SharedPointer<IPlatformBitmapPixelAccess> GdiplusBitmap::lockPixels(bool alphaPremultiplied) {
  if (!image)
    return nullptr;
  // If the lock fails, the early return drops the access object, and its destructor then unlocks
  // nothing.
  auto access = owned(new PixelAccess(this));
  if (!access->lock(alphaPremultiplied))
    return nullptr;
  return access;
}

HBITMAP GdiplusBitmap::createHBitmap() {
  if (!image)
    return nullptr;
  HBITMAP handle = nullptr;
  if (GdipCreateHBITMAPFromBitmap(image, &handle, 0) != Ok)
    return nullptr;
  return handle;
}

SharedPointer<IPlatformBitmap> GdiplusBitmap::createFromStream(IStream* stream) {
  auto bitmap = owned(new GdiplusBitmap);
  if (!bitmap->loadFromStream(stream))
    return nullptr;
  return bitmap;
}

SharedPointer<IPlatformBitmap> GdiplusBitmap::createFromPath(UTF8StringPtr absolutePath) {
  if (!absolutePath)
    return nullptr;
  UTF8StringHelper path(absolutePath);
  IStream* stream = nullptr;
  // Others may read the file while it is open here, but not write to it.
  if (FAILED(SHCreateStreamOnFileEx(path.getWideString(), STGM_READ | STGM_SHARE_DENY_WRITE, 0, FALSE, nullptr,
                                    &stream)) ||
      !stream)
    return nullptr;
  auto bitmap = createFromStream(stream);
  // Drops the reference from opening, on success and failure alike.
  stream->Release();
  return bitmap;
}

SharedPointer<IPlatformBitmap> GdiplusBitmap::createFromMemory(const void* bytes, uint32_t byteCount) {
  if (!bytes || byteCount == 0)
    return nullptr;
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), byteCount);
  if (!stream)
    return nullptr;
  auto bitmap = createFromStream(stream);
  stream->Release();
  return bitmap;
}

std::vector<uint8_t> GdiplusBitmap::createMemoryPNGRepresentation(IPlatformBitmap* bitmap) {
  // A null bitmap or one of another class fails the cast and gives an empty result.
  if (auto* win32 = dynamic_cast<Win32BitmapBase*>(bitmap))
    return win32->createMemoryPNGRepresentation();
  return {};
}

}  // namespace QPNGUI
