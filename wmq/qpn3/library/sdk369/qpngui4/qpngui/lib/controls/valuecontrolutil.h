// Small rules shared by the kit's value controls (knobs, sliders, buttons, switches).
#pragma once

#include <cstdint>
#include <type_traits>

#include "../cbitmap.h"
#include "../cview.h"
#include "../qpnguievents.h"

namespace QPNGUI::ValueControl {

// Shift: the fine-drag and fine-step modifier of knobs and sliders.
inline constexpr uint32_t kZoomModifier = CButtonState::kShift;

// Of the five mouse buttons only the left one is down (modifiers may be held).
inline bool onlyLeftButton(const CButtonState& buttons) {
  return (buttons.getButtonState() & CButtonState::kAllMouseButtons) == CButtonState::kLButton;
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

// Fits the view to the width of the background it draws and to height; false without a
// background. height is a length, or a function of the background giving one.
template <class Height>
bool fitToBackground(CView& view, Height height) {
  CBitmap* bitmap = drawnBackground(view);
  if (!bitmap)
    return false;
  if constexpr (std::is_invocable_v<Height, const CBitmap&>)
    fitViewTo(view, bitmap->getWidth(), height(*bitmap));
  else
    fitViewTo(view, bitmap->getWidth(), height);
  return true;
}

// The step of an arrow key, without a modifier: -1 for left and down, +1 for up and right;
// a tenth of that with the zoom modifier. 0 for any other key.
inline float arrowKeyStep(const KeyCode& keyCode) {
  float step;
  switch (keyCode.virt) {
    case VKEY_LEFT:
    case VKEY_DOWN:
      step = -1.f;
      break;
    case VKEY_UP:
    case VKEY_RIGHT:
      step = 1.f;
      break;
    default:
      return 0.f;
  }
  if (buttonsFromKeyModifiers(keyCode.modifier).getButtonState() & kZoomModifier)
    step *= 0.1f;
  return step;
}

// A wheel's distance, a tenth of it with the zoom modifier.
inline float wheelStep(float distance, const CButtonState& buttons) {
  return (buttons.getButtonState() & kZoomModifier) ? distance * 0.1f : distance;
}

// A zoom (fine-drag) factor of 0 or less would stop or reverse a drag: it counts as 1.
inline float usableZoomFactor(float zoom) { return zoom > 0.f ? zoom : 1.f; }

}  // namespace QPNGUI::ValueControl
