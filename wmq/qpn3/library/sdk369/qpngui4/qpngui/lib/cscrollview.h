// A view that shows a larger virtual area (the container size) through itself. The scrolled
// children live in an inner CScrollContainer; up to two CScrollbars (horizontal at the
// bottom, vertical at the right) are made, placed, shown and hidden by relayoutParts. Child
// management is forwarded to the scroll container, so content is added as to any container.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "controls/ccontrol.h"
#include "cviewcontainer.h"

namespace QPNGUI {

class CScrollbar;
class CScrollView;

// Holds the scrolled children. The offset's horizontal part is 0 or negative, its vertical
// part 0 or positive; children move by (x, -y) as it changes.
class CScrollContainer : public CViewContainer {
public:
  // Width of the edge band in which a drag scrolls.
  static constexpr CCoord kAutoDragMargin = 10;

  CScrollContainer(const CRect& size, const CRect& containerSize);
  CScrollContainer(const CScrollContainer& other);

  // A size change of the only child becomes the scroll view's container size; every message
  // is then passed up to the parent.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return new CScrollContainer(*this); }
  bool isDirty() const override;
  void onDragMove(IDataPackage* drag, const CPoint& where) override;
  bool attached(CView* parent) override;

  // Rounded to whole points and clamped to the container size; children move by the change
  // and the visible part is scrolled on the window (or invalidated) while attached.
  void setScrollOffset(CPoint offset, bool invalidate = true);
  const CPoint& getScrollOffset() const { return offset; }
  void setContainerSize(const CRect& cs);
  const CRect& getContainerSize() const { return containerSize; }
  void setAutoDragScroll(bool state) { autoDragScroll = state; }
  bool isAutoDragScroll() const { return autoDragScroll; }
  CRect& getScrollSize(CRect& r) const { return r = containerSize; }
  // The distances of where past the 10-point edge bands of the view; true when either is not
  // 0. Does not look at the auto-drag-scroll switch.
  bool getAutoDragDistances(const CPoint& where, float& x, float& y) const;

private:
  void checkContainerSize();
  CScrollView* getScrollView() const;

  CRect containerSize;
  CPoint offset;
  bool autoDragScroll{false};
  bool inScrollChange{false};
};

class CScrollView : public CViewContainer, public IControlListener, public IViewListenerAdapter {
public:
  enum CScrollViewStyle : int32_t {
    kHorizontalScrollbar = 1 << 0,
    kVerticalScrollbar = 1 << 1,
    kDontDrawFrame = 1 << 2,
    kAutoDragScrolling = 1 << 3,
    kOverlayScrollbars = 1 << 4,
    kFollowFocusView = 1 << 5,
    kAutoHideScrollbars = 1 << 6,
  };
  // The bars' tags.
  enum : int32_t { kHSBTag = 0, kVSBTag = 1 };

  CScrollView(const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth = 16,
              CBitmap* background = nullptr);
  // Copies the bars that are active and the scroll container with its content.
  CScrollView(const CScrollView& other);

  // ---- CView / CViewContainer ----
  void beforeDelete() override;
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return new CScrollView(*this); }
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  using CViewContainer::onWheel;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void setAutosizeFlags(uint32_t flags) override;
  void setTransparency(bool state) override;
  void setBackgroundColor(const CColor& color) override;
  void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
  // Forwarded to the scroll container; removeAll always releases.
  bool addView(CView* view, CView* before) override;
  bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
  bool addView(CView* view) override;
  bool removeView(CView* view, bool withForget = true) override;
  bool removeAll(bool withForget = true) override;
  int32_t getNbViews() const override;
  CView* getView(int32_t index) const override;

  // ---- scroll view ----
  virtual void setContainerSize(const CRect& cs, bool keepVisibleArea = false);
  // rect is in the scroll container's visible coordinates.
  virtual void makeRectVisible(const CRect& rect);
  virtual void relayoutParts();
  virtual void setStyle(int32_t style);
  virtual void setScrollbarWidth(CCoord width);

  const CRect& getContainerSize() const { return containerSize; }
  int32_t getStyle() const { return style; }
  int32_t getActiveScrollbars() const { return activeScrollbarStyle; }
  CCoord getScrollbarWidth() const { return scrollbarWidth; }
  CScrollbar* getVerticalScrollbar() const { return vsb; }
  CScrollbar* getHorizontalScrollbar() const { return hsb; }
  CScrollContainer* getScrollContainer() const { return sc; }
  CPoint getScrollOffset() const;
  void setScrollOffset(const CPoint& offset, bool invalidate = true);
  // Every bar back to 0, the content with it.
  void resetScrollOffset();

  // ---- IControlListener: the bars scroll the content ----
  void valueChanged(CControl* control) override;
  // ---- IViewListener: the bars' size changes and deletion ----
  void viewSizeChanged(CView* view, const CRect& oldSize) override;
  void viewWillDelete(CView* view) override;

private:
  CRect visibleArea() const;
  void scrollBarTo(CScrollbar* bar, float value);

  CScrollContainer* sc{nullptr};
  CScrollbar* vsb{nullptr};
  CScrollbar* hsb{nullptr};
  CRect containerSize;
  CCoord scrollbarWidth;
  int32_t style;
  int32_t activeScrollbarStyle{0};
  bool recalculating{false};
};

}  // namespace QPNGUI
