// A view that holds other views: an ordered child list (the first is drawn first and lies at
// the bottom), a transform from the children's coordinates to its own, a background, and
// the routing of drawing, invalidation, mouse, wheel and drag events into the children.
//
// A point in the container's parent coordinates reaches child coordinates by subtracting
// the container's top-left corner and applying the inverse of the transform.
#pragma once

#include <cstdint>
#include <vector>

#include "ccolor.h"
#include "cdrawdefs.h"
#include "cview.h"

namespace QPNGUI {

class IViewContainerListener {
public:
  virtual ~IViewContainerListener() = default;
  virtual void viewContainerViewAdded(CViewContainer* container, CView* view) = 0;
  virtual void viewContainerViewRemoved(CViewContainer* container, CView* view) = 0;
  virtual void viewContainerViewZOrderChanged(CViewContainer* container, CView* view) = 0;
  virtual void viewContainerTransformChanged(CViewContainer* container) = 0;
};

class IViewContainerListenerAdapter : public IViewContainerListener {
public:
  void viewContainerViewAdded(CViewContainer*, CView*) override {}
  void viewContainerViewRemoved(CViewContainer*, CView*) override {}
  void viewContainerViewZOrderChanged(CViewContainer*, CView*) override {}
  void viewContainerTransformChanged(CViewContainer*) override {}
};

// Options of the point searches.
enum CViewSearchOptions : uint32_t {
  kSearchDeep = 1 << 0,               // descend into child containers
  kSearchMouseEnabled = 1 << 1,       // only mouse-enabled views
  kSearchIncludeContainers = 1 << 2,  // containers may be results
  kSearchIncludeInvisible = 1 << 3,   // hidden views are not skipped
};

class CViewContainer : public CView {
public:
  using ViewList = std::vector<SharedPointer<CView>>;

  explicit CViewContainer(const CRect& size);
  // Copies the look and, bottom up, every child that can be copied; the copies are not
  // attached.
  CViewContainer(const CViewContainer& other);
  ~CViewContainer() override;

  // ---- CView ----
  void beforeDelete() override;
  // Focus ring invalidation on kMsgNewFocusView and kMsgOldFocusView; always 0.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return new CViewContainer(*this); }
  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  bool isDirty() const override;
  // rect is in child coordinates.
  void invalidRect(const CRect& rect) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  // The vertical axis.
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  bool onDrop(IDataPackage* drag, const CPoint& where) override;
  void onDragEnter(IDataPackage* drag, const CPoint& where) override;
  void onDragLeave(IDataPackage* drag, const CPoint& where) override;
  void onDragMove(IDataPackage* drag, const CPoint& where) override;
  // Moves and resizes the children by their autosize flags while autosizing is enabled.
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void parentSizeChanged() override;
  CPoint& frameToLocal(CPoint& point) const override;
  CPoint& localToFrame(CPoint& point) const override;
  // Grows to the shown children plus their smallest left and top margins; false for a
  // column or row container or without shown children.
  bool sizeToFit() override;
  bool removed(CView* parent) override;
  bool attached(CView* parent) override;
  const CViewContainer* asViewContainer() const override { return this; }
  CViewContainer* asViewContainer() override { return this; }

  // ---- children ----
  // The container takes over the creator's reference. false for null.
  virtual bool addView(CView* view, CView* before);
  virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
  virtual bool addView(CView* view);
  // With release, the creator's reference is given up as well (the view may be deleted).
  virtual bool removeView(CView* view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  virtual bool isChild(CView* view, bool deep) const;
  virtual bool isChild(CView* view) const { return isChild(view, false); }
  virtual bool hasChildren() const { return !children.empty(); }
  virtual int32_t getNbViews() const { return static_cast<int32_t>(children.size()); }
  // Counted from the bottom; null past the top.
  virtual CView* getView(int32_t index) const;
  // where is in the container's parent coordinates.
  virtual CView* getViewAt(const CPoint& where, uint32_t options = 0) const;
  virtual CViewContainer* getContainerAt(const CPoint& where, uint32_t options = kSearchDeep) const;
  virtual bool getViewsAt(const CPoint& where, ViewList& views, uint32_t options = kSearchDeep) const;
  // Index counted without the view; false for a non-child or an index at or past the count.
  virtual bool changeViewZOrder(CView* view, int32_t newIndex);
  virtual bool hitTestSubViews(const CPoint& where, const CButtonState& buttons = CButtonState());

  // ---- look ----
  virtual void setAutosizingEnabled(bool state) { setViewFlag(kAutosizeSubviews, state); }
  virtual void setBackgroundColor(const CColor& color);
  virtual CColor getBackgroundColor() const { return backgroundColor; }
  virtual void setBackgroundOffset(const CPoint& offset) { backgroundOffset = offset; }
  virtual const CPoint& getBackgroundOffset() const { return backgroundOffset; }
  // rect is in the container's own coordinates.
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
  virtual void setBackgroundColorDrawStyle(CDrawStyle style);

  // ---- focus, redraw, geometry ----
  virtual bool advanceNextFocusView(CView* oldFocus, bool reverse = false);
  // Invalidates the dirty views below; run from the frame's idle pass.
  virtual bool invalidateDirtyViews();
  // The part of rect (child coordinates) that the ancestors leave visible.
  virtual CRect getVisibleSize(const CRect& rect) const;
  virtual void dumpHierarchy();
  virtual bool checkUpdateRect(CView* view, const CRect& rect);

  bool getAutosizingEnabled() const { return hasViewFlag(kAutosizeSubviews); }
  const CGraphicsTransform& getTransform() const { return transform; }
  // No invalidation.
  void setTransform(const CGraphicsTransform& t);
  CDrawStyle getBackgroundColorDrawStyle() const { return backgroundColorDrawStyle; }
  const ViewList& getChildren() const { return children; }
  // Marks the direct children that overlap rect (touching counts).
  void markChildrenDirty(const CRect& rect);
  void registerViewContainerListener(IViewContainerListener* listener) { containerListeners.add(listener); }
  void unregisterViewContainerListener(IViewContainerListener* listener) { containerListeners.remove(listener); }

  CView* getMouseDownView() const { return mouseDownView; }
  // A previous holder is cancelled first.
  void setMouseDownView(CView* view);
  CView* getDropTarget() const { return dropTarget; }
  const CRect& getLastDrawnFocus() const { return lastDrawnFocus; }

  // The point in child coordinates.
  CPoint toChildSpace(const CPoint& where) const;

protected:
  void setDropTarget(CView* view) { dropTarget = view; }
  // The topmost child that takes the search's options at a child-space point.
  CView* findCandidate(const CPoint& childPoint, uint32_t options, std::size_t& fromTop) const;
  // Invalidates every dirty visible child, a container through its own dirty views; the
  // list is copied first, as invalidating may change it.
  void invalidateDirtyChildren();

private:
  DispatchList<IViewContainerListener*> containerListeners;
  CGraphicsTransform transform;
  ViewList children;
  CDrawStyle backgroundColorDrawStyle{kDrawFilledAndStroked};
  CColor backgroundColor{0, 0, 0, 255};
  CPoint backgroundOffset;
  CRect lastDrawnFocus;
  CView* dropTarget{nullptr};
  CView* mouseDownView{nullptr};
};

}  // namespace QPNGUI
