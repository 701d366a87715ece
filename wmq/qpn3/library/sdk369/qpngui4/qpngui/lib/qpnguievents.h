// Value types of mouse, key, cursor and drag events shared by the frame and its platform.
#pragma once

#include <cstdint>

namespace QPNGUI {

// Mouse buttons and modifier keys of an event.
struct CButtonState {
  static constexpr uint32_t kLButton = 0x2;
  static constexpr uint32_t kMButton = 0x4;
  static constexpr uint32_t kRButton = 0x8;
  static constexpr uint32_t kShift = 0x10;
  static constexpr uint32_t kControl = 0x20;
  static constexpr uint32_t kAlt = 0x40;
  static constexpr uint32_t kApple = 0x80;
  static constexpr uint32_t kButton4 = 0x100;
  static constexpr uint32_t kButton5 = 0x200;
  static constexpr uint32_t kDoubleClick = 0x400;
  static constexpr uint32_t kMouseWheelInverted = 0x800;

  uint32_t state{0};

  constexpr CButtonState() = default;
  constexpr CButtonState(uint32_t s) : state(s) {}
  constexpr uint32_t getButtonState() const { return state; }
  constexpr bool operator==(const CButtonState& o) const { return state == o.state; }
  constexpr bool operator!=(const CButtonState& o) const { return state != o.state; }
  constexpr CButtonState& operator|=(uint32_t bits) {
    state |= bits;
    return *this;
  }
};

enum CMouseEventResult : int32_t {
  kMouseEventNotImplemented = 0,
  kMouseEventHandled = 1,
  kMouseEventNotHandled = 2,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
  kMouseMoveEventHandledButDontNeedMoreEvents = 4,
};

enum CMouseWheelAxis : int32_t { kMouseWheelAxisX = 0, kMouseWheelAxisY = 1 };

// Key event: character (0 when none), virtual key (0 for plain characters), modifier bits.
struct KeyCode {
  int32_t character{0};
  uint8_t virt{0};
  uint8_t modifier{0};
};

enum CCursorType : int32_t {
  kCursorDefault = 0,
  kCursorWait = 1,
  kCursorHSize = 2,
  kCursorVSize = 3,
  kCursorSizeAll = 4,
  kCursorNESWSize = 5,
  kCursorNWSESize = 6,
  kCursorNotAllowed = 8,
  kCursorHand = 9,
};

enum DragResult : int32_t {
  kDragError = -1,
  kDragRefused = 0,
  kDragMoved = 1,
  kDragCopied = 2,
};

// Kind of the native parent window handed to a frame.
enum class PlatformType : int32_t {
  kHWND = 0,
  kDefaultNative = kHWND,
};

}  // namespace QPNGUI
