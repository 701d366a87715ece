/*
 * Makes a GDI+ font from a kit font description and uses it to measure and draw strings and to
 * list the installed families. The constructor settles on one font handle, or on none when even
 * the fallback fails, and the other members test that handle before they use it. Metrics and the
 * family name are read back from the font through a temporary family object, which is released
 * before returning. Drawing needs the GDI+ drawing context, whose font brush supplies the colour,
 * while measuring can also run on a temporary memory device context.
 */
#include "gdiplusfont.h"

#include <memory>
#include <vector>

#include "../../cfont.h"
#include "gdiplusdrawcontext.h"
#include "gdiplusglobals.h"
#include "win32support.h"
#include "winstring.h"

namespace QPNGUI {

namespace {

GpFontFamily* sansSerifFamily() {
  GpFontFamily* family = nullptr;
  GdipGetGenericFontFamilySansSerif(&family);
  return family;
}

}  // namespace

// The face bits are tested independently, so bold and italic together give both GDI+ style flags.
// The combined style is kept in gdiStyle because the metrics and text paths must ask the family
// for the same face.
GdiPlusFont::GdiPlusFont(const UTF8String& name, CCoord size, int32_t style) {
  if (style & kBoldFace)
    gdiStyle |= FontStyleBold;
  if (style & kItalicFace)
    gdiStyle |= FontStyleItalic;
  if (style & kUnderlineFace)
    gdiStyle |= FontStyleUnderline;
  if (style & kStrikethroughFace)
    gdiStyle |= FontStyleStrikeout;

  // Names are UTF-8 whatever code page the C runtime runs in.
  UTF8StringHelper wideName(name.data());
  GpFontFamily* family = nullptr;
  if (GdipCreateFontFamilyFromName(wideName.getWideString(), nullptr, &family) != Ok || !family) {
    family = sansSerifFamily();
  }
  // The size is passed with UnitPixel, so the em size read back later is in pixels and needs no
  // resolution conversion.
  const REAL emSize = static_cast<REAL>(size);
  // This can fail although the family was found, for instance when the family lacks the requested
  // style. The second attempt therefore fetches the sans-serif family afresh, keeping the size and
  // style, and each family object is released separately.
  if (!family || GdipCreateFont(family, emSize, gdiStyle, UnitPixel, &font) != Ok) {
    font = nullptr;
    GpFontFamily* fallback = sansSerifFamily();
    if (fallback) {
      if (GdipCreateFont(fallback, emSize, gdiStyle, UnitPixel, &font) != Ok)
        font = nullptr;
      GdipDeleteFontFamily(fallback);
    }
  }
  if (family)
    GdipDeleteFontFamily(family);
}

GdiPlusFont::~GdiPlusFont() {
  if (font)
    GdipDeleteFont(font);
}

double GdiPlusFont::getMetric(Metric metric) const {
  if (!font)
    return -1.;
  GpFontFamily* family = nullptr;
  if (GdipGetFamily(font, &family) != Ok || !family)
    return -1.;
  UINT16 design = 0;
  UINT16 emHeight = 0;
  REAL size = 0;
  GpStatus status = Ok;
  switch (metric) {
    case Metric::kAscent: status = GdipGetCellAscent(family, gdiStyle, &design); break;
    case Metric::kDescent: status = GdipGetCellDescent(family, gdiStyle, &design); break;
    case Metric::kLineSpacing: status = GdipGetLineSpacing(family, gdiStyle, &design); break;
  }
  // The checks run left to right and stop at the first failure, so the division below is reached
  // only with a nonzero em height. The family is released before the result is tested, which
  // covers both ways out.
  const bool ok = status == Ok && GdipGetEmHeight(family, gdiStyle, &emHeight) == Ok && emHeight != 0 &&
                  GdipGetFontSize(font, &size) == Ok;
  GdipDeleteFontFamily(family);
  if (!ok)
    return -1.;
  return double(design) * size / emHeight;
}

double GdiPlusFont::getAscent() const { return getMetric(Metric::kAscent); }
double GdiPlusFont::getDescent() const { return getMetric(Metric::kDescent); }
double GdiPlusFont::getLeading() const { return getMetric(Metric::kLineSpacing); }

UTF8String GdiPlusFont::getFamilyName() const {
  if (!font)
    return {};
  GpFontFamily* family = nullptr;
  if (GdipGetFamily(font, &family) != Ok || !family)
    return {};
  // The buffer starts zeroed, so a failed name lookup yields an empty string.
  WCHAR name[LF_FACESIZE] = {};
  GdipGetFamilyName(family, name, LANG_NEUTRAL);
  GdipDeleteFontFamily(family);
  UTF8StringHelper utf8(name);
  return UTF8String(utf8.getUTF8String());
}

void GdiPlusFont::drawString(CDrawContext* context, IPlatformString* string, const CPoint& point,
                             bool antialias) const {
  auto* gdiContext = dynamic_cast<GdiplusDrawContext*>(context);
  auto* winString = dynamic_cast<WinString*>(string);
  if (!font || !gdiContext || !winString || !winString->getWideString())
    return;
  GpGraphics* graphics = gdiContext->getGraphics();
  GpSolidFill* brush = gdiContext->getFontBrush();
  if (!graphics || !brush)
    return;
  // The scope sets the context's clip and transform and puts the resting transform back on
  // leaving, so it must outlive the draw call.
  GdiplusDrawContext::DrawScope scope(*gdiContext);
  GdipSetTextRenderingHint(graphics, antialias ? TextRenderingHintClearTypeGridFit : TextRenderingHintSystemDefault);
  REAL height = 0;
  GdipGetFontHeight(font, graphics, &height);
  // The point is the baseline start; GDI+ lays text out from the top of its line.
  const RectF layout(static_cast<REAL>(point.x), static_cast<REAL>(point.y + 1 - height), 0, 0);
  GdipDrawString(graphics, winString->getWideString(), -1, font, &layout, nullptr, brush);
}

CCoord GdiPlusFont::getStringWidth(CDrawContext* context, IPlatformString* string, bool) const {
  auto* winString = dynamic_cast<WinString*>(string);
  if (!font || !winString || !winString->getWideString() || winString->getWideString()[0] == 0)
    return 0;
  GpGraphics* graphics = nullptr;
  HDC screenDC = nullptr;
  // Marks graphics made here, so that a graphics object belonging to the context is never deleted
  // below.
  bool temporary = false;
  if (context) {
    auto* gdiContext = dynamic_cast<GdiplusDrawContext*>(context);
    if (!gdiContext)
      return 0;
    graphics = gdiContext->getGraphics();
  } else {
    screenDC = CreateCompatibleDC(nullptr);
    if (screenDC && GdipCreateFromHDC(screenDC, &graphics) == Ok)
      temporary = true;
    else
      graphics = nullptr;
  }
  CCoord width = 0;
  if (graphics) {
    const RectF layout(0, 0, 0, 0);
    RectF bounds;
    if (GdipMeasureString(graphics, winString->getWideString(), -1, font, &layout, nullptr, &bounds, nullptr,
                          nullptr) == Ok)
      width = bounds.Width;
  }
  // The graphics object was created on the device context, so it goes first.
  if (temporary)
    GdipDeleteGraphics(graphics);
  if (screenDC)
    DeleteDC(screenDC);
  return width;
}

bool GdiPlusFont::getAllFamilies(std::list<UTF8String>& names) {
  // Keeps GDI+ running during the listing even if nobody else has entered it, and every return
  // path leaves it again.
  GDIPlusScope gdiplus;
  GpFontCollection* collection = nullptr;
  INT count = 0;
  if (GdipNewInstalledFontCollection(&collection) != Ok || !collection ||
      GdipGetFontCollectionFamilyCount(collection, &count) != Ok || count <= 0)
    return false;
  std::vector<GpFontFamily*> families(static_cast<size_t>(count), nullptr);
  INT found = 0;
  if (GdipGetFontCollectionFamilyList(collection, count, families.data(), &found) != Ok)
    found = 0;
  // Entries that cannot be cloned or named are skipped, and the remaining ones are still appended.
  for (INT i = 0; i < found && i < count; ++i) {
    // The listed families belong to the collection: read the name from a copy.
    GpFontFamily* family = nullptr;
    if (!families[i] || GdipCloneFontFamily(families[i], &family) != Ok || !family)
      continue;
    WCHAR name[LF_FACESIZE] = {};
    if (GdipGetFamilyName(family, name, LANG_NEUTRAL) == Ok) {
      UTF8StringHelper utf8(name);
      names.emplace_back(utf8.getUTF8String());
    }
    GdipDeleteFontFamily(family);
  }
  return true;
}

}  // namespace QPNGUI
