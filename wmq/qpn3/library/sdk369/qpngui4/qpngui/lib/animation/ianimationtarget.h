// What an animation changes about a view: told when it starts, at each new position
// (usually 0 to 1) and when it ends or is cancelled.
#pragma once

#include "../qpnguifwd.h"

namespace QPNGUI::Animation {

class IAnimationTarget {
public:
  virtual ~IAnimationTarget() = default;
  virtual void animationStart(CView* view, IdStringPtr name) = 0;
  virtual void animationTick(CView* view, IdStringPtr name, float pos) = 0;
  virtual void animationFinished(CView* view, IdStringPtr name, bool wasCanceled) = 0;
};

}  // namespace QPNGUI::Animation
