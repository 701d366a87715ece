// Shows a view's tooltip (attribute kCViewTooltipAttribute) after the mouse has rested on it,
// and hides it when the mouse leaves, moves away or presses. Owned by a frame while its
// tooltips are on; the frame's input routing reports the mouse to it.
#pragma once

#include <cstdint>

#include "cpoint.h"
#include "cqpnguitimer.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CFrame;
class CView;

class CTooltipSupport : public CBaseObject {
public:
  enum State : int32_t {
    kHidden = 0,      // no tooltip; timer stopped
    kVisible = 1,     // shown and settled; timer stopped
    kHiding = 2,      // about to go; timer runs with kHideDelay
    kShowing = 3,     // waiting to show; timer runs with the delay (or kFollowDelay)
    kJustShown = 4,   // shown less than kSettleDelay ago; moves are ignored
  };
  static constexpr uint32_t kHideDelay = 200;
  static constexpr uint32_t kFollowDelay = 50;
  static constexpr uint32_t kSettleDelay = 100;
  // A move of this many points on either axis away from the last position counts.
  static constexpr CCoord kMoveTolerance = 2;

  CTooltipSupport(CFrame* frame, uint32_t delay = 1000);
  ~CTooltipSupport() override;

  void onMouseEntered(CView* view);
  void onMouseExited(CView* view);
  // where is in the frame's content coordinates.
  void onMouseMoved(const CPoint& where);
  void onMouseDown(const CPoint& where);
  void hideTooltip();
  // Shows the current view's tooltip at once; false without a current (attached) view or
  // text.
  bool showTooltip();

  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override { return nullptr; }

  State getState() const { return state; }
  CView* getCurrentView() const { return currentView; }
  uint32_t getDelay() const { return delay; }

private:
  bool hasTooltip(CView* view) const;
  // The visible rectangle in frame coordinates and the text; false without text.
  bool tooltipOf(CView* view, CRect& rect, std::string& text) const;
  void restart(uint32_t fireTime);

  SharedPointer<CQPNGUITimer> timer;
  CFrame* frame;
  SharedPointer<CView> currentView;
  uint32_t delay;
  State state{kHidden};
  CPoint lastMouse;
};

}  // namespace QPNGUI
