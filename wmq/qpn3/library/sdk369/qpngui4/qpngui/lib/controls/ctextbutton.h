// A drawn rounded button with a gradient, a frame, a title and an icon. kPushStyle reports
// the maximum and then the minimum for one click; kToggleStyle keeps the new state.
// Highlighted means a value above 0.5.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "../ccolor.h"
#include "../cdrawdefs.h"
#include "../cfont.h"
#include "../cgradient.h"
#include "../cgraphicspath.h"
#include "../cstring.h"
#include "ccontrol.h"

namespace QPNGUI {

class CTextButton : public CControl {
public:
  enum Style : int32_t { kPushStyle = 0, kToggleStyle = 1 };

  CTextButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
              UTF8StringPtr title = nullptr, Style style = kPushStyle);
  // Shares the cached outline path.
  CTextButton(const CTextButton& button);
  ~CTextButton() override;

  CBaseObject* newCopy() const override { return new CTextButton(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  // Restores the value at the press without a report.
  CMouseEventResult onMouseCancel() override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  int32_t onKeyUp(KeyCode& keyCode) override { (void)keyCode; return -1; }
  void setViewSize(const CRect& rect, bool invalid = true) override;
  // Keeps the height; width = 4 * (round radius + 1) + the title's width.
  bool sizeToFit() override;
  bool removed(CView* parent) override;

  // ---- IFocusDrawing: a rounded ring ----
  bool drawFocusOnTop() override { return false; }
  bool getFocusPath(CGraphicsPath& outPath) override;

  virtual void setTitle(const UTF8String& title);
  virtual void setFont(CFontDesc* font);
  virtual void setTextColor(CColor color);
  virtual void setTextColorHighlighted(CColor color);
  virtual void setGradient(CGradient* gradient);
  virtual void setGradientHighlighted(CGradient* gradient);
  virtual void setFrameColor(CColor color);
  virtual void setFrameColorHighlighted(CColor color);
  // Negative: the context's hairline width.
  virtual void setFrameWidth(CCoord width);
  virtual void setRoundRadius(CCoord radius);
  virtual void setStyle(int32_t style);
  virtual void setIcon(CBitmap* bitmap);
  virtual void setIconHighlighted(CBitmap* bitmap);
  // CDrawContext::IconPosition.
  virtual void setIconPosition(int32_t position);
  // Distance between icon and title.
  virtual void setTextMargin(CCoord margin);
  virtual void setTextAlignment(CHoriTxtAlign alignment);

  // Releases the cached outline path; the next draw builds a new one.
  void dropOutlinePath() { outlinePath = nullptr; }
  CGraphicsPath* getOutlinePath() const { return outlinePath; }

  const UTF8String& getTitle() const { return title; }
  CFontDesc* getFont() const { return font; }
  CColor getTextColor() const { return textColor; }
  CColor getTextColorHighlighted() const { return textColorHighlighted; }
  CGradient* getGradient() const { return gradient; }
  CGradient* getGradientHighlighted() const { return gradientHighlighted; }
  CColor getFrameColor() const { return frameColor; }
  CColor getFrameColorHighlighted() const { return frameColorHighlighted; }
  CCoord getFrameWidth() const { return frameWidth; }
  CCoord getRoundRadius() const { return roundRadius; }
  int32_t getStyle() const { return style; }
  CBitmap* getIcon() const { return icon; }
  CBitmap* getIconHighlighted() const { return iconHighlighted; }
  int32_t getIconPosition() const { return iconPosition; }
  CCoord getTextMargin() const { return textMargin; }
  CHoriTxtAlign getTextAlignment() const { return textAlignment; }

private:
  SharedPointer<CFontDesc> font;
  SharedPointer<CGraphicsPath> outlinePath;
  SharedPointer<CBitmap> icon;
  SharedPointer<CBitmap> iconHighlighted;
  SharedPointer<CGradient> gradient;
  SharedPointer<CGradient> gradientHighlighted;
  CColor textColor{0, 0, 0, 255};
  CColor frameColor{0, 0, 0, 255};
  CColor textColorHighlighted{255, 255, 255, 255};
  CColor frameColorHighlighted{0, 0, 0, 255};
  CCoord frameWidth{1};
  CCoord roundRadius{6};
  CCoord textMargin{0};
  CHoriTxtAlign textAlignment{kCenterText};
  int32_t iconPosition{0};
  int32_t style;
  UTF8String title;
  float entryValue{0.f};
};

}  // namespace QPNGUI
