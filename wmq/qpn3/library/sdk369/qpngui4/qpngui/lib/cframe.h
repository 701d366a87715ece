// The root of a kit view tree: a container that owns the platform window, receives its
// events, and offers what concerns the whole tree: invalidation collected per event, work
// queued until the event ends, the modal view, the keyboard focus and its ring, the views
// under the mouse, observers and hooks, tooltips, zoom and the knob mode.
//
// Life: construct, open on a parent window, add content, events, close (which drops the
// creator's reference). UI thread only; one event at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "cviewcontainer.h"
#include "platform/iplatformframe.h"
#include "qpnguieditorinterface.h"

namespace QPNGUI {

class CTooltipSupport;
namespace Animation {
class Animator;
}

class IMouseObserver {
public:
  virtual ~IMouseObserver() = default;
  virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
  virtual void onMouseExited(CView* view, CFrame* frame) = 0;
  // Points are in the frame's content coordinates.
  virtual CMouseEventResult onMouseMoved(CFrame* frame, const CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult onMouseDown(CFrame* frame, const CPoint& where, const CButtonState& buttons) = 0;
};

class IKeyboardHook {
public:
  virtual ~IKeyboardHook() = default;
  // -1 not handled; 0 lets the later hooks be asked but keeps the key from the views.
  virtual int32_t onKeyDown(const KeyCode& code, CFrame* frame) = 0;
  virtual int32_t onKeyUp(const KeyCode& code, CFrame* frame) = 0;
};

class IScaleFactorChangedListener {
public:
  virtual ~IScaleFactorChangedListener() = default;
  virtual void onScaleFactorChanged(CFrame* frame, double newScaleFactor) = 0;
};

class IFocusViewObserver {
public:
  virtual ~IFocusViewObserver() = default;
  virtual void onFocusViewChanged(CFrame* frame, CView* newFocusView, CView* oldFocusView) = 0;
};

class IViewAddedRemovedObserver {
public:
  virtual ~IViewAddedRemovedObserver() = default;
  virtual void onViewAdded(CFrame* frame, CView* view) = 0;
  virtual void onViewRemoved(CFrame* frame, CView* view) = 0;
};

// Focus ring settings, stored as attributes of the frame.
inline constexpr CViewAttributeID kCViewFocusDrawingAttribute = makeAttributeID('v', 'f', 'd', 'e');
inline constexpr CViewAttributeID kCViewFocusWidthAttribute = makeAttributeID('v', 'f', 'w', 'i');
inline constexpr CViewAttributeID kCViewFocusColorAttribute = makeAttributeID('v', 'f', 'c', 'o');

class CFrame : public CViewContainer, public IPlatformFrameCallback {
public:
  // The rectangle is the frame's place in the parent window. The editor is not owned.
  CFrame(const CRect& size, QPNGUIEditorInterface* editor);
  // A copy of the container part that shares this frame's data; the data is torn down by
  // the last frame that holds it.
  CFrame(const CFrame& other);

  // False without a parent, when already attached, or when no window can be made.
  bool open(void* parent, PlatformType parentType = PlatformType::kDefaultNative);
  // Empties the tree, releases the window and drops one reference (normally deleting the
  // frame).
  void close();
  IPlatformFrame* getPlatformFrame() const;

  // The redraw step, run from the editor's idle timer: dirty views become window
  // invalidations.
  void idle();

  double getZoom() const;
  double getScaleFactor() const;
  // Only finite factors above 0; on a refused resize the old transform and size return.
  bool setZoom(double zoomFactor);
  // False when unchanged, refused by the editor or by the window.
  bool setSize(CCoord width, CCoord height);
  bool setPosition(CCoord x, CCoord y);
  int32_t getKnobMode() const;
  // The process-wide knob mode used when the editor has no preference.
  static void setDefaultKnobMode(int32_t mode);
  static int32_t getDefaultKnobMode();

  bool getCurrentMouseLocation(CPoint& where) const;
  CButtonState getCurrentMouseButtons() const;
  bool getWindowPosition(CCoord& x, CCoord& y) const;
  bool getWindowSize(CRect& size) const;
  bool getWindowSize(CRect* size) const;
  void setCursor(CCursorType type);
  // Scrolls on the window; where it cannot, src is invalidated.
  void scrollRect(const CRect& src, const CPoint& distance);
  void setClipboard(IDataPackage* data);
  SharedPointer<IDataPackage> getClipboard();

  // Tooltips shown after 1000 ms of rest.
  void enableTooltips(bool state);
  CTooltipSupport* getTooltipSupport() const;

  // Made on first use, released at teardown; views removed from the tree lose their
  // animations.
  Animation::Animator* getAnimator();

  // Queues f to run when the current event ends; false (nothing kept) outside events.
  bool doAfterEventProcessing(std::function<void()>&& f);
  bool doAfterEventProcessing(const std::function<void()>& f);
  bool isProcessingEvent() const;

  // Changes the focus; while the frame is inactive only the focus to restore is noted.
  void setFocusView(CView* view);
  CView* getFocusView() const;
  // A view: added to the frame and confining input; null: taken out (not released).
  bool setModalView(CView* view);
  CView* getModalView() const;
  // Forgets the modal view without the steps of setModalView (a popup that ends while
  // it is the modal view).
  void clearModalView();
  bool isActive() const;
  bool isWindowActive() const;

  bool focusDrawingEnabled() const;
  CColor getFocusColor() const;
  CCoord getFocusWidth() const;
  void setFocusDrawingEnabled(bool state);
  void setFocusColor(const CColor& color);
  void setFocusWidth(CCoord width);

  void registerMouseObserver(IMouseObserver* observer);
  void unregisterMouseObserver(IMouseObserver* observer);
  void registerKeyboardHook(IKeyboardHook* hook);
  void unregisterKeyboardHook(IKeyboardHook* hook);
  // Asks the keyboard hooks (last registered first) as onKeyDown does; -1 when none took
  // the key.
  int32_t keyboardHooksOnKeyDown(const KeyCode& key);
  void registerScaleFactorChangedListener(IScaleFactorChangedListener* listener);
  void unregisterScaleFactorChangedListener(IScaleFactorChangedListener* listener);
  void registerFocusViewObserver(IFocusViewObserver* observer);
  void unregisterFocusViewObserver(IFocusViewObserver* observer);
  void setViewAddedRemovedObserver(IViewAddedRemovedObserver* observer);
  IViewAddedRemovedObserver* getViewAddedRemovedObserver() const;

  // Called by the views as they are attached to and detached from the tree.
  void onViewAdded(CView* view);
  void onViewRemoved(CView* view);

  // ---- views under the mouse (window points) ----
  void checkMouseViews(const CPoint& where, const CButtonState& buttons);
  void clearMouseViews(const CPoint& where, const CButtonState& buttons, bool callMouseExit = true);
  void removeFromMouseViews(CView* view);
  void callMouseObserverMouseEntered(CView* view);
  void callMouseObserverMouseExited(CView* view);
  // Outermost first.
  std::vector<CView*> getMouseViews() const;

  void onActivate(bool state);

  // The invalidations of one event, handed to the window together at its end (or earlier
  // when more than 16 ms have passed since the last hand-over).
  class CollectInvalidRects {
  public:
    explicit CollectInvalidRects(CFrame* frame);
    ~CollectInvalidRects();
    CollectInvalidRects(const CollectInvalidRects&) = delete;
    CollectInvalidRects& operator=(const CollectInvalidRects&) = delete;

    void addRect(const CRect& rect);
    void flush();
    const std::vector<CRect>& getRects() const { return invalidRects; }

  private:
    SharedPointer<CFrame> frame;
    std::vector<CRect> invalidRects;
    uint32_t lastTicks;
  };
  static constexpr uint32_t kCollectFlushInterval = 16;
  // The installed collector is flushed first; collectors are not owned.
  void setCollectInvalidRects(CollectInvalidRects* collector);
  CollectInvalidRects* getCollectInvalidRects() const;

  // ---- CView / CViewContainer ----
  void beforeDelete() override;
  CBaseObject* newCopy() const override { return new CFrame(*this); }
  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void invalidRect(const CRect& rect) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  DragResult doDrag(IDataPackage* source, const CPoint& offset = CPoint(), CBitmap* dragBitmap = nullptr) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  int32_t onKeyUp(KeyCode& keyCode) override;
  bool attached(CView* parent) override;
  QPNGUIEditorInterface* getEditor() const override;
  bool removeView(CView* view, bool withForget = true) override;
  bool removeAll(bool withForget = true) override;
  CView* getViewAt(const CPoint& where, uint32_t options = 0) const override;
  CViewContainer* getContainerAt(const CPoint& where, uint32_t options = kSearchDeep) const override;
  bool hitTestSubViews(const CPoint& where, const CButtonState& buttons = CButtonState()) override;
  bool advanceNextFocusView(CView* oldFocus, bool reverse = false) override;
  void dumpHierarchy() override;

  // ---- IPlatformFrameCallback ----
  bool platformDrawRect(CDrawContext* context, const CRect& rect) override;
  CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                            const CButtonState& buttons) override;
  bool platformOnDrop(IDataPackage* drag, const CPoint& where) override;
  void platformOnDragEnter(IDataPackage* drag, const CPoint& where) override;
  void platformOnDragLeave(IDataPackage* drag, const CPoint& where) override;
  void platformOnDragMove(IDataPackage* drag, const CPoint& where) override;
  bool platformOnKeyDown(KeyCode& keyCode) override;
  bool platformOnKeyUp(KeyCode& keyCode) override;
  void platformOnActivate(bool state) override;
  void platformOnWindowActivate(bool state) override;
  void platformScaleFactorChanged(double newScaleFactor) override;

private:
  struct Impl;
  class EventScope;

  // The window point in content coordinates (through the inverse of the zoom).
  CPoint toContent(const CPoint& where) const;
  // Relative to the frame's corner, then through the inverse of the zoom.
  CPoint toDragPoint(const CPoint& where) const;

  std::shared_ptr<Impl> pImpl;
};

}  // namespace QPNGUI
