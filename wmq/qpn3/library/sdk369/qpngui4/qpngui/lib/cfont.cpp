/*
 * Describes a font by name, size and style and makes the matching platform font lazily in
 * getPlatformFont, through which the painter lookup goes as well. The setters drop the cached
 * font, so the next request builds one from the current values. The standard fonts are static
 * objects defined here and reached through constant pointers.
 */
#include "cfont.h"

namespace QPNGUI {

CFontDesc::CFontDesc(const UTF8String& n, CCoord s, int32_t st) : size(s), style(st) {
  if (!n.empty())
    name = n;
}

// The base is default-constructed, so the copy does not take over the reference count of the
// source.
CFontDesc::CFontDesc(const CFontDesc& font) : AtomicReferenceCounted(), size(0), style(0) {
  CFontDesc::operator=(font);
}

CFontDesc::~CFontDesc() = default;

void CFontDesc::beforeDelete() { freePlatformFont(); }

void CFontDesc::setName(const UTF8String& newName) {
  if (name == newName)
    return;
  name = newName;
  freePlatformFont();
}

void CFontDesc::setSize(CCoord newSize) {
  size = newSize;
  freePlatformFont();
}

void CFontDesc::setStyle(int32_t newStyle) {
  style = newStyle;
  freePlatformFont();
}

SharedPointer<IPlatformFont> CFontDesc::getPlatformFont() {
  if (!platformFont)
    platformFont = IPlatformFont::create(name, size, style);
  return platformFont;
}

const IFontPainter* CFontDesc::getFontPainter() {
  auto font = getPlatformFont();
  return font ? font->getPainter() : nullptr;
}

// Going through setSize and setStyle drops the platform font even if both descriptions are equal,
// self-assignment included.
CFontDesc& CFontDesc::operator=(const CFontDesc& other) {
  setName(other.getName());
  setSize(other.getSize());
  setStyle(other.getStyle());
  return *this;
}

bool CFontDesc::operator==(const CFontDesc& other) const {
  return size == other.size && style == other.style && name == other.name;
}

// Gives up this object's reference only; a caller still holding the pointer from getPlatformFont
// keeps that font alive.
void CFontDesc::freePlatformFont() { platformFont = nullptr; }

namespace {

// In start-up order.
CFontDesc gNormalFont("Arial", 12);
CFontDesc gFontArial14("Arial", 14);
CFontDesc gFontArial11("Arial", 11);
CFontDesc gFontArial10("Arial", 10);
CFontDesc gFontArial18("Arial", 18);
CFontDesc gFontArial9("Arial", 9);
CFontDesc gFontSymbol13("Symbol", 13);
CFontDesc gSystemFont("Arial", 12);

}  // namespace

const CFontRef kSystemFont = &gSystemFont;
const CFontRef kNormalFont = &gNormalFont;
const CFontRef kFontArial14 = &gFontArial14;
const CFontRef kFontArial11 = &gFontArial11;
const CFontRef kFontArial10 = &gFontArial10;
const CFontRef kFontArial18 = &gFontArial18;
const CFontRef kFontArial9 = &gFontArial9;
const CFontRef kFontSymbol13 = &gFontSymbol13;

// A standard font added above must join this list too, or its platform font outlives the call.
void CFontDesc::freeStandardPlatformFonts() {
  for (CFontDesc* font : {&gNormalFont, &gFontArial14, &gFontArial11, &gFontArial10, &gFontArial18, &gFontArial9,
                          &gFontSymbol13, &gSystemFont})
    font->platformFont = nullptr;
}

}  // namespace QPNGUI
