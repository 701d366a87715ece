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
  // The five mouse buttons.
  static constexpr uint32_t kAllMouseButtons = kLButton | kMButton | kRButton | kButton4 | kButton5;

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
using QpnKeyCode = KeyCode;

// Virtual keys of KeyCode::virt; 0 is none. The platform maps its own key codes to these.
enum QpnVirtualKey : uint8_t {
  VKEY_BACK = 1,
  VKEY_TAB,
  VKEY_CLEAR,
  VKEY_RETURN,
  VKEY_PAUSE,
  VKEY_ESCAPE,
  VKEY_SPACE,
  VKEY_NEXT,
  VKEY_END,
  VKEY_HOME,
  VKEY_LEFT,
  VKEY_UP,
  VKEY_RIGHT,
  VKEY_DOWN,
  VKEY_PAGEUP,
  VKEY_PAGEDOWN,
  VKEY_SELECT,
  VKEY_PRINT,
  VKEY_ENTER,
  VKEY_SNAPSHOT,
  VKEY_INSERT,
  VKEY_DELETE,
  VKEY_HELP,
  VKEY_NUMPAD0,
  VKEY_NUMPAD1,
  VKEY_NUMPAD2,
  VKEY_NUMPAD3,
  VKEY_NUMPAD4,
  VKEY_NUMPAD5,
  VKEY_NUMPAD6,
  VKEY_NUMPAD7,
  VKEY_NUMPAD8,
  VKEY_NUMPAD9,
  VKEY_MULTIPLY,
  VKEY_ADD,
  VKEY_SEPARATOR,
  VKEY_SUBTRACT,
  VKEY_DECIMAL,
  VKEY_DIVIDE,
  VKEY_F1,
  VKEY_F2,
  VKEY_F3,
  VKEY_F4,
  VKEY_F5,
  VKEY_F6,
  VKEY_F7,
  VKEY_F8,
  VKEY_F9,
  VKEY_F10,
  VKEY_F11,
  VKEY_F12,
  VKEY_NUMLOCK,
  VKEY_SCROLL,
  VKEY_SHIFT,
  VKEY_CONTROL,
  VKEY_ALT,
  VKEY_EQUALS,
};
static_assert(VKEY_NUMPAD0 == 24 && VKEY_F1 == 40 && VKEY_EQUALS == 57);

// Modifier bits of KeyCode::modifier.
enum QpnModifier : uint8_t {
  MODIFIER_SHIFT = 1,
  MODIFIER_ALTERNATE = 2,
  MODIFIER_CONTROL = 8,
};

enum CCursorType : int32_t {
  kCursorDefault = 0,
  kCursorWait = 1,
  kCursorHSize = 2,
  kCursorVSize = 3,
  kCursorSizeAll = 4,
  kCursorNESWSize = 5,
  kCursorNWSESize = 6,
  kCursorCopy = 7,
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
  // The given window itself becomes the frame's window.
  kHWNDTopLevel = 4,
  kDefaultNative = kHWND,
};

}  // namespace QPNGUI
