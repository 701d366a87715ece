// A box with a check mark (or a cross) and a title, drawn or taken from a strip of six
// images (unchecked, mixed, checked, then the same three highlighted). Value 0.5 is the
// mixed state.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "../ccolor.h"
#include "../cfont.h"
#include "../cstring.h"
#include "ccontrol.h"

namespace QPNGUI {

class CCheckBox : public CControl {
public:
  enum Style : int32_t {
    // The view is fitted to box and title whenever they change.
    kCheckBoxAutoSize = 1 << 0,
    // A cross instead of a check mark.
    kCheckBoxCross = 1 << 1,
  };
  // Gap between the box and the title.
  static constexpr CCoord kTitleOffset = 5.;

  CCheckBox(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
            UTF8StringPtr title = nullptr, CBitmap* bitmap = nullptr, int32_t style = 0);
  CCheckBox(const CCheckBox& checkBox);
  ~CCheckBox() override;

  CBaseObject* newCopy() const override { return new CCheckBox(*this); }
  void draw(CDrawContext* context) override;
  // Anything but the left button alone is taken without a change.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  // Width = box + 5 + title width; with a strip, height = strip height / 6.
  bool sizeToFit() override;
  void setBackground(CBitmap* background) override;

  // ---- IFocusDrawing: the box and the box grown by the focus width ----
  bool getFocusPath(CGraphicsPath& outPath) override;

  virtual void setTitle(const UTF8String& title);
  const UTF8String& getTitle() const { return title; }
  virtual void setFont(CFontDesc* font);
  CFontDesc* getFont() const { return font; }
  virtual void setFontColor(CColor color);
  CColor getFontColor() const { return fontColor; }
  virtual void setBoxFrameColor(CColor color);
  CColor getBoxFrameColor() const { return boxFrameColor; }
  virtual void setBoxFillColor(CColor color);
  CColor getBoxFillColor() const { return boxFillColor; }
  virtual void setCheckMarkColor(CColor color);
  CColor getCheckMarkColor() const { return checkMarkColor; }
  virtual int32_t getStyle() const { return style; }
  virtual void setStyle(int32_t val);
  // Negative: the context's hairline width.
  virtual void setFrameWidth(CCoord width);
  CCoord getFrameWidth() const { return frameWidth; }
  virtual void setRoundRectRadius(CCoord radius);
  CCoord getRoundRectRadius() const { return roundRectRadius; }

  bool isHighlighted() const { return hilight; }
  // The box as drawn: the first image of the strip, or a square of the font's height
  // centred vertically.
  CRect getCheckBoxRect() const;

private:
  CCoord getFontHeight() const;
  bool autoSize() const { return (style & kCheckBoxAutoSize) != 0; }

  UTF8String title;
  int32_t style;
  CColor fontColor{255, 255, 255, 255};
  CColor boxFrameColor{0, 0, 0, 255};
  CColor boxFillColor{255, 255, 255, 255};
  CColor checkMarkColor{255, 0, 0, 255};
  CCoord frameWidth{1};
  CCoord roundRectRadius{0};
  SharedPointer<CFontDesc> font;
  float previousValue{0.f};
  bool hilight{false};
};

}  // namespace QPNGUI
