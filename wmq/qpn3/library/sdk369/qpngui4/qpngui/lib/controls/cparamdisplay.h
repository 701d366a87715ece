// A control that shows its value as text over a background: a bitmap, or a filled
// rectangle or rounded rectangle with a frame or a 3D edge; the text inset, optionally
// shadowed and rotated. The text labels, the text edits and the XY pad build on it.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "../ccolor.h"
#include "../cdrawdefs.h"
#include "../cfont.h"
#include "ccontrol.h"

namespace QPNGUI {

class IPlatformString;

// Style bits of the parameter display and the classes built on it.
enum CParamDisplayStyle : int32_t {
  kStyleMultipleCheck = 0x1,
  kStyleShadowText = 0x4,
  kStyle3DIn = 0x80,
  kStyle3DOut = 0x100,
  kStylePopup = 0x200,
  kStyleCheck = 0x400,
  kStyleNoText = 0x800,
  kStyleNoDraw = 0x1000,
  kStyleDoubleClick = 0x2000,
  kStyleNoFrame = 0x4000,
  kStyleRoundRect = 0x8000,
};

class CParamDisplay : public CControl {
public:
  // Fills the text for a value; false falls back to the precision format.
  using ValueToStringFunction = std::function<bool(float value, std::string& result, CParamDisplay* display)>;
  // The older form: writes up to 255 bytes and a terminator into the buffer.
  using ValueToStringFunction2 = std::function<bool(float value, char utf8String[256], CParamDisplay* display)>;

  explicit CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
  CParamDisplay(const CParamDisplay& other);
  ~CParamDisplay() override;

  // An empty function removes it.
  void setValueToStringFunction(const ValueToStringFunction& func);
  void setValueToStringFunction(const ValueToStringFunction2& func);
  // The text for value: the function's when set and successful, else the value printed with
  // the precision (precision 2 prints 0.25 as "0.25"), with '.' whatever the C locale.
  std::string valueToText(float value);

  // ---- look; setters other than setAntialias restyle only on a change ----
  // The font must not be null; it is shared and always restyles.
  virtual void setFont(CFontDesc* fontID);
  CFontDesc* getFont() const { return fontID; }
  virtual void setFontColor(const CColor& color);
  const CColor& getFontColor() const { return fontColor; }
  virtual void setBackColor(const CColor& color);
  const CColor& getBackColor() const { return backColor; }
  virtual void setFrameColor(const CColor& color);
  const CColor& getFrameColor() const { return frameColor; }
  virtual void setShadowColor(const CColor& color);
  const CColor& getShadowColor() const { return shadowColor; }
  virtual void setShadowTextOffset(const CPoint& offset);
  const CPoint& getShadowTextOffset() const { return shadowTextOffset; }
  // Stores only: no redraw.
  virtual void setAntialias(bool state) { antialias = state; }
  bool getAntialias() const { return antialias; }
  virtual void setHoriAlign(CHoriTxtAlign hAlign);
  CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
  virtual void setTextInset(const CPoint& p);
  const CPoint& getTextInset() const { return textInset; }
  // Degrees, brought into [0, 360] (720 stays 360); a non-finite angle becomes 0.
  virtual void setTextRotation(double angle);
  double getTextRotation() const { return textRotation; }
  virtual void setRoundRectRadius(const CCoord& radius);
  const CCoord& getRoundRectRadius() const { return roundRectRadius; }
  // Negative: the context's hairline.
  virtual void setFrameWidth(const CCoord& width);
  const CCoord& getFrameWidth() const { return frameWidth; }
  virtual void setStyle(int32_t val);
  int32_t getStyle() const { return style; }
  virtual void setPrecision(uint8_t val);
  uint8_t getPrecision() const { return valuePrecision; }

  // The background; a bitmap passed here replaces the view's and draws at the back offset.
  virtual void drawBack(CDrawContext* context, CBitmap* newBack = nullptr);
  virtual void drawPlatformText(CDrawContext* context, IPlatformString* string, const CRect& size);
  virtual void drawPlatformText(CDrawContext* context, IPlatformString* string);
  // Marks the view dirty; subclasses recompute what depends on the look.
  virtual void drawStyleChanged();

  // ---- CControl / CView ----
  CBaseObject* newCopy() const override { return new CParamDisplay(*this); }
  void draw(CDrawContext* context) override;
  bool removed(CView* parent) override;
  // A ring around the view: the rectangle inset by half the frame width and the same grown
  // by the frame's focus width.
  bool getFocusPath(CGraphicsPath& outPath) override;

protected:
  ValueToStringFunction valueToStringFunction;
  CHoriTxtAlign horiTxtAlign{kCenterText};
  int32_t style;
  uint8_t valuePrecision{2};
  CFontDesc* fontID;
  CColor fontColor{255, 255, 255, 255};
  CColor backColor{0, 0, 0, 255};
  CColor frameColor{0, 0, 0, 255};
  CColor shadowColor{255, 0, 0, 255};
  CPoint textInset{0, 0};
  CPoint shadowTextOffset{1, 1};
  CCoord roundRectRadius{6};
  CCoord frameWidth{1};
  double textRotation{0};
  bool antialias{true};
};

}  // namespace QPNGUI
