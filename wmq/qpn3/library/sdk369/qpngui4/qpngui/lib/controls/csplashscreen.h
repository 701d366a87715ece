// A clickable area that shows a splash view as the frame's modal view and hides it again
// when the splash view is clicked. The value is the maximum while shown, the minimum while
// hidden. CAnimationSplashScreen fades the splash view in and out.
#pragma once

#include "ccontrol.h"

namespace QPNGUI {

class CSplashScreen : public CControl, public IControlListener {
public:
  // The splash view is a CDefaultSplashScreenView over toDisplay showing background.
  CSplashScreen(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, const CRect& toDisplay,
                const CPoint& offset = CPoint(0, 0));
  // Takes over the caller's reference to splashView.
  CSplashScreen(const CRect& size, IControlListener* listener, int32_t tag, CView* splashView);
  CSplashScreen(const CSplashScreen& other);
  ~CSplashScreen() override;

  virtual void hideSplash();
  virtual void setDisplayArea(const CRect& rect) { toDisplay = rect; }
  virtual CRect getDisplayArea() const { return toDisplay; }
  CView* getSplashView() const { return modalView; }

  // ---- CControl / CView ----
  CBaseObject* newCopy() const override { return new CSplashScreen(*this); }
  // Draws nothing.
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  // Only the left button hits.
  bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState()) override;
  using CControl::valueChanged;

  // ---- IControlListener: the splash view reports a click ----
  void valueChanged(CControl* control) override;

protected:
  CRect toDisplay;
  CPoint offset;
  CView* modalView{nullptr};
};

// Shows its background from an offset and reports a left click to its listener.
class CDefaultSplashScreenView : public CControl {
public:
  CDefaultSplashScreenView(const CRect& size, IControlListener* listener, CBitmap* background,
                           const CPoint& offset = CPoint(0, 0));
  CDefaultSplashScreenView(const CDefaultSplashScreenView& other);

  CBaseObject* newCopy() const override { return new CDefaultSplashScreenView(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

protected:
  CPoint offset;
};

class CAnimationSplashScreen : public CSplashScreen {
public:
  static constexpr IdStringPtr kAnimationName = "AnimationSplashScreenAnimation";

  // The splash view shows splashBitmap; the screen shows background.
  CAnimationSplashScreen(const CRect& size, int32_t tag, CBitmap* background, CBitmap* splashBitmap);

  // Index 0 (the only one) fades the splash view's alpha as (t / time)^2.
  virtual void setAnimationIndex(int32_t index) { animationIndex = index; }
  int32_t getAnimationIndex() const { return animationIndex; }
  virtual void setAnimationTime(int32_t milliseconds) { animationTime = milliseconds; }
  int32_t getAnimationTime() const { return animationTime; }
  virtual void setSplashBitmap(CBitmap* bitmap);
  CBitmap* getSplashBitmap() const;
  virtual void setSplashRect(const CRect& rect);
  CRect getSplashRect() const;
  // False when the screen is not attached or the index is not 0.
  virtual bool createAnimation(int32_t index, int32_t time, CView* splashView, bool removeViewAnimation);

  // ---- CSplashScreen / CView ----
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  // The splash view takes its bitmap's size, centred in the frame; the screen its own.
  bool sizeToFit() override;
  void hideSplash() override;

private:
  int32_t animationIndex{0};
  int32_t animationTime{500};
};

}  // namespace QPNGUI
