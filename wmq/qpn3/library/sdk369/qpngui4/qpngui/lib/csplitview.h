// Child views side by side (horizontal style) or stacked (vertical style) with a draggable
// separator between every two neighbours. Children alternate view, separator, view, ...;
// the split view makes the separators itself. A controller found through the view
// controller attribute (of the split view or an ancestor) supplies size limits, keeps the
// view sizes across detach and attach, and may supply the separator drawer.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "cviewcontainer.h"

namespace QPNGUI {

class CSplitView;

class ISplitViewSeparatorDrawer {
public:
  virtual ~ISplitViewSeparatorDrawer() = default;
  virtual void drawSplitViewSeparator(CDrawContext* context, const CRect& size, int32_t flags, int32_t index,
                                      CSplitView* splitView) = 0;
};

// Implemented by a view controller. View indices count the views only: the view before
// separator i has index i, the one after it i + 1.
class ISplitViewController {
public:
  virtual ~ISplitViewController() = default;
  // Values below 0 mean no limit.
  virtual bool getSplitViewSizeConstraint(int32_t index, CCoord& minSize, CCoord& maxSize, CSplitView* splitView) = 0;
  virtual ISplitViewSeparatorDrawer* getSplitViewSeparatorDrawer(CSplitView* splitView) = 0;
  virtual bool storeViewSize(int32_t index, const CCoord& size, CSplitView* splitView) = 0;
  virtual bool restoreViewSize(int32_t index, CCoord& size, CSplitView* splitView) = 0;
};

class CSplitView : public CViewContainer {
public:
  enum Style : int32_t { kHorizontal = 0, kVertical = 1 };
  enum ResizeMethod : int32_t { kResizeFirstView = 0, kResizeSecondView = 1, kResizeLastView = 2, kResizeAllViews = 3 };

  CSplitView(const CRect& size, int32_t style = kHorizontal, CCoord separatorWidth = 10.,
             ISplitViewSeparatorDrawer* separatorDrawer = nullptr);

  // ---- CView / CViewContainer ----
  // The resize method decides which views take a change of size.
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool sizeToFit() override { return false; }
  bool removed(CView* parent) override;
  bool attached(CView* parent) override;
  bool addView(CView* view, CView* before) override;
  bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
  // Appends the view after a new separator, across the whole split view.
  bool addView(CView* view) override;
  // The neighbouring separator goes with the view.
  bool removeView(CView* view, bool withForget = true) override;
  bool removeAll(bool withForget = true) override;

  virtual void setStyle(int32_t newStyle);
  virtual void setResizeMethod(int32_t method) { resizeMethod = method; }
  virtual void setSeparatorWidth(CCoord width);

  int32_t getStyle() const { return style; }
  int32_t getResizeMethod() const { return resizeMethod; }
  CCoord getSeparatorWidth() const { return separatorWidth; }
  ISplitViewController* getSplitViewController() const;
  ISplitViewSeparatorDrawer* getDrawer();
  // The separator's new rectangle in the split view's coordinates, within the neighbouring
  // separators and the controller's limits; false (nothing moved) when a limit would break
  // or the separator stays where it is.
  bool requestNewSeparatorSize(CView* separator, const CRect& newSize);
  void storeViewSizes();
  // Adds view as a child of the separator with that index; false when there is none.
  bool addChildToSeparator(int32_t index, CView* view);

private:
  bool isVertical() const { return style != kHorizontal; }
  void renumberSeparators();

  int32_t style;
  int32_t resizeMethod{kResizeLastView};
  CCoord separatorWidth;
  ISplitViewSeparatorDrawer* separatorDrawer;
};

class CSplitViewSeparatorView : public CViewContainer {
public:
  enum StateFlags : int32_t { kMouseOver = 1 << 0, kMouseDown = 1 << 1 };

  CSplitViewSeparatorView(const CRect& size, int32_t style, int32_t index);

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool removed(CView* parent) override;
  // The separator's own area, not its children's.
  bool hitTestSubViews(const CPoint& where, const CButtonState& buttons = CButtonState()) override;

  int32_t getIndex() const { return index; }
  void setIndex(int32_t i) { index = i; }
  int32_t getStateFlags() const { return flags; }

private:
  CSplitView* getSplitView() const;
  // A child under the point (in the parent's coordinates) or holding the mouse.
  bool childTakes(const CPoint& where) const;

  CPoint lastMousePos;
  CRect startSize;
  int32_t style;
  int32_t index;
  int32_t flags{0};
};

}  // namespace QPNGUI
