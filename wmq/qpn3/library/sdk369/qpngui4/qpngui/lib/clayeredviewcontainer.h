// A container that draws into a platform view layer of its own where the platform offers
// one (the layer calls back through drawViewLayer); elsewhere, as under the Win32 frame, it
// draws and invalidates like an ordinary container but keeps its listener registrations.
// The layer exists only while the container is attached.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "cframe.h"
#include "cviewcontainer.h"
#include "platform/iplatformopenglview.h"

namespace QPNGUI {

class CLayeredViewContainer : public CViewContainer,
                              public IPlatformViewLayerDelegate,
                              public IViewContainerListenerAdapter,
                              public IScaleFactorChangedListener {
public:
  explicit CLayeredViewContainer(const CRect& size);
  ~CLayeredViewContainer() override;

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void invalidRect(const CRect& rect) override;
  void invalid() override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void parentSizeChanged() override;
  void setAlphaValue(float alpha) override;
  bool removed(CView* parent) override;
  bool attached(CView* parent) override;

  // ---- IPlatformViewLayerDelegate ----
  void drawViewLayer(CDrawContext* context, const CRect& dirtyRect) override;
  // ---- IScaleFactorChangedListener ----
  void onScaleFactorChanged(CFrame* frame, double newScaleFactor) override;
  // ---- IViewContainerListener: a transform change of an ancestor moves the layer ----
  void viewContainerTransformChanged(CViewContainer* container) override;

  void setZIndex(uint32_t zIndex);
  uint32_t getZIndex() const { return zIndex; }
  // Own transform after those of every ancestor from the frame down.
  CGraphicsTransform getDrawTransform() const;
  IPlatformViewLayer* getPlatformLayer() const { return layer; }
  CLayeredViewContainer* getParentLayerView() const { return parentLayerView; }

private:
  void registerWithAncestors(bool state);
  void updateLayerSize();

  SharedPointer<IPlatformViewLayer> layer;
  CLayeredViewContainer* parentLayerView{nullptr};
  uint32_t zIndex{0};
};

}  // namespace QPNGUI
