// Platform fonts on GDI+, and the painter that draws and measures platform strings with
// them. A family that is not installed falls back to the generic sans-serif family.
//
// UI thread only.
#pragma once

#include <list>

#include "../iplatformfont.h"
#include "gdiplusapi.h"

namespace QPNGUI {

class GdiPlusFont : public IPlatformFont, public IFontPainter {
public:
  // name is UTF-8; style holds the kit's face bits.
  GdiPlusFont(const UTF8String& name, CCoord size, int32_t style);
  ~GdiPlusFont() override;

  // Cell ascent, cell descent and line spacing in pixels; -1 when the family cannot be read.
  double getAscent() const override;
  double getDescent() const override;
  double getLeading() const override;
  // GDI+ gives none.
  double getCapHeight() const override { return -1.; }
  const IFontPainter* getPainter() const override { return this; }

  // Nothing unless context is a GdiplusDrawContext with graphics and string a WinString.
  void drawString(CDrawContext* context, IPlatformString* string, const CPoint& point,
                  bool antialias = true) const override;
  // Without a context the string is measured on a screen-compatible device context; 0 for
  // a context of another kind or a string that is no WinString.
  CCoord getStringWidth(CDrawContext* context, IPlatformString* string, bool antialias = true) const override;

  // Null when neither the family nor the fallback gave a font.
  GpFont* getFont() const { return font; }
  INT getFontStyle() const { return gdiStyle; }
  // The name of the family the font was made in.
  UTF8String getFamilyName() const;

  // Names of the installed families (UTF-8), appended to names. False when none is
  // installed.
  static bool getAllFamilies(std::list<UTF8String>& names);

private:
  enum class Metric { kAscent, kDescent, kLineSpacing };
  double getMetric(Metric metric) const;

  GpFont* font{nullptr};
  INT gdiStyle{FontStyleRegular};
};

}  // namespace QPNGUI
