// A font described by family name, size and style, with the platform font that realises
// it made on first use and dropped whenever the description changes.
#pragma once

#include <cstdint>

#include "cstring.h"
#include "platform/iplatformfont.h"
#include "qpnguibase.h"

namespace QPNGUI {

enum CTxtFace : int32_t {
  kNormalFace = 0,
  kBoldFace = 1 << 1,
  kItalicFace = 1 << 2,
  kUnderlineFace = 1 << 3,
  kStrikethroughFace = 1 << 4,
};

class CFontDesc : public AtomicReferenceCounted {
public:
  CFontDesc(const UTF8String& name = "", CCoord size = 0, int32_t style = 0);
  // Copies name, size and style, never the platform font.
  CFontDesc(const CFontDesc& font);
  ~CFontDesc() override;

  void beforeDelete() override;

  const UTF8String& getName() const { return name; }
  CCoord getSize() const { return size; }
  int32_t getStyle() const { return style; }

  // Nothing when the name is unchanged.
  virtual void setName(const UTF8String& newName);
  // Drop the platform font even when the value is unchanged.
  virtual void setSize(CCoord newSize);
  virtual void setStyle(int32_t newStyle);

  // Made on first use; null when the platform cannot make the font.
  virtual SharedPointer<IPlatformFont> getPlatformFont();
  // Null without a platform font.
  virtual const IFontPainter* getFontPainter();

  virtual CFontDesc& operator=(const CFontDesc&);
  virtual bool operator==(const CFontDesc&) const;
  virtual bool operator!=(const CFontDesc& other) const { return !(*this == other); }

  virtual void freePlatformFont();
  bool hasPlatformFont() const { return static_cast<bool>(platformFont); }

  // Drops the platform fonts of the standard fonts (the GDI+ layer does this as it shuts
  // down); the next use makes new ones.
  static void freeStandardPlatformFonts();

private:
  UTF8String name;
  CCoord size;
  int32_t style;
  SharedPointer<IPlatformFont> platformFont;
};

using CFontRef = CFontDesc*;

// The standard fonts: process-wide objects held by reference, never deleted through their
// count. kSystemFont is the drawing context's default.
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFont;
extern const CFontRef kFontArial14;
extern const CFontRef kFontArial11;
extern const CFontRef kFontArial10;
extern const CFontRef kFontArial18;
extern const CFontRef kFontArial9;
extern const CFontRef kFontSymbol13;

}  // namespace QPNGUI
