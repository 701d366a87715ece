// Native OpenGL child view, and the drawing layers some platforms offer to containers.
#pragma once

#include <cstdint>

#include "../crect.h"
#include "../qpnguibase.h"

namespace QPNGUI {

class IPlatformOpenGLView : public AtomicReferenceCounted {
public:
  virtual bool init(IOpenGLView* view, PixelFormat* pixelFormat = nullptr) = 0;
  virtual void remove() = 0;
  virtual void invalidRect(const CRect& rect) = 0;
  virtual void viewSizeChanged(const CRect& visibleSize) = 0;
  virtual bool makeContextCurrent() = 0;
  virtual bool lockContext() = 0;
  virtual bool unlockContext() = 0;
};

// How a platform view layer asks its owner to draw.
class IPlatformViewLayerDelegate {
public:
  virtual ~IPlatformViewLayerDelegate() = default;
  virtual void drawViewLayer(CDrawContext* context, const CRect& dirtyRect) = 0;
};

class IPlatformViewLayer : public AtomicReferenceCounted {
public:
  virtual void drawNow() = 0;
  virtual void invalidRect(const CRect& size) = 0;
  virtual void setSize(const CRect& size) = 0;
  virtual void setZIndex(uint32_t zIndex) = 0;
  virtual void setAlpha(float alpha) = 0;
  virtual void onScaleFactorChanged(double newScaleFactor) = 0;
};

}  // namespace QPNGUI
