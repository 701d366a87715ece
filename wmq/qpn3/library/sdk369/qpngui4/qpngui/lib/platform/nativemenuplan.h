// What a native popup menu and a native edit field are made of, worked out without any
// window system: the Windows platform layer turns these plans into calls one for one, and
// the tests check them here.
//
// Menu: every (sub)menu owns a block of consecutive command ids as long as its entry count;
// blocks follow one another in build order (depth first, in item order), so a command id
// leads back to its menu and index. A submenu that contains one of its ancestors cannot be
// built and is left out of its parent.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../cgraphicstransform.h"
#include "../crect.h"
#include "iplatformoptionmenu.h"

namespace QPNGUI {

class CBitmap;

// Menus with this many entries or more get no column breaks.
inline constexpr int32_t kMaxEntriesForColumnBreaks = 160;

struct NativeMenuItemPlan {
  enum class Kind { separator, command, submenu };
  Kind kind{Kind::command};
  std::string title;  // with its number prefix
  bool columnBreak{false};
  bool grayed{false};    // a disabled entry
  bool disabled{false};  // a section title
  bool checked{false};
  int32_t commandId{-1};  // commands only
  int32_t submenu{-1};    // submenus: index into NativeMenuPlan::menus
  CBitmap* icon{nullptr};
};

struct NativeMenuPlan {
  struct Menu {
    COptionMenu* menu{nullptr};
    int32_t firstId{0};
    int32_t entryCount{0};
    std::vector<NativeMenuItemPlan> items;
  };
  // menus[0] is the menu the plan was made for; the others in build order.
  std::vector<Menu> menus;

  // The menu and index a command id stands for; no menu when no block holds it.
  PlatformOptionMenuResult resultForCommand(int32_t commandId) const;
};

NativeMenuPlan planNativeMenu(COptionMenu* menu);

// The title of the entry at position (from 0) with the menu's prefix numbers setting:
// 2 "%1d %s", 3 "%02d %s", 4 "%03d %s" of position + 1; any other setting leaves it alone.
std::string prefixedMenuTitle(int32_t prefixNumbers, int32_t position, const std::string& title);
bool menuColumnBreakBefore(int32_t entryCount, int32_t itemsPerColumn, int32_t position);

// Where the popup opens, in the frame window's client coordinates: the menu's rectangle
// mapped through its global transform, less the frame's top-left corner; its left edge and
// its top edge (popup style) or bottom edge (the menu opens below the control), each cut
// to a whole number.
struct NativeMenuPoint {
  int32_t x{0};
  int32_t y{0};
};
NativeMenuPoint planNativeMenuPoint(const CRect& viewSize, const CGraphicsTransform& globalTransform,
                                    const CPoint& frameTopLeft, bool popupStyle);

// The native edit field over a text edit view.
struct NativeEditFieldPlan {
  CRect rect;         // after centring
  double fontHeight;  // the font size, or the rectangle height - 3 when the font is taller
  int32_t left, top, width, height;  // the rectangle cut to whole numbers
};
NativeEditFieldPlan planNativeEditField(const CRect& size, const CPoint& textInset, double fontSize);

// Windows virtual keys to the kit's virtual keys; 0 for keys outside the table.
// The frame's table maps VK_PRIOR and VK_NEXT to page up and down and knows VK_MENU;
// the edit field's leaves out VK_PRIOR and VK_MENU and gives VK_NEXT as VKEY_NEXT.
uint8_t frameVirtualKeyFromWindows(uint32_t windowsKey);
uint8_t editFieldVirtualKeyFromWindows(uint32_t windowsKey);

}  // namespace QPNGUI
