// Containers that arrange their children themselves. CAutoLayoutContainerView re-runs its
// layout step whenever its children or its size change while it is attached, and once
// more as it becomes attached. CRowColumnView stacks its children in rows (top to bottom)
// or columns (left to right) with spacing, margins and an alignment in each cell,
// optionally animating the moves and hiding children that are clipped.
//
// UI thread only; the animations run on the kit's animation timer.
#pragma once

#include <cstdint>

#include "cviewcontainer.h"

namespace QPNGUI {

class CAutoLayoutContainerView : public CViewContainer {
public:
  explicit CAutoLayoutContainerView(const CRect& size) : CViewContainer(size) {}

  CBaseObject* newCopy() const override = 0;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool attached(CView* parent) override;
  bool addView(CView* view, CView* before) override;
  bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
  bool addView(CView* view) override;
  bool removeView(CView* view, bool withForget = true) override;
  bool changeViewZOrder(CView* view, int32_t newIndex) override;

  virtual void layoutViews() = 0;
};

class CRowColumnView : public CAutoLayoutContainerView {
public:
  enum Style : int32_t { kRowStyle = 0, kColumnStyle = 1 };
  enum LayoutStyle : int32_t { kLeftTopEqualy = 0, kCenterEqualy = 1, kRightBottomEqualy = 2, kStretchEqualy = 3 };
  enum Flags : int32_t { kAnimateViewResizing = 1 << 0, kHideClippedSubviews = 1 << 1 };
  // The name of the children's resize animation.
  static constexpr IdStringPtr kResizeAnimationName = "CRowColumnResizing";

  // margin holds the four insets as left, top, right, bottom.
  CRowColumnView(const CRect& size, int32_t style = kRowStyle, int32_t layoutStyle = kLeftTopEqualy,
                 CCoord spacing = 0., const CRect& margin = CRect(0., 0., 0., 0.));
  CRowColumnView(const CRowColumnView& other);

  // A child's size change lays the children out again.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return new CRowColumnView(*this); }
  // Grows or shrinks to what the layout needs; false without children.
  bool sizeToFit() override;
  // Laid out before the children are attached; clipped children are hidden after.
  bool attached(CView* parent) override;
  void layoutViews() override;

  void setStyle(int32_t newStyle);
  int32_t getStyle() const { return style; }
  void setLayoutStyle(int32_t newStyle);
  int32_t getLayoutStyle() const { return layoutStyle; }
  void setSpacing(CCoord newSpacing);
  CCoord getSpacing() const { return spacing; }
  void setMargin(const CRect& newMargin);
  const CRect& getMargin() const { return margin; }
  void setAnimateViewResizing(bool state);
  bool isAnimateViewResizing() const { return (flags & kAnimateViewResizing) != 0; }
  void setHideClippedSubviews(bool state);
  bool hideClippedSubviews() const { return (flags & kHideClippedSubviews) != 0; }
  void setViewResizeAnimationTime(uint32_t ms) { viewResizeAnimationTime = ms; }
  uint32_t getViewResizeAnimationTime() const { return viewResizeAnimationTime; }
  bool isLayingOut() const { return layoutGuard; }

  // The largest width and the largest height among the children.
  void getMaxChildSize(CPoint& size) const;

private:
  void resizeSubView(CView* view, const CRect& newSize);
  void hideClippedChildren();
  void relayout();

  int32_t style;
  int32_t layoutStyle;
  CCoord spacing;
  CRect margin;
  int32_t flags{0};
  bool layoutGuard{false};
  uint32_t viewResizeAnimationTime{200};
};

}  // namespace QPNGUI
