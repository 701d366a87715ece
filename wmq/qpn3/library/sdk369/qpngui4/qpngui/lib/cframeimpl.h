// The data of a frame (shared with its copies). Internal to the frame's sources.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "animation/animator.h"
#include "cframe.h"
#include "ctooltipsupport.h"

namespace QPNGUI {

struct CFrame::Impl {
  SharedPointer<IPlatformFrame> platformFrame;
  QPNGUIEditorInterface* editor{nullptr};
  IViewAddedRemovedObserver* viewAddedRemovedObserver{nullptr};
  SharedPointer<CTooltipSupport> tooltips;
  SharedPointer<Animation::Animator> animator;
  CView* modalView{nullptr};
  CView* focusView{nullptr};
  CView* pendingFocusView{nullptr};
  CollectInvalidRects* collectInvalidRects{nullptr};
  std::vector<SharedPointer<CView>> mouseViews;
  DispatchList<CView*> windowActiveStateChangeViews;
  DispatchList<IScaleFactorChangedListener*> scaleFactorChangedListeners;
  DispatchList<IMouseObserver*> mouseObservers;
  DispatchList<IFocusViewObserver*> focusViewObservers;
  DispatchList<IKeyboardHook*> keyboardHooks;
  std::deque<std::function<void()>> postEventQueue;
  double userScaleFactor{1.};
  double platformScaleFactor{1.};
  bool active{false};
  bool windowActive{false};
  bool inEventProcessing{false};
};

// One platform event: marks the frame busy, collects its invalidations and runs the queued
// work at its end. Holds the frame for its whole length, so a frame released by a handler
// goes only afterwards.
class CFrame::EventScope {
public:
  explicit EventScope(CFrame* frame);
  ~EventScope();
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

private:
  SharedPointer<CFrame> frame;
  std::shared_ptr<Impl> data;
  bool savedInEvent;
  std::unique_ptr<CollectInvalidRects> collector;
};

}  // namespace QPNGUI
