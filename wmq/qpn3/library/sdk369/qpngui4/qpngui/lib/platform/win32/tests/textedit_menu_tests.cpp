// The native edit field (placement, font, keys, changes, focus loss) and the native popup
// menu (ids, column breaks, checks, icons; dismissal and the command's way back).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qpngui/lib/cbitmap.h"
#include "qpngui/lib/cfont.h"
#include "qpngui/lib/cframe.h"
#include "qpngui/lib/controls/ctextedit.h"
#include "qpngui/lib/controls/coptionmenu.h"
#include "qpngui/lib/platform/win32/gdiplusbitmap.h"
#include "qpngui/lib/platform/win32/gdiplusglobals.h"
#include "qpngui/lib/platform/win32/win32frame.h"
#include "qpngui/lib/platform/win32/win32optionmenu.h"
#include "qpngui/lib/platform/win32/win32textedit.h"
#include "window_fixtures.h"

namespace QPNGUI {
namespace {

// Plays the control behind a Win32TextEdit. A test sets the plain fields before it opens the
// editor, the getters answer from them, and the key, change and focus calls append to log in the
// order they arrive. It also holds the reference that keeps the editor alive, so a test ends the
// editing by clearing edit.
class EditCallback : public IPlatformTextEditCallback {
public:
  CColor platformGetBackColor() const override { return CColor(10, 20, 30); }
  CColor platformGetFontColor() const override { return CColor(0, 0, 0); }
  CFontDesc* platformGetFont() const override { return font; }
  CHoriTxtAlign platformGetHoriTxtAlign() const override { return align; }
  const UTF8String& platformGetText() const override { return text; }
  const UTF8String& platformGetPlaceholderText() const override { return placeholder; }
  CRect platformGetSize() const override { return size; }
  CRect platformGetVisibleSize() const override { return size; }
  CPoint platformGetTextInset() const override { return inset; }
  void platformLooseFocus(bool returnPressed) override {
    log.push_back(returnPressed ? "loose 1" : "loose 0");
    edit = nullptr;  // the control ends the editing: the last reference goes
  }
  // Claims Return and Escape by returning true. Any other key is logged as well, but the false
  // result leaves it to the native control.
  bool platformOnKeyDown(const KeyCode& key) override {
    log.push_back("key " + std::to_string(key.virt));
    return key.virt == VKEY_RETURN || key.virt == VKEY_ESCAPE;
  }
  void platformTextDidChange() override { log.push_back("changed"); }
  bool platformIsSecureTextEdit() override { return secure; }

  SharedPointer<CFontDesc> font = makeOwned<CFontDesc>("Arial", 10);
  CHoriTxtAlign align{kCenterText};
  // Six bytes of UTF-8 but five characters, so a mix-up of byte and character counts shows in the
  // selection test.
  UTF8String text{"h\xC3\xA9llo"};
  UTF8String placeholder;
  // The half-pixel top and bottom make the centred field land on whole pixels with the 10-point
  // font.
  CRect size{20, 0.5, 120, 20.5};
  CPoint inset{0, 0};
  bool secure{false};
  std::vector<std::string> log;
  // Declared last and so destroyed first: the editor goes while the font, the texts and the log it
  // may still use exist.
  SharedPointer<Win32TextEdit> edit;
};

class Win32TextEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = owned(new Win32Frame(&frameCallback, CRect(0, 0, 300, 100), host.hwnd, PlatformType::kHWND));
    ASSERT_NE(frame->getHWND(), nullptr);
  }
  // Creates the editor and gives callback the reference to it, which replaces an earlier editor.
  // Returns the native control, or null if none was made.
  HWND open() {
    callback.edit = owned(new Win32TextEdit(frame->getHWND(), &callback));
    return callback.edit->getPlatformControl();
  }
  // Reads the text straight from the window, past the editor's own getText. The 300 characters
  // leave room for the field's limit of 255 and the final zero.
  std::wstring controlText(HWND control) {
    wchar_t buffer[300] = {};
    GetWindowTextW(control, buffer, 300);
    return buffer;
  }

  // The order matters at teardown: members go in reverse, so the editor held by callback is
  // released first, then the frame, and the host window last.
  test::HostWindow host;
  test::RecordingFrameCallback frameCallback;
  SharedPointer<Win32Frame> frame;
  EditCallback callback;
};

TEST_F(Win32TextEditTest, FieldIsCentredForItsFontAndSetUp) {
  HWND control = open();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(GetParent(control), frame->getHWND());
  RECT r{};
  GetWindowRect(control, &r);
  // GetWindowRect gives screen coordinates. The RECT is passed as two points, which turns both
  // corners into the frame's client coordinates.
  MapWindowPoints(HWND_DESKTOP, frame->getHWND(), reinterpret_cast<POINT*>(&r), 2);
  // Height 20, font 10: each edge moves in by (20 - 10 - 3) / 2 = 3.5, so top 0.5 + 3.5 = 4,
  // bottom 20.5 - 3.5 = 17, height 13.
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 13);

  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW logFont{};
  GetObjectW(font, sizeof(logFont), &logFont);
  // A negative lfHeight asks for a character height rather than a cell height, so size 10 becomes
  // -10.
  EXPECT_EQ(logFont.lfHeight, -10);
  EXPECT_STREQ(logFont.lfFaceName, L"Arial");
  EXPECT_EQ(SendMessageW(control, EM_GETLIMITTEXT, 0, 0), 255);
  EXPECT_EQ(SendMessageW(control, EM_GETMARGINS, 0, 0), 0);
  // Start values that no correct answer has, so the checks below fail if the control does not fill
  // them in.
  DWORD start = 99, end = 99;
  SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  // The whole text is selected on opening. The end is 5, counted in UTF-16 units, though the UTF-8
  // source has 6 bytes.
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(controlText(control), L"h\u00E9llo");
  EXPECT_EQ(GetFocus(), control);
  // With this answer a dialog's message loop leaves Return, Escape and Tab to the field instead of
  // using them for navigation.
  EXPECT_EQ(SendMessageW(control, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & (ES_CENTER | ES_RIGHT | ES_PASSWORD), ES_CENTER);
}

TEST_F(Win32TextEditTest, AlignmentAndSecureStyle) {
  const struct {
    CHoriTxtAlign align;
    bool secure;
    // ES_LEFT is 0, so for the left-aligned case the masked style must have none of the three bits
    // set.
    LONG style;
  } cases[] = {
      {kLeftText, false, ES_LEFT},
      {kRightText, false, ES_RIGHT},
      {kCenterText, true, ES_CENTER | ES_PASSWORD},
  };
  for (const auto& c : cases) {
    callback.align = c.align;
    callback.secure = c.secure;
    HWND control = open();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & (ES_CENTER | ES_RIGHT | ES_PASSWORD), c.style) << c.align;
    // Dropping the reference must destroy the native window at once, and it clears the way for the
    // next case.
    callback.edit = nullptr;
    EXPECT_FALSE(IsWindow(control));
  }
}

TEST_F(Win32TextEditTest, TypingReportsTheChange) {
  HWND control = open();
  // WM_CHAR is sent directly because no message loop runs here to make it from a key press. The
  // field opens with everything selected, so one character replaces all five.
  SendMessageW(control, WM_CHAR, 'x', 1);  // replaces the selected text
  EXPECT_EQ(callback.log, (std::vector<std::string>{"changed"}));
  EXPECT_EQ(callback.edit->getText(), UTF8String("x"));

  // The result of setText tells whether the text differed: "x" is already there and gives false,
  // the next call gives true.
  EXPECT_FALSE(callback.edit->setText("x"));  // unchanged
  EXPECT_TRUE(callback.edit->setText("caf\xC3\xA9"));
  EXPECT_EQ(controlText(control), L"caf\u00E9");
  EXPECT_EQ(callback.edit->getText(), UTF8String("caf\xC3\xA9"));
}

TEST_F(Win32TextEditTest, KeysOfItsTableGoToTheCallbackFirst) {
  HWND control = open();
  // Return is consumed by the callback: the control never sees it.
  EXPECT_EQ(SendMessageW(control, WM_KEYDOWN, VK_RETURN, 1), 0);
  // VK_NEXT is VKEY_NEXT here; VK_PRIOR and letters are not offered.
  SendMessageW(control, WM_KEYDOWN, VK_NEXT, 1);
  // These two must reach the control without a log entry, so the log ends up with Return as 4 and
  // VK_NEXT as 8 and nothing else.
  SendMessageW(control, WM_KEYDOWN, VK_PRIOR, 1);
  SendMessageW(control, WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(callback.log, (std::vector<std::string>{"key 4", "key 8"}));
  // The 'A' key leaves no letter behind: a character comes from WM_CHAR, which TranslateMessage
  // would have to create from the key message.
  EXPECT_EQ(controlText(control), L"h\u00E9llo");
}

TEST_F(Win32TextEditTest, FocusLossEndsTheEditingAndTheEditSurvivesItsRelease) {
  HWND control = open();
  ASSERT_EQ(GetFocus(), control);
  // SetFocus delivers the focus loss before it returns, so the log can be checked without pumping
  // messages. The callback drops the last reference in the middle of that delivery, so the editor
  // has to get through its own release there.
  SetFocus(frame->getHWND());
  EXPECT_EQ(callback.log, (std::vector<std::string>{"loose 0"}));
  EXPECT_EQ(callback.edit, nullptr);
  EXPECT_FALSE(IsWindow(control));
}

TEST_F(Win32TextEditTest, NoControlWithoutAParentWindow) {
  // Without a parent no window is made. The editor must still answer: setText refuses, and getText
  // falls back to the text of the callback.
  callback.edit = owned(new Win32TextEdit(nullptr, &callback));
  EXPECT_EQ(callback.edit->getPlatformControl(), nullptr);
  EXPECT_FALSE(callback.edit->setText("other"));
  EXPECT_EQ(callback.edit->getText(), callback.text);
}

TEST(Win32TextEditInAFrame, ReturnEndsTheEditingFromInsideTheFieldsOwnProcedure) {
  test::HostWindow host;
  auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
  auto* edit = new CTextEdit(CRect(10, 10, 110, 30), nullptr, 1, "abc");
  frame->addView(edit);
  ASSERT_TRUE(frame->open(host.hwnd));
  HWND frameWindow = static_cast<HWND>(frame->getPlatformFrame()->getPlatformRepresentation());

  // A click at (20, 20) lies inside the control's rectangle of 10 to 110 by 10 to 30 and opens its
  // native field.
  SendMessageW(frameWindow, WM_LBUTTONDOWN, MK_LBUTTON, test::pointParam(20, 20));
  SendMessageW(frameWindow, WM_LBUTTONUP, 0, test::pointParam(20, 20));
  auto* field = dynamic_cast<Win32TextEdit*>(edit->getPlatformTextEdit());
  ASSERT_NE(field, nullptr);
  HWND control = field->getPlatformControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(GetFocus(), control);
  EXPECT_TRUE(frame->isActive());  // the focus went into a child of the frame window

  SendMessageW(control, WM_CHAR, 'x', 1);
  // Return: the control ends the editing and releases the field while its procedure runs.
  EXPECT_EQ(SendMessageW(control, WM_KEYDOWN, VK_RETURN, 1), 0);
  EXPECT_EQ(edit->getPlatformTextEdit(), nullptr);
  EXPECT_FALSE(IsWindow(control));
  EXPECT_TRUE(edit->wasReturnPressed());
  // The "x" replaced the selected "abc", and the control took the new text over before the field
  // was gone.
  EXPECT_EQ(edit->getText(), UTF8String("x"));
  frame->close();
}

// ---- popup menu ----

struct MenuEntry {
  UINT id;
  UINT type;
  UINT state;
  HMENU submenu;
  HBITMAP bitmap;
  std::wstring title;
};

// Reads one item by its position, not its id, since the ids are what the tests want to check. The
// title is cut at 63 characters. EXPECT is used because an ASSERT macro cannot return from a
// function that has a result.
MenuEntry entryAt(HMENU menu, int position) {
  wchar_t title[64] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_BITMAP | MIIM_STRING;
  info.dwTypeData = title;
  info.cch = 64;
  EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info));
  return {info.wID, info.fType, info.fState, info.hSubMenu, info.hbmpItem, title};
}

TEST(Win32OptionMenu, BuiltMenuHasThePlansIdsBreaksChecksAndIcons) {
  // GDI+ has to be running while the icon bitmap exists, so this is declared first and is
  // destroyed last.
  GDIPlusScope gdiplus;
  auto menu = makeOwned<COptionMenu>();
  auto sub = makeOwned<COptionMenu>();
  for (int i = 0; i < 4; ++i)
    sub->addEntry(UTF8String("s" + std::to_string(i)));
  auto icon = owned(new CBitmap(owned(new GdiplusBitmap(CPoint(4, 4))).get()));
  // Each special entry sits at its own position: disabled at 5, submenu at 7, icon at 9, separator
  // at 12. A property that slips to a neighbour is then noticed.
  for (int i = 0; i < 25; ++i) {
    if (i == 7)
      menu->addEntry(sub, "sub");
    else if (i == 12)
      menu->addSeparator();
    else
      menu->addEntry(UTF8String("item" + std::to_string(i)), -1, i == 5 ? CMenuItem::kItemDisabled : 0);
  }
  menu->getEntry(9)->setIcon(icon);
  menu->setNbItemsPerColumn(10);
  menu->setStyle(kStyleCheck);
  menu->setCurrent(3);
  menu->setPrefixNumbers(3);

  // buildMenu adds the bitmap handles it makes for icons here. Destroying a menu does not free its
  // item bitmaps, so the caller deletes them, and only after the menu is gone.
  std::vector<HBITMAP> icons;
  const NativeMenuPlan plan = planNativeMenu(menu);
  HMENU built = Win32OptionMenu::buildMenu(plan, 0, icons);
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(GetMenuItemCount(built), 25);
  MENUINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = MIM_STYLE;
  GetMenuInfo(built, &info);
  EXPECT_NE(info.dwStyle & MNS_CHECKORBMP, 0u);

  for (int i = 0; i < 25; ++i) {
    const MenuEntry e = entryAt(built, i);
    // 25 entries, 10 per column: breaks before positions 10 and 20.
    EXPECT_EQ((e.type & MFT_MENUBARBREAK) != 0, i == 10 || i == 20) << i;
    if (i == 12) {
      EXPECT_NE(e.type & MFT_SEPARATOR, 0u);
      // A separator has no title, check or icon to compare, but it still uses up its position: the
      // entry after it has id 13.
      continue;
    }
    if (i == 7) {
      ASSERT_NE(e.submenu, nullptr);
      // Prefix setting 3 formats "%02d" of position + 1 (the formula, over the example's "008").
      EXPECT_EQ(e.title, L"08 sub");
      // The submenu's block follows the main menu's 25 ids.
      ASSERT_EQ(GetMenuItemCount(e.submenu), 4);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(entryAt(e.submenu, k).id, 25u + static_cast<UINT>(k));
      continue;
    }
    // In the main menu the id equals the position, which is how a chosen command is turned back
    // into an index.
    EXPECT_EQ(e.id, static_cast<UINT>(i)) << i;
    EXPECT_EQ((e.state & MFS_CHECKED) != 0, i == 3) << i;
    EXPECT_EQ((e.state & MFS_GRAYED) != 0, i == 5) << i;
    EXPECT_EQ(e.bitmap != nullptr, i == 9) << i;
  }
  EXPECT_EQ(entryAt(built, 4).title, L"05 item4");
  EXPECT_EQ(icons.size(), 1u);
  // This destroys the attached submenu too, so it needs no call of its own.
  DestroyMenu(built);
  for (HBITMAP b : icons)
    DeleteObject(b);
}

TEST(Win32OptionMenu, MultipleCheckStyleChecksEveryCheckedItemAndLargeMenusHaveNoBreaks) {
  auto menu = makeOwned<COptionMenu>();
  for (int i = 0; i < 160; ++i)
    menu->addEntry(UTF8String("i" + std::to_string(i)));
  menu->checkEntry(2, true);
  menu->checkEntry(150, true);
  menu->setNbItemsPerColumn(10);
  menu->setCurrent(7);  // before the style, so that it does not toggle the check
  menu->setStyle(kStyleMultipleCheck | kStyleCheck);
  std::vector<HBITMAP> icons;
  HMENU built = Win32OptionMenu::buildMenu(planNativeMenu(menu), 0, icons);
  ASSERT_NE(built, nullptr);
  for (int i = 0; i < 160; ++i) {
    const MenuEntry e = entryAt(built, i);
    // With 10 items per column there would be a break at 10, 20 and so on, yet a menu of 160 items
    // must have none.
    EXPECT_EQ(e.type & MFT_MENUBARBREAK, 0u) << i;
    // The current entry 7 stays unchecked: with the multiple style only the items' own check marks
    // count, here 2 and 150.
    EXPECT_EQ((e.state & MFS_CHECKED) != 0, i == 2 || i == 150) << i;
  }
  DestroyMenu(built);
}

// popup blocks the test's thread while the menu is open. The menu's own message loop still
// dispatches timers, so this callback can close the menu from inside.
void CALLBACK closeMenu(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

// Closes the menu and leaves a command for the frame window, as a choice does.
HWND commandWindow = nullptr;
// Kept at namespace scope with commandWindow, since a timer callback has no parameter for the
// test's own data.
WPARAM command = 0;
void CALLBACK chooseFromMenu(HWND, UINT, UINT_PTR, DWORD) {
  EndMenu();
  // Posted rather than sent, so the command waits in the queue and is not handled inside this
  // callback.
  PostMessageW(commandWindow, WM_COMMAND, command, 0);
}

TEST(Win32OptionMenu, PopupDismissedFromATimerGivesNoChoice) {
  test::HostWindow host;
  test::RecordingFrameCallback frameCallback;
  auto frame = owned(new Win32Frame(&frameCallback, CRect(0, 0, 300, 100), host.hwnd, PlatformType::kHWND));
  auto menu = makeOwned<COptionMenu>();
  menu->addEntry("one");
  menu->addEntry("two");
  auto popup = owned(new Win32OptionMenu(frame->getHWND()));
  // A timer without a window gets a new id from the system, and KillTimer needs that id later.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, closeMenu);
  const PlatformOptionMenuResult result = popup->popup(menu);
  // The timer repeats every 50 ms, so if it were left running it would fire into later tests.
  KillTimer(nullptr, timer);
  EXPECT_EQ(result.menu, nullptr);
  EXPECT_EQ(result.index, 0);
  // A null menu must return at once: the timer is gone, and nothing would close a menu shown here.
  EXPECT_EQ(popup->popup(nullptr).menu, nullptr);
}

TEST(Win32OptionMenu, ACommandIdLeadsBackToItsSubmenuAndIndex) {
  test::HostWindow host;
  test::RecordingFrameCallback frameCallback;
  auto frame = owned(new Win32Frame(&frameCallback, CRect(0, 0, 300, 100), host.hwnd, PlatformType::kHWND));
  // Three items, the second with a four-item submenu: ids 0-2 and 3-6.
  auto menu = makeOwned<COptionMenu>();
  auto sub = makeOwned<COptionMenu>();
  for (int i = 0; i < 4; ++i)
    sub->addEntry(UTF8String("s" + std::to_string(i)));
  menu->addEntry("a");
  menu->addEntry(sub, "sub");
  menu->addEntry("c");
  auto popup = owned(new Win32OptionMenu(frame->getHWND()));
  // Id 5 lies in the submenu's block, which starts at 3, so the index is 5 - 3 = 2. Id 7 is one
  // past the last id, 6. A high word of 1 marks an accelerator, while a menu choice has 0 there.
  const struct {
    WPARAM command;
    COptionMenu* menu;
    int32_t index;
  } cases[] = {
      {MAKEWPARAM(5, 0), sub, 2},
      {MAKEWPARAM(2, 0), menu, 2},
      {MAKEWPARAM(7, 0), nullptr, 0},  // no block holds it
      {MAKEWPARAM(5, 1), nullptr, 0},  // not a menu command
  };
  for (const auto& c : cases) {
    // Both values must be set before the timer starts, because its callback reads them while popup
    // is blocking.
    commandWindow = frame->getHWND();
    command = c.command;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, chooseFromMenu);
    const PlatformOptionMenuResult result = popup->popup(menu);
    KillTimer(nullptr, timer);
    EXPECT_EQ(result.menu, c.menu) << c.command;
    EXPECT_EQ(result.index, c.index) << c.command;
    // Empties the queue so that no command or timer message left from this case reaches the next
    // one.
    test::pumpMessages();
  }
}

}  // namespace
}  // namespace QPNGUI
