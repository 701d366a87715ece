// The native window of a frame, and the interface through which it reports its events.
#pragma once

#include "../crect.h"
#include "../idatapackage.h"
#include "../qpnguibase.h"
#include "../qpnguievents.h"
#include "iplatformopenglview.h"
#include "iplatformoptionmenu.h"
#include "iplatformtextedit.h"

namespace QPNGUI {

class IPlatformFrameCallback {
public:
  virtual bool platformDrawRect(CDrawContext* context, const CRect& rect) = 0;
  virtual CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons) = 0;
  virtual bool platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                    const CButtonState& buttons) = 0;
  virtual bool platformOnDrop(IDataPackage* drag, const CPoint& where) = 0;
  virtual void platformOnDragEnter(IDataPackage* drag, const CPoint& where) = 0;
  virtual void platformOnDragLeave(IDataPackage* drag, const CPoint& where) = 0;
  virtual void platformOnDragMove(IDataPackage* drag, const CPoint& where) = 0;
  virtual bool platformOnKeyDown(KeyCode& keyCode) = 0;
  virtual bool platformOnKeyUp(KeyCode& keyCode) = 0;
  virtual void platformOnActivate(bool state) = 0;
  virtual void platformOnWindowActivate(bool state) = 0;
  virtual void platformScaleFactorChanged(double newScaleFactor) = 0;

protected:
  ~IPlatformFrameCallback() = default;
};

class IPlatformFrame : public AtomicReferenceCounted {
public:
  // Makes the native child window of a frame in parent; it reports its events to frame.
  // Null when no window can be made. Releasing the last reference destroys the window.
  static SharedPointer<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback* frame, const CRect& size,
                                                           void* parent, PlatformType parentType);

  // Top-left corner of the window in screen coordinates.
  virtual bool getGlobalPosition(CPoint& pos) const = 0;
  virtual bool setSize(const CRect& newSize) = 0;
  // Window rectangle with its top-left corner in the parent's client coordinates.
  virtual bool getSize(CRect& size) const = 0;
  // Relative to the window's top-left corner; false without a window.
  virtual bool getCurrentMousePosition(CPoint& mousePosition) const = 0;
  // ORs the physical buttons and modifier keys into buttons.
  virtual bool getCurrentMouseButtons(CButtonState& buttons) const = 0;
  virtual bool setMouseCursor(CCursorType type) = 0;
  // Window pixels; nothing for an empty rectangle; false while the window refuses.
  virtual bool invalidRect(const CRect& rect) = 0;
  // "\n" pairs (backslash, n) in the text become line breaks.
  virtual bool showTooltip(const CRect& rect, UTF8StringPtr utf8Text) = 0;
  virtual bool hideTooltip() = 0;
  // The native window handle.
  virtual void* getPlatformRepresentation() const = 0;

  virtual SharedPointer<IPlatformTextEdit> createPlatformTextEdit(IPlatformTextEditCallback* textEdit) = 0;
  virtual SharedPointer<IPlatformOptionMenu> createPlatformOptionMenu() = 0;
  virtual SharedPointer<IPlatformOpenGLView> createPlatformOpenGLView() = 0;
  // Null where the platform offers no layers.
  virtual SharedPointer<IPlatformViewLayer> createPlatformViewLayer(IPlatformViewLayerDelegate* drawDelegate,
                                                                    IPlatformViewLayer* parentLayer = nullptr) = 0;
  // A new offscreen context (count 1, owned by the caller), or null.
  virtual COffscreenContext* createOffscreenContext(CCoord width, CCoord height, double scaleFactor = 1.) = 0;

  // Runs a copy drag of the package with an optional drag image; the platform keeps a
  // reference to the package while the drag runs.
  virtual DragResult doDrag(IDataPackage* source, const CPoint& offset, CBitmap* dragBitmap) = 0;
  virtual DragResult doDrag(IDataPackage* source) = 0;

  // Moves the pixels of src by distance; false when the platform cannot (the caller then
  // invalidates src).
  virtual bool scrollRect(const CRect& src, const CPoint& distance) = 0;
  // Puts data on the system clipboard where the platform has one; the Win32 frame ignores it.
  virtual void setClipboard(IDataPackage* data) = 0;
  // Null when the platform offers none.
  virtual SharedPointer<IDataPackage> getClipboard() = 0;
  virtual PlatformType getPlatformType() const = 0;
};

}  // namespace QPNGUI
