#include "ctooltipsupport.h"

#include <string>

#include "cframe.h"

namespace QPNGUI {

CTooltipSupport::CTooltipSupport(CFrame* f, uint32_t d)
    : timer(owned(new CQPNGUITimer(this, d, false))), frame(f), delay(d) {}

CTooltipSupport::~CTooltipSupport() {
  if (frame && frame->getPlatformFrame())
    frame->getPlatformFrame()->hideTooltip();
  timer->stop();
}

bool CTooltipSupport::hasTooltip(CView* view) const {
  uint32_t size = 0;
  return view && view->getAttributeSize(kCViewTooltipAttribute, size) && size > 0;
}

bool CTooltipSupport::tooltipOf(CView* view, CRect& rect, std::string& text) const {
  uint32_t size = 0;
  if (!view->getAttributeSize(kCViewTooltipAttribute, size) || size == 0)
    return false;
  // One byte more than the text, zero-filled, so that it ends with a terminator.
  std::string buffer(size + 1, '\0');
  uint32_t got = 0;
  if (!view->getAttribute(kCViewTooltipAttribute, size, buffer.data(), got))
    return false;
  text.assign(buffer.c_str());
  rect = view->getVisibleViewSize();
  view->getGlobalTransform().transform(rect);
  return true;
}

void CTooltipSupport::restart(uint32_t fireTime) {
  timer->stop();
  timer->setFireTime(fireTime);
  timer->start();
}

void CTooltipSupport::onMouseEntered(CView* view) {
  if (!hasTooltip(view))
    return;
  currentView = view;
  if (state == kHidden) {
    state = kShowing;
    restart(delay);
  } else if (state == kHiding) {
    state = kShowing;
    restart(kFollowDelay);
  }
}

void CTooltipSupport::onMouseExited(CView* view) {
  if (!view || view != currentView.get())
    return;
  if (state == kVisible || state == kHiding || state == kJustShown) {
    state = kHiding;
    restart(kHideDelay);
  } else {
    hideTooltip();
    timer->setFireTime(delay);
  }
  currentView = nullptr;
}

void CTooltipSupport::onMouseMoved(const CPoint& where) {
  const bool moved = where.x < lastMouse.x - kMoveTolerance || where.x >= lastMouse.x + kMoveTolerance ||
                     where.y < lastMouse.y - kMoveTolerance || where.y >= lastMouse.y + kMoveTolerance;
  if (currentView && state != kJustShown && moved) {
    if (state == kVisible) {
      state = kHiding;
      restart(kHideDelay);
    } else if (state == kShowing) {
      // The wait runs from the last real move.
      restart(delay);
    }
  }
  lastMouse = where;
}

void CTooltipSupport::onMouseDown(const CPoint&) {
  if (state == kHidden)
    return;
  hideTooltip();
  timer->setFireTime(delay);
}

void CTooltipSupport::hideTooltip() {
  state = kHidden;
  timer->stop();
  if (frame && frame->getPlatformFrame())
    frame->getPlatformFrame()->hideTooltip();
}

bool CTooltipSupport::showTooltip() {
  if (!currentView)
    return false;
  if (!currentView->isAttached()) {
    currentView = nullptr;
    return false;
  }
  CRect rect;
  std::string text;
  if (!tooltipOf(currentView, rect, text))
    return false;
  state = kVisible;
  if (frame && frame->getPlatformFrame())
    frame->getPlatformFrame()->showTooltip(rect, text.c_str());
  return true;
}

CBaseObject::CMessageResult CTooltipSupport::notify(CBaseObject*, IdStringPtr message) {
  if (message != CQPNGUITimer::kMsgTimer)
    return kMessageUnknown;
  switch (state) {
    case kHiding:
      hideTooltip();
      timer->setFireTime(delay);
      break;
    case kShowing: {
      if (currentView && !currentView->isAttached())
        currentView = nullptr;
      CRect rect;
      std::string text;
      if (currentView && tooltipOf(currentView, rect, text)) {
        state = kJustShown;
        if (frame && frame->getPlatformFrame())
          frame->getPlatformFrame()->showTooltip(rect, text.c_str());
        timer->setFireTime(kSettleDelay);  // keeps running with the new period
      } else {
        state = kHidden;
        timer->stop();
      }
      break;
    }
    case kJustShown:
      state = kVisible;
      timer->stop();
      timer->setFireTime(delay);
      break;
    case kHidden:
    case kVisible:
      break;
  }
  return kMessageNotified;
}

}  // namespace QPNGUI
