/*
 * Puts a Windows edit control over a kit text edit and keeps the two in step. The constructor
 * takes size, text, alignment and font from the callback, makes the control and replaces its
 * window procedure last. From then on keys, loss of focus and relayed change notices go through
 * handleMessage to the callback, and other messages reach the control's original procedure.
 * Without a callback, or when no window can be made, the object stays without a control and
 * setText returns false.
 */
#include "win32textedit.h"

#include <cwchar>
#include <memory>

#include "../../cfont.h"
#include "../nativemenuplan.h"
#include "win32support.h"

namespace QPNGUI {

namespace {

constexpr WPARAM kMaxCharacters = 255;

}  // namespace

Win32TextEdit::Win32TextEdit(HWND parent, IPlatformTextEditCallback* cb) : callback(cb) {
  if (!callback)
    return;
  CFontDesc* fontDesc = callback->platformGetFont();
  const double fontSize = fontDesc ? fontDesc->getSize() : 0.;
  const NativeEditFieldPlan plan =
      planNativeEditField(callback->platformGetSize(), callback->platformGetTextInset(), fontSize);
  text = callback->platformGetText();

  const DWORD exStyle = isWindowsVistaOrLater() ? WS_EX_COMPOSITED : WS_EX_LAYERED;
  DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  switch (callback->platformGetHoriTxtAlign()) {
    case kLeftText: style |= ES_LEFT; break;
    case kRightText: style |= ES_RIGHT; break;
    default: style |= ES_CENTER; break;
  }
  if (callback->platformIsSecureTextEdit())
    style |= ES_PASSWORD;

  UTF8StringHelper initialText(text.getString().c_str());
  control = CreateWindowExW(exStyle, L"EDIT", initialText.getWideString(), style, plan.left, plan.top, plan.width,
                            plan.height, parent, nullptr, GetInstance(), nullptr);
  // Windows versions that do not support layered child windows refuse the first call, so it is
  // repeated without that style. A failure with WS_EX_COMPOSITED is final.
  if (!control && (exStyle & WS_EX_LAYERED))
    control = CreateWindowExW(exStyle & ~static_cast<DWORD>(WS_EX_LAYERED), L"EDIT", initialText.getWideString(), style,
                              plan.left, plan.top, plan.width, plan.height, parent, nullptr, GetInstance(), nullptr);
  if (!control)
    return;

  const CColor back = callback->platformGetBackColor();
  const COLORREF backColor = RGB(back.red, back.green, back.blue);
  // Makes pixels of the background color transparent, but only for a layered window; on any other
  // the call fails and changes nothing.
  SetLayeredWindowAttributes(control, backColor, 0, LWA_COLORKEY);
  backBrush = CreateSolidBrush(backColor);

  LOGFONTW logFont{};
  // A negative height asks for the height of the characters instead of the line cell: a plan
  // height of 14 is passed as -14.
  logFont.lfHeight = -static_cast<LONG>(plan.fontHeight);
  logFont.lfWeight = FW_NORMAL;
  logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  logFont.lfOutPrecision = OUT_STRING_PRECIS;
  logFont.lfClipPrecision = CLIP_STROKE_PRECIS;
  logFont.lfQuality = DEFAULT_QUALITY;
  logFont.lfCharSet = ANSI_CHARSET;
  if (fontDesc) {
    UTF8StringHelper faceName(fontDesc->getName().getString().c_str());
    if (const wchar_t* face = faceName.getWideString())
      wcsncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);  // at most 31 characters
  }
  font = CreateFontIndirectW(&logFont);

  // Set before the procedure is replaced, because procedure finds its object here.
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(control, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  // Selects the whole text, so the first character typed replaces it.
  SendMessageW(control, EM_SETSEL, 0, -1);
  // Limits what the user can enter; text set by the program is not cut.
  SendMessageW(control, EM_LIMITTEXT, kMaxCharacters, 0);
  SetFocus(control);
  // Comes last so that the messages caused by the setup and by SetFocus go to the control's own
  // procedure and do not call back into an object under construction.
  oldProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32TextEdit::procedure)));
}

Win32TextEdit::~Win32TextEdit() {
  if (control) {
    // With the old procedure back in place, the focus loss and other messages of DestroyWindow no
    // longer reach the callback. The font goes after the window that uses it.
    if (oldProcedure)
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProcedure));
    SetWindowLongPtrW(control, GWLP_USERDATA, 0);
    DestroyWindow(control);
    control = nullptr;
  }
  if (font)
    DeleteObject(font);
  if (backBrush)
    DeleteObject(backBrush);
}

// The new text is not stored here. The control notifies its parent with EN_CHANGE, and when that
// is relayed, handleMessage reads the text back and informs the callback.
bool Win32TextEdit::setText(const UTF8String& newText) {
  if (!control || newText == text)
    return false;
  UTF8StringHelper wide(newText.getString().c_str());
  return SetWindowTextW(control, wide.getWideString()) != FALSE;
}

LRESULT CALLBACK Win32TextEdit::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32TextEdit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  // The control's callbacks may release the edit (ending the editing does); it goes only
  // when the message is done.
  SharedPointer<Win32TextEdit> keep(self);
  return self->handleMessage(hwnd, message, wParam, lParam);
}

LRESULT Win32TextEdit::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      // Asks for all keys, as a dialog's keyboard handling would otherwise take Tab, Enter and
      // Escape for itself.
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (callback) {
        KeyCode key;
        key.virt = editFieldVirtualKeyFromWindows(static_cast<uint32_t>(wParam));
        // A code of 0 means the key is not in the table. Such keys, and those the callback
        // declines, go on to the edit control; a key it accepts stops here.
        if (key.virt != 0 && callback->platformOnKeyDown(key))
          return 0;
      }
      break;
    case WM_KILLFOCUS:
      if (callback) {
        // The callback may end the editing, so no member is used after this call.
        callback->platformLooseFocus(false);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (callback && control && HIWORD(wParam) == EN_CHANGE) {
        // The length leaves out the terminator, hence the extra place: an empty field gives 0 and
        // a buffer of one zero.
        const int length = GetWindowTextLengthW(control);
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[static_cast<size_t>(length) + 1]());
        GetWindowTextW(control, buffer.get(), length + 1);
        UTF8StringHelper utf8(buffer.get());
        // Stored before the callback is told, so that getText already returns the new text during
        // that call.
        text = UTF8String(utf8.getUTF8String());
        callback->platformTextDidChange();
      }
      return 0;
    default:
      break;
  }
  return CallWindowProcW(oldProcedure, hwnd, message, wParam, lParam);
}

}  // namespace QPNGUI
