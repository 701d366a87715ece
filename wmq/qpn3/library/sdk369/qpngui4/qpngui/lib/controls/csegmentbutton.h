// A row (or column) of equal segments of which one is selected. The value is the selected
// index spread over the normalised range: segment i of n is i / (n - 1); a single segment
// sits at 0.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "../ccolor.h"
#include "../cdrawdefs.h"
#include "../cfont.h"
#include "../cgradient.h"
#include "../cstring.h"
#include "ccontrol.h"

namespace QPNGUI {

class CSegmentButton : public CControl {
public:
  enum Style : int32_t { kHorizontal = 0, kVertical = 1 };

  // One segment; holds one reference to each of its bitmaps.
  struct Segment {
    UTF8String name;
    SharedPointer<CBitmap> icon;
    SharedPointer<CBitmap> iconHighlighted;
    SharedPointer<CBitmap> background;
    SharedPointer<CBitmap> backgroundHighlighted;
    // CDrawContext::IconPosition.
    int32_t iconPosition{0};
    // In the coordinates of the button's parent.
    CRect rect;
  };
  using Segments = std::vector<Segment>;

  // No selection, and the index that appends in addSegment.
  static constexpr uint32_t kPushBack = 0xFFFFFFFFu;
  static constexpr uint32_t kNoSegment = 0xFFFFFFFFu;

  CSegmentButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);
  CSegmentButton(const CSegmentButton& button);
  ~CSegmentButton() override;

  CBaseObject* newCopy() const override { return new CSegmentButton(*this); }
  // The view's (background only); the segments are drawn in drawRect.
  void draw(CDrawContext* context) override { CView::draw(context); }
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  // Selects the segment under the pointer; always taken, without further events.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  // Arrows along the style's direction select the neighbour segment.
  int32_t onKeyDown(KeyCode& keyCode) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool attached(CView* parent) override;

  // ---- IFocusDrawing: rounded ring around the button ----
  bool drawFocusOnTop() override { return false; }
  bool getFocusPath(CGraphicsPath& outPath) override;

  // Inserts a copy before index, or appends it with kPushBack; any other index adds nothing.
  // The value is not touched.
  void addSegment(const Segment& segment, uint32_t index = kPushBack);
  // An index beyond the list removes nothing. The value is not touched.
  void removeSegment(uint32_t index);
  const Segments& getSegments() const { return segments; }
  // kNoSegment without segments or for a normalised value outside [0, 1].
  uint32_t getSelectedSegment() const;
  // Sets the value of index without reporting it; nothing without segments.
  void setSelectedSegment(uint32_t index);

  void setGradient(CGradient* gradient);
  CGradient* getGradient() const { return gradient; }
  void setGradientHighlighted(CGradient* gradient);
  CGradient* getGradientHighlighted() const { return gradientHighlighted; }
  void setFont(CFontDesc* font);
  CFontDesc* getFont() const { return font; }
  void setTextColor(CColor color);
  CColor getTextColor() const { return textColor; }
  void setTextColorHighlighted(CColor color);
  CColor getTextColorHighlighted() const { return textColorHighlighted; }
  void setFrameColor(CColor color);
  CColor getFrameColor() const { return frameColor; }
  void setTextAlignment(CHoriTxtAlign alignment);
  CHoriTxtAlign getTextAlignment() const { return textAlignment; }
  void setTextMargin(CCoord margin);
  CCoord getTextMargin() const { return textMargin; }
  void setRoundRadius(CCoord radius);
  CCoord getRoundRadius() const { return roundRadius; }
  // Negative: the context's hairline width.
  void setFrameWidth(CCoord width);
  CCoord getFrameWidth() const { return frameWidth; }
  void setStyle(int32_t style);
  int32_t getStyle() const { return style; }
  // 0 none, 1 head, 2 tail.
  void setTextTruncateMode(int32_t mode);
  int32_t getTextTruncateMode() const { return textTruncateMode; }
  // Stored and redrawn; selecting stays one segment at a time.
  void setSelectionMode(int32_t mode);
  int32_t getSelectionMode() const { return selectionMode; }

private:
  void updateSegmentSizes();
  float normalizedOfIndex(uint32_t index) const;
  // One complete gesture to index, then a redraw.
  void selectByUser(uint32_t index);

  Segments segments;
  SharedPointer<CGradient> gradient;
  SharedPointer<CGradient> gradientHighlighted;
  SharedPointer<CFontDesc> font;
  CColor textColor{0, 0, 0, 255};
  CColor textColorHighlighted{255, 255, 255, 255};
  CColor frameColor{0, 0, 0, 255};
  CHoriTxtAlign textAlignment{kCenterText};
  CCoord textMargin{0};
  CCoord roundRadius{5};
  CCoord frameWidth{1};
  int32_t selectionMode{0};
  int32_t style{kHorizontal};
  int32_t textTruncateMode{0};
};

}  // namespace QPNGUI
