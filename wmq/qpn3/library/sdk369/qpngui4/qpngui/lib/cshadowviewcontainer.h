// A container that draws a soft drop shadow of its children below them. The shadow image is
// the children drawn offscreen (shifted by the offset), turned black with their own alpha and
// blurred by three box blurs; it becomes the container's background, drawn at the shadow
// intensity. It is rendered again only when the scale factor changes or something marks it
// stale (attachment, size changes, children added, removed or reordered, offset or blur).
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "cframe.h"
#include "cviewcontainer.h"

namespace QPNGUI {

class CShadowViewContainer : public CViewContainer,
                             public IScaleFactorChangedListener,
                             public IViewContainerListenerAdapter {
public:
  explicit CShadowViewContainer(const CRect& size);
  // Intensity and blur size; the offset starts at (0, 0).
  CShadowViewContainer(const CShadowViewContainer& other);

  void beforeDelete() override;
  // A child's size change marks the shadow stale.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return new CShadowViewContainer(*this); }
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool removed(CView* parent) override;
  bool attached(CView* parent) override;
  // The shadow image at the shadow intensity; nothing while the image is being rendered.
  void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;

  virtual void setShadowOffset(const CPoint& offset);
  // Only the alpha of the drawn image: no new rendering.
  virtual void setShadowIntensity(float intensity);
  virtual void setShadowBlurSize(CCoord size);

  const CPoint& getShadowOffset() const { return shadowOffset; }
  float getShadowIntensity() const { return shadowIntensity; }
  CCoord getShadowBlurSize() const { return shadowBlurSize; }
  // 0 until the next drawing renders a new image.
  CCoord getScaleFactorUsed() const { return scaleFactorUsed; }

  // Three box sizes whose successive blurs approximate a Gaussian blur of that standard
  // deviation.
  static std::array<int32_t, 3> boxBlurSizes(CCoord sigma);

  void onScaleFactorChanged(CFrame* frame, double newScaleFactor) override;
  void viewContainerViewAdded(CViewContainer* container, CView* view) override;
  void viewContainerViewRemoved(CViewContainer* container, CView* view) override;
  void viewContainerViewZOrderChanged(CViewContainer* container, CView* view) override;

private:
  void markStale(CViewContainer* container);
  // False when no offscreen context could be made.
  bool renderShadow(double scaleFactor);

  bool dontDrawBackground{false};
  CPoint shadowOffset;
  float shadowIntensity{0.3f};
  CCoord shadowBlurSize{4};
  CCoord scaleFactorUsed{0};
};

}  // namespace QPNGUI
