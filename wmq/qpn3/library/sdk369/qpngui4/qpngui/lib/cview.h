// The base of every visual element of the kit: a rectangle in its parent's coordinates that
// draws a background, carries typed attributes and listeners, and answers every event as
// not handled. Containers (cviewcontainer.h) hold views; a frame (cframe.h) is the root.
//
// UI thread only. A view starts with one reference, its creator's; adding it to a container
// hands that reference to the container.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "animation/animator.h"
#include "cbitmap.h"
#include "cgraphicspath.h"
#include "cgraphicstransform.h"
#include "dispatchlist.h"
#include "idatapackage.h"
#include "qpnguibase.h"
#include "qpnguievents.h"

namespace QPNGUI {

class CView;
class CViewContainer;
class CFrame;
class CDrawContext;
class QPNGUIEditorInterface;

// Four characters packed big-end first: 'ictr' is 0x69637472.
using CViewAttributeID = uint64_t;
constexpr CViewAttributeID makeAttributeID(char c1, char c2, char c3, char c4) {
  return (static_cast<CViewAttributeID>(static_cast<uint8_t>(c1)) << 24) |
         (static_cast<CViewAttributeID>(static_cast<uint8_t>(c2)) << 16) |
         (static_cast<CViewAttributeID>(static_cast<uint8_t>(c3)) << 8) | static_cast<uint8_t>(c4);
}

// Pointer to the view's IController, released with the view.
inline constexpr CViewAttributeID kCViewControllerAttribute = makeAttributeID('i', 'c', 't', 'r');
// Tooltip text: UTF-8 bytes without a terminator.
inline constexpr CViewAttributeID kCViewTooltipAttribute = makeAttributeID('c', 'v', 't', 't');

class IViewListener {
public:
  virtual ~IViewListener() = default;
  virtual void viewSizeChanged(CView* view, const CRect& oldSize) = 0;
  virtual void viewAttached(CView* view) = 0;
  virtual void viewRemoved(CView* view) = 0;
  virtual void viewLostFocus(CView* view) = 0;
  virtual void viewTookFocus(CView* view) = 0;
  virtual void viewWillDelete(CView* view) = 0;
};

class IViewListenerAdapter : public IViewListener {
public:
  void viewSizeChanged(CView*, const CRect&) override {}
  void viewAttached(CView*) override {}
  void viewRemoved(CView*) override {}
  void viewLostFocus(CView*) override {}
  void viewTookFocus(CView*) override {}
  void viewWillDelete(CView*) override {}
};

// An object a view carries as its controller (kCViewControllerAttribute). The view releases
// it with forget when it is also an IReference, else deletes it.
class IController {
public:
  virtual ~IController() = default;
};

// Made around a drag; the kit itself never makes one.
struct CViewDragRecord {
  explicit CViewDragRecord(IDataPackage* data);
  IDataPackage* data;
  int32_t result{0};
};

class CView : public CBaseObject {
public:
  enum ViewFlags : uint32_t {
    kMouseEnabled = 1 << 0,
    kTransparencyEnabled = 1 << 1,
    kWantsFocus = 1 << 2,
    kIsAttached = 1 << 3,
    kVisible = 1 << 4,
    kDirty = 1 << 5,
    kWantsIdle = 1 << 6,
    kIsSubview = 1 << 7,
    kAutosizeSubviews = 1 << 8,
  };
  enum AutosizeFlags : uint32_t {
    kAutosizeNone = 0,
    kAutosizeLeft = 1 << 0,
    kAutosizeTop = 1 << 1,
    kAutosizeRight = 1 << 2,
    kAutosizeBottom = 1 << 3,
    kAutosizeColumn = 1 << 4,
    kAutosizeRow = 1 << 5,
    kAutosizeAll = kAutosizeLeft | kAutosizeTop | kAutosizeRight | kAutosizeBottom,
  };

  explicit CView(const CRect& size);
  // Copies geometry, flags (not attached, not a subview), backgrounds, hit-test path and
  // attributes; a controller is shared only when it is reference counted.
  CView(const CView& view);
  ~CView() override;
  CView& operator=(const CView&) = delete;

  // ---- CBaseObject ----
  void beforeDelete() override;
  CBaseObject* newCopy() const override { return new CView(*this); }

  // ---- drawing ----
  virtual void draw(CDrawContext* context);
  // Calls draw.
  virtual void drawRect(CDrawContext* context, const CRect& updateRect);
  virtual bool checkUpdate(const CRect& updateRect) const { return size.rectOverlap(updateRect); }
  virtual bool isDirty() const { return hasViewFlag(kDirty); }
  // Only marks the view: the frame's idle pass invalidates dirty views (or at once when the
  // invalidate-at-once switch is set).
  virtual void setDirty(bool state = true);
  // rect is in the parent's coordinates.
  virtual void invalidRect(const CRect& rect);
  virtual void invalid();
  virtual void setVisible(bool state);

  // ---- mouse ----
  virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseCancel();
  virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
  virtual bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState());
  // Axis 0 (horizontal) reaches the form without axis with the distance negated.
  virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons);
  virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
  virtual void setMouseEnabled(bool state = true);
  virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }

  // ---- drag and drop ----
  // -1 without a frame or a platform window.
  virtual DragResult doDrag(IDataPackage* source, const CPoint& offset = CPoint(), CBitmap* dragBitmap = nullptr);
  virtual bool onDrop(IDataPackage* drag, const CPoint& where);
  virtual void onDragEnter(IDataPackage* drag, const CPoint& where);
  virtual void onDragLeave(IDataPackage* drag, const CPoint& where);
  virtual void onDragMove(IDataPackage* drag, const CPoint& where);

  // ---- keys: 1 handled, -1 not ----
  virtual int32_t onKeyDown(KeyCode& keyCode);
  virtual int32_t onKeyUp(KeyCode& keyCode);

  // ---- size ----
  virtual void setViewSize(const CRect& rect, bool invalid = true);
  // The part of the view not hidden by its ancestors, in the parent's coordinates.
  virtual CRect getVisibleViewSize() const;
  virtual void parentSizeChanged() {}
  virtual CPoint& frameToLocal(CPoint& point) const;
  virtual CPoint& localToFrame(CPoint& point) const;
  virtual void setAutosizeFlags(uint32_t flags) { autosizeFlags = flags; }
  virtual bool sizeToFit() { return false; }

  // ---- focus ----
  virtual void looseFocus();
  virtual void takeFocus();
  virtual bool wantsFocus() const { return hasViewFlag(kWantsFocus); }
  virtual void setWantsFocus(bool state) { setViewFlag(kWantsFocus, state); }

  // ---- look ----
  virtual void setBackground(CBitmap* background);
  virtual void setDisabledBackground(CBitmap* background);
  virtual void setTransparency(bool state);
  virtual void setAlphaValue(float alpha);

  // ---- tree ----
  virtual bool removed(CView* parent);
  virtual bool attached(CView* parent);
  virtual QPNGUIEditorInterface* getEditor() const;
  virtual void onIdle() {}
  virtual bool wantsWindowActiveStateChangeNotification() const { return false; }
  virtual void onWindowActivate(bool state) { (void)state; }
  virtual void dumpInfo();
  virtual const CViewContainer* asViewContainer() const { return nullptr; }
  virtual CViewContainer* asViewContainer() { return nullptr; }

  // ---- animations (through the frame's animator; UI thread) ----
  // The view must be attached; without a frame nothing happens and the caller keeps target
  // and timing function. A running animation of the same name is cancelled first.
  void addAnimation(IdStringPtr name, Animation::IAnimationTarget* target, Animation::ITimingFunction* timingFunction,
                    CBaseObject* notificationObject = nullptr);
  void addAnimation(IdStringPtr name, Animation::IAnimationTarget* target, Animation::ITimingFunction* timingFunction,
                    const Animation::DoneFunction& doneFunc);
  void removeAnimation(IdStringPtr name);
  void removeAllAnimations();

  // ---- fields ----
  const CRect& getViewSize() const { return size; }
  const CRect& getMouseableArea() const { return mouseableArea; }
  CRect& getMouseableArea(CRect& rect) const { return rect = mouseableArea; }
  CFrame* getFrame() const { return frame; }
  CView* getParentView() const { return parent; }
  float getAlphaValue() const { return alpha; }
  uint32_t getAutosizeFlags() const { return autosizeFlags; }
  CBitmap* getBackground() const { return background; }
  CBitmap* getDisabledBackground() const { return disabledBackground; }
  CGraphicsPath* getHitTestPath() const { return hitTestPath; }
  uint32_t getViewFlags() const { return flags; }

  bool isAttached() const { return hasViewFlag(kIsAttached); }
  bool getMouseEnabled() const { return hasViewFlag(kMouseEnabled); }
  bool getTransparency() const { return hasViewFlag(kTransparencyEnabled); }
  bool isSubview() const { return hasViewFlag(kIsSubview); }
  // Visible flag set and alpha above 0.
  bool isVisible() const { return hasViewFlag(kVisible) && alpha > 0.f; }
  bool hasViewFlag(uint32_t mask) const { return (flags & mask) != 0; }
  // No redraw.
  void setViewFlag(uint32_t mask, bool state);

  // Containers call it when they add or remove the view.
  void setSubviewState(bool state);
  void setWantsIdle(bool state);
  bool wantsIdle() const { return hasViewFlag(kWantsIdle); }
  void setHitTestPath(CGraphicsPath* path) { hitTestPath = path; }
  void setParentFrame(CFrame* newFrame) { frame = newFrame; }
  void setParentView(CView* newParent) { parent = newParent; }

  // ---- attributes: owned copies of bytes by id ----
  // False for null bytes or size 0.
  bool setAttribute(CViewAttributeID id, uint32_t inSize, const void* buffer);
  bool getAttributeSize(CViewAttributeID id, uint32_t& outSize) const;
  // False without an entry or when inSize is smaller than it; nothing is copied then.
  bool getAttribute(CViewAttributeID id, uint32_t inSize, void* buffer, uint32_t& outSize) const;
  bool removeAttribute(CViewAttributeID id);

  void registerViewListener(IViewListener* listener) { viewListeners.add(listener); }
  void unregisterViewListener(IViewListener* listener) { viewListeners.remove(listener); }

  // Maps the view's own coordinates (those of its rectangle) to frame coordinates; for a
  // container, its children's coordinates.
  CGraphicsTransform getGlobalTransform() const;
  CRect mapRectToFrame(const CRect& rect) const;

  // The process-wide switch that makes setDirty (true) invalidate at once; off by default and
  // never set by the kit itself.
  static void setInvalidateAtOnce(bool state);
  static bool invalidateAtOnce();

protected:
  template <typename F>
  void forEachViewListener(F&& f) {
    viewListeners.forEach(f);
  }
  bool hasViewListeners() const { return !viewListeners.empty(); }

private:
  using Attributes = std::unordered_map<CViewAttributeID, std::vector<uint8_t>>;

  void releaseController();

  CRect size;
  CRect mouseableArea;
  uint32_t flags{kMouseEnabled | kVisible};
  uint32_t autosizeFlags{kAutosizeNone};
  float alpha{1.f};
  CFrame* frame{nullptr};
  CView* parent{nullptr};
  SharedPointer<CBitmap> background;
  SharedPointer<CBitmap> disabledBackground;
  SharedPointer<CGraphicsPath> hitTestPath;
  Attributes attributes;
  DispatchList<IViewListener*> viewListeners;
};

// The views that asked for idle time (setWantsIdle) while attached are called every 33 ms
// on the UI thread, in registration order. The dispatcher and its timer exist only while a
// view is registered.
namespace IdleViewUpdater {
inline constexpr uint32_t kIdleRate = 1000 / 30;
void add(CView* view);
void remove(CView* view);
bool isRunning();
}  // namespace IdleViewUpdater

}  // namespace QPNGUI
