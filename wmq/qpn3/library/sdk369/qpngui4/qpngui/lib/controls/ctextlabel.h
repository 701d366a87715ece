// Labels: a text of their own in place of the value, shortened to the width on request
// (CTextLabel), or laid out in clipped, shortened or word-wrapped lines (CMultiLineTextLabel).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "../cstring.h"
#include "../ctexttruncation.h"
#include "cparamdisplay.h"

namespace QPNGUI {

class CTextLabel : public CParamDisplay {
public:
  // Sent to the dependents each time the shortened text was computed with a font painter.
  static const IdStringPtr kMsgTruncatedTextChanged;

  explicit CTextLabel(const CRect& size, UTF8StringPtr txt = nullptr, CBitmap* background = nullptr,
                      int32_t style = 0);
  CTextLabel(const CTextLabel& other);
  ~CTextLabel() override;

  // Nothing for equal bytes; marks dirty.
  virtual void setText(const UTF8String& txt);
  virtual const UTF8String& getText() const { return text; }
  // kTruncateNone, kTruncateHead or kTruncateTail.
  virtual void setTextTruncateMode(int32_t mode);
  int32_t getTextTruncateMode() const { return textTruncateMode; }
  // Empty when the text fits, without truncation or for a rotated label.
  const UTF8String& getTruncatedText() const { return truncatedText; }
  void updateShortenedText();

  // ---- CParamDisplay / CControl / CView ----
  CBaseObject* newCopy() const override { return new CTextLabel(*this); }
  void draw(CDrawContext* context) override;
  // A label never changes its value by the wheel.
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  void drawStyleChanged() override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool sizeToFit() override;
  void valueChanged() override;

protected:
  int32_t textTruncateMode{kTruncateNone};
  UTF8String text;
  UTF8String truncatedText;
};

class CMultiLineTextLabel : public CTextLabel {
public:
  enum class LineLayout : int32_t { clip = 0, truncate = 1, wrap = 2 };

  explicit CMultiLineTextLabel(const CRect& size);
  CMultiLineTextLabel(const CMultiLineTextLabel& other);
  ~CMultiLineTextLabel() override;

  void setLineLayout(LineLayout layout);
  LineLayout getLineLayout() const { return lineLayout; }
  // The view's height follows the lines (while attached).
  void setAutoHeight(bool state);
  bool getAutoHeight() const { return autoHeight; }
  // Lays the lines out first when needed; 0 without lines.
  CCoord getMaxLineWidth();
  // Rebuilds the lines (context may be null); without a font that measures there are none.
  void layoutLines(CDrawContext* context = nullptr);

  struct Line {
    CRect r;  // relative to the view's top-left corner
    UTF8String str;
  };
  const std::vector<Line>& getLines() const { return lines; }

  // ---- CTextLabel / CControl / CView ----
  CBaseObject* newCopy() const override { return new CMultiLineTextLabel(*this); }
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void drawStyleChanged() override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool sizeToFit() override { return false; }
  void setValue(float val) override;
  void setText(const UTF8String& txt) override;
  // Lines are never shortened as a whole: any mode resets it to none.
  void setTextTruncateMode(int32_t mode) override;

private:
  void recalculateHeight();
  void wrapParagraph(const std::string& paragraph, const IFontPainter* painter, CDrawContext* context, CCoord& y,
                     CCoord lineHeight);

  bool autoHeight{false};
  LineLayout lineLayout{LineLayout::clip};
  std::vector<Line> lines;
};

}  // namespace QPNGUI
