/*
 * Keeps one picture as a list of platform bitmaps at different scale factors and measures it in
 * points, which are pixels divided by scale. The first entry is the reference: it gives the size,
 * and pixel access locks it. Further entries are accepted only if they come to the same size in
 * points, and findPlatformBitmapForScale chooses among them. An empty list is a valid state with
 * size 0 and no platform bitmap.
 */
#include "cbitmap.h"

#include <cmath>

#include "cdrawcontext.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kBitmapFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cbitmap";

bool isUsableScale(double scale) { return std::isfinite(scale) && scale > 0; }

}  // namespace

CBitmap::CBitmap() = default;

CBitmap::CBitmap(const CResourceDescription& desc) : resourceDesc(desc) {
  auto platformBitmap = IPlatformBitmap::create(nullptr);
  // A failed load leaves the list empty; the description is kept all the same.
  if (platformBitmap && platformBitmap->load(desc))
    bitmaps.push_back(std::move(platformBitmap));
}

CBitmap::CBitmap(CCoord width, CCoord height) {
  CPoint size(width, height);
  if (auto platformBitmap = IPlatformBitmap::create(&size))
    bitmaps.push_back(std::move(platformBitmap));
}

CBitmap::CBitmap(const CPoint& size, double scaleFactor) {
  if (!isUsableScale(scaleFactor))
    return;
  // Rounds to whole pixels, so the size in points can differ from the one asked for: 33 at scale
  // 1.5 is 49.5, becomes 50 pixels, and getWidth then gives 33.33.
  CPoint pixels(std::floor(scaleFactor * size.x + 0.5), std::floor(scaleFactor * size.y + 0.5));
  if (auto platformBitmap = IPlatformBitmap::create(&pixels)) {
    platformBitmap->setScaleFactor(scaleFactor);
    bitmaps.push_back(std::move(platformBitmap));
  }
}

CBitmap::CBitmap(IPlatformBitmap* platformBitmap) {
  if (platformBitmap)
    bitmaps.emplace_back(platformBitmap);
}

CBitmap::~CBitmap() = default;

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha) {
  if (!context)
    return;
  CRect clip;
  context->getClipRect(clip);
  // Nothing is passed to the context when the clip and the rectangle have no area in common.
  clip.bound(rect);
  if (clip.isEmpty())
    return;
  context->drawBitmap(this, rect, offset, alpha);
}

CCoord CBitmap::getWidth() const {
  if (bitmaps.empty())
    return 0;
  // 200 pixels at scale 2 are 100 points.
  return bitmaps.front()->getSize().x / bitmaps.front()->getScaleFactor();
}

CCoord CBitmap::getHeight() const {
  if (bitmaps.empty())
    return 0;
  return bitmaps.front()->getSize().y / bitmaps.front()->getScaleFactor();
}

CPoint CBitmap::getSize() const { return CPoint(getWidth(), getHeight()); }

IPlatformBitmap* CBitmap::getPlatformBitmap() const { return bitmaps.empty() ? nullptr : bitmaps.front().get(); }

void CBitmap::setPlatformBitmap(IPlatformBitmap* bitmap) {
  if (bitmaps.empty()) {
    if (bitmap)
      bitmaps.emplace_back(bitmap);
    return;
  }
  if (!bitmap) {
    // The next representation, if there is one, moves up and becomes the reference for size and
    // pixel access.
    bitmaps.erase(bitmaps.begin());
    return;
  }
  bitmaps.front().assign(bitmap);
}

bool CBitmap::addBitmap(IPlatformBitmap* platformBitmap) {
  if (!platformBitmap)
    return false;
  const double scale = platformBitmap->getScaleFactor();
  // A scale of 0 or NaN would divide into a size no other representation can match.
  if (!isUsableScale(scale)) {
    reportAssertion(kBitmapFile, "145", "wrong bitmap size");
    return false;
  }
  const CPoint pixels = platformBitmap->getSize();
  // The comparison is exact: beside 100 pixels at scale 1, 200 at scale 2 fit, but 201 give 100.5
  // and are refused. An empty bitmap measures 0 by 0, so the first real representation has to come
  // from a constructor or setPlatformBitmap.
  if (pixels.x / scale != getWidth() || pixels.y / scale != getHeight()) {
    reportAssertion(kBitmapFile, "145", "wrong bitmap size");
    return false;
  }
  // A second entry of the same scale could never be found, since the lookup returns the first
  // exact match.
  for (const auto& held : bitmaps) {
    if (held->getScaleFactor() == scale || held.get() == platformBitmap) {
      reportAssertion(kBitmapFile, "152");
      return false;
    }
  }
  bitmaps.emplace_back(platformBitmap);
  return true;
}

SharedPointer<IPlatformBitmap> CBitmap::findPlatformBitmapForScale(double scaleFactor) const {
  if (bitmaps.empty())
    return nullptr;
  // Starts from the reference and moves only to larger scales that are at least as near. For held
  // scales 1, 2 and 3 and a wanted 1.5, scale 2 ties with 1 at distance 0.5 and wins, then 3 is
  // too far. A wanted 1.2 stays at 1.
  IPlatformBitmap* best = bitmaps.front().get();
  double distance = std::abs(scaleFactor - best->getScaleFactor());
  for (const auto& candidate : bitmaps) {
    const double scale = candidate->getScaleFactor();
    if (scale == scaleFactor)
      return candidate;
    const double d = std::abs(scaleFactor - scale);
    // A smaller scale than the current best is never taken: upscaled pictures blur.
    if (d <= distance && scale > best->getScaleFactor()) {
      best = candidate.get();
      distance = d;
    }
  }
  return best;
}

// ---- nine-part bitmap ----

CNinePartTiledBitmap::CNinePartTiledBitmap(IPlatformBitmap* platformBitmap, const CNinePartTiledDescription& o)
    : CBitmap(platformBitmap), offsets(o) {}

CNinePartTiledBitmap::CNinePartTiledBitmap(const CResourceDescription& desc, const CNinePartTiledDescription& o)
    : CBitmap(desc), offsets(o) {}

// The offset argument is ignored; the stored offsets decide how the picture is divided.
void CNinePartTiledBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint&, float alpha) {
  if (context)
    context->drawBitmapNinePartTiled(this, rect, offsets, alpha);
}

// ---- pixel access ----

SharedPointer<CBitmapPixelAccess> CBitmapPixelAccess::create(CBitmap* bitmap, bool alphaPremultiplied) {
  IPlatformBitmap* platformBitmap = bitmap ? bitmap->getPlatformBitmap() : nullptr;
  if (!platformBitmap)
    return nullptr;
  // An empty bitmap has no pixel to point at (its maxima would wrap).
  const CPoint size = platformBitmap->getSize();
  // Written as a negated test so that a NaN size is refused too.
  if (!(size.x >= 1 && size.y >= 1))
    return nullptr;
  auto platformAccess = platformBitmap->lockPixels(alphaPremultiplied);
  if (!platformAccess)
    return nullptr;

  SharedPointer<CBitmapPixelAccess> access;
  // The template numbers are the byte places of red, green, blue and alpha within a pixel: in
  // kARGB red is byte 1 and alpha byte 0.
  switch (platformAccess->getPixelFormat()) {
    case IPlatformBitmapPixelAccess::kARGB:
      access = owned<CBitmapPixelAccess>(new CBitmapPixelAccessOrder<1, 2, 3, 0>);
      break;
    case IPlatformBitmapPixelAccess::kRGBA:
      access = owned<CBitmapPixelAccess>(new CBitmapPixelAccessOrder<0, 1, 2, 3>);
      break;
    case IPlatformBitmapPixelAccess::kABGR:
      access = owned<CBitmapPixelAccess>(new CBitmapPixelAccessOrder<3, 2, 1, 0>);
      break;
    case IPlatformBitmapPixelAccess::kBGRA:
      access = owned<CBitmapPixelAccess>(new CBitmapPixelAccessOrder<2, 1, 0, 3>);
      break;
    default:
      return nullptr;
  }
  access->bitmap = bitmap;
  access->pixelFormat = platformAccess->getPixelFormat();
  access->address = platformAccess->getAddress();
  access->currentPixel = access->address;
  access->bytesPerRow = platformAccess->getBytesPerRow();
  // The maxima are the last valid indices: a width of 100 gives 99.
  access->maxX = static_cast<uint32_t>(size.x) - 1;
  access->maxY = static_cast<uint32_t>(size.y) - 1;
  // Moved last, because the lines above still read from it. Keeping it here holds the platform's
  // pixel access for as long as this object lives.
  access->pixelAccess = std::move(platformAccess);
  return access;
}

bool CBitmapPixelAccess::setPosition(uint32_t newX, uint32_t newY) {
  // A position outside the bitmap changes nothing, so the current pixel stays valid.
  if (newX > maxX || newY > maxY)
    return false;
  // Pixels take 4 bytes, while rows advance by bytesPerRow, which may include padding. With 48
  // bytes per row, x 3 and y 2 give offset 108.
  currentPixel = address + std::size_t(newY) * bytesPerRow + std::size_t(newX) * 4;
  x = newX;
  y = newY;
  return true;
}

// Walks a row from left to right, then the next one. At the last pixel it returns false and stays
// there, so a loop must handle the current pixel before advancing; a 2 by 2 bitmap returns true
// three times.
bool CBitmapPixelAccess::operator++() {
  if (x < maxX) {
    ++x;
    currentPixel += 4;
    return true;
  }
  if (y < maxY) {
    x = 0;
    ++y;
    // Computed from the row start, since adding 4 would land in the padding of a wider row.
    currentPixel = address + std::size_t(y) * bytesPerRow;
    return true;
  }
  return false;
}

}  // namespace QPNGUI
