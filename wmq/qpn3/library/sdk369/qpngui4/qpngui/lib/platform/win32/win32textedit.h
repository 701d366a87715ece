// The native edit field over a kit text edit: a Windows "EDIT" child of the frame window,
// placed by the kit's edit-field plan, with the control's font and no margins, at most 255
// characters. Its subclassed procedure offers the keys of its own table to the control,
// reports text changes (the frame window relays EN_CHANGE) and ends the editing when the
// focus leaves.
//
// UI thread only; the reference count is atomic.
#pragma once

#include <windows.h>

#include "../../cstring.h"
#include "../iplatformtextedit.h"

namespace QPNGUI {

class Win32TextEdit : public IPlatformTextEdit {
public:
  Win32TextEdit(HWND parent, IPlatformTextEditCallback* callback);
  ~Win32TextEdit() override;

  UTF8String getText() override { return text; }
  // False without a control or for the current text; the current text itself changes only
  // when the control reports the change.
  bool setText(const UTF8String& newText) override;
  // False: the field stays where it was made.
  bool updateSize() override { return false; }

  HWND getPlatformControl() const { return control; }

private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  IPlatformTextEditCallback* callback;
  HWND control{nullptr};
  HFONT font{nullptr};
  HBRUSH backBrush{nullptr};
  WNDPROC oldProcedure{nullptr};
  UTF8String text;
};

}  // namespace QPNGUI
