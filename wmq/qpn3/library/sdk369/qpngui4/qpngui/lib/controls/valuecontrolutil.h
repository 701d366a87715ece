// Small rules shared by the kit's value controls (knobs, sliders, buttons, switches).
#pragma once

#include <cstdint>

#include "../cview.h"
#include "../qpnguievents.h"

namespace QPNGUI::ValueControl {

// Shift: the fine-drag and fine-step modifier of knobs and sliders.
inline constexpr uint32_t kZoomModifier = CButtonState::kShift;

inline constexpr uint32_t kAllMouseButtons = CButtonState::kLButton | CButtonState::kMButton | CButtonState::kRButton |
                                             CButtonState::kButton4 | CButtonState::kButton5;

// Of the five mouse buttons only the left one is down (modifiers may be held).
inline bool onlyLeftButton(const CButtonState& buttons) {
  return (buttons.getButtonState() & kAllMouseButtons) == CButtonState::kLButton;
}

inline bool hasLeftButton(const CButtonState& buttons) {
  return (buttons.getButtonState() & CButtonState::kLButton) != 0;
}

// Key modifiers as mouse modifier bits: shift 1 -> 16, alternate 2 -> 64, command 4 -> 128,
// control 8 -> 32.
inline CButtonState buttonsFromKeyModifiers(uint8_t modifier) {
  uint32_t state = 0;
  if (modifier & 1)
    state |= CButtonState::kShift;
  if (modifier & 2)
    state |= CButtonState::kAlt;
  if (modifier & 4)
    state |= CButtonState::kApple;
  if (modifier & 8)
    state |= CButtonState::kControl;
  return CButtonState(state);
}

// The background a control draws: the disabled one while mouse input is off and one is set.
inline CBitmap* drawnBackground(const CView& view) {
  if (view.getDisabledBackground() && !view.getMouseEnabled())
    return view.getDisabledBackground();
  return view.getBackground();
}

// Keeps the top-left corner and takes width x height, as view size and mouseable area.
inline void fitViewTo(CView& view, CCoord width, CCoord height) {
  const CRect& size = view.getViewSize();
  const CRect r(size.left, size.top, size.left + width, size.top + height);
  view.setViewSize(r, true);
  view.setMouseableArea(r);
}

// A zoom (fine-drag) factor of 0 or less would stop or reverse a drag: it counts as 1.
inline float usableZoomFactor(float zoom) { return zoom > 0.f ? zoom : 1.f; }

}  // namespace QPNGUI::ValueControl
