// A realised font and the painter that draws and measures platform strings with it.
#pragma once

#include <cstdint>
#include <list>

#include "../cpoint.h"
#include "../cstring.h"

namespace QPNGUI {

class IFontPainter {
public:
  // Draws at the baseline start with the context's current font and font colour.
  virtual void drawString(CDrawContext* context, IPlatformString* string, const CPoint& point,
                          bool antialias = true) const = 0;
  // Width in points.
  virtual CCoord getStringWidth(CDrawContext* context, IPlatformString* string, bool antialias = true) const = 0;

protected:
  ~IFontPainter() = default;
};

class IPlatformFont : public AtomicReferenceCounted {
public:
  // Style bits: 2 bold, 4 italic, 8 underline, 16 strike-through. Null on failure.
  static SharedPointer<IPlatformFont> create(const UTF8String& name, CCoord size, int32_t style);
  // Names of all installed font families.
  static bool getAllFamilies(std::list<UTF8String>& names);

  virtual double getAscent() const = 0;
  virtual double getDescent() const = 0;
  virtual double getLeading() const = 0;
  // -1 when the platform gives none.
  virtual double getCapHeight() const = 0;
  virtual const IFontPainter* getPainter() const = 0;
};

}  // namespace QPNGUI
