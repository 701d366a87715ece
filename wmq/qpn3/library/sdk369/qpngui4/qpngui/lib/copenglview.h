// A view whose content is drawn by OpenGL into a platform OpenGL child view. The platform
// view exists while the view is attached and shown; a subclass supplies drawOpenGL.
//
// UI thread only; drawOpenGL runs with the platform view's context current and locked.
#pragma once

#include <cstdint>

#include "cframe.h"
#include "cview.h"
#include "platform/iplatformopenglview.h"

namespace QPNGUI {

// What a subclass asks of the platform's OpenGL context; null is the platform default.
struct PixelFormat {
  enum Flags : uint32_t { kAccelerated = 1 << 0, kMultiSample = 1 << 1 };
  uint32_t depthBufferSize{32};
  uint32_t stencilBufferSize{0};
  uint32_t samples{0};
  uint32_t flags{0};
};

class IOpenGLView {
public:
  virtual ~IOpenGLView() = default;
  virtual void drawOpenGL(const CRect& updateRect) = 0;
  virtual void reshape() = 0;
};

class COpenGLView : public CView, public IOpenGLView, public IScaleFactorChangedListener {
public:
  explicit COpenGLView(const CRect& size);
  ~COpenGLView() override;

  // Not copyable.
  CBaseObject* newCopy() const override { return nullptr; }
  // With a platform view: moved to its origin, scaled to its pixels and passed to it.
  void invalidRect(const CRect& rect) override;
  // Showing an attached view makes a new platform view, hiding it destroys the old one.
  void setVisible(bool state) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void parentSizeChanged() override;
  bool removed(CView* parent) override;
  // False when no platform view could be made.
  bool attached(CView* parent) override;

  virtual void platformOpenGLViewCreated() {}
  virtual void platformOpenGLViewWillDestroy() {}
  virtual void platformOpenGLViewSizeChanged() {}
  virtual PixelFormat* getPixelFormat() { return nullptr; }

  // ---- IOpenGLView ----
  void reshape() override;
  // ---- IScaleFactorChangedListener ----
  void onScaleFactorChanged(CFrame* frame, double newScaleFactor) override;

  IPlatformOpenGLView* getPlatformOpenGLView() const { return platformOpenGLView; }
  double getScaleFactor() const { return scaleFactor; }

private:
  bool createPlatformOpenGLView();
  bool destroyPlatformOpenGLView();
  void updatePlatformOpenGLViewSize();
  // Context locked and current around platformOpenGLViewSizeChanged.
  void notifySizeChanged();

  double scaleFactor{1.};
  SharedPointer<IPlatformOpenGLView> platformOpenGLView;
};

}  // namespace QPNGUI
