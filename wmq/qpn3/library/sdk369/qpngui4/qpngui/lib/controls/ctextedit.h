// Editable text: a label that, once it has the focus, asks the platform for a native edit
// field over itself and takes the field's text over when the focus goes (return and a
// plain loss of focus keep the edit, escape discards it). CSearchTextEdit adds a clear mark
// and the placeholder "Search".
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "../platform/iplatformtextedit.h"
#include "ctextlabel.h"

namespace QPNGUI {

class CTextEdit : public CTextLabel, public IPlatformTextEditCallback {
public:
  // Converts a typed text; value starts as the current value. False rejects the text.
  using StringToValueFunction = std::function<bool(UTF8StringPtr txt, float& result, CTextEdit* textEdit)>;

  CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr txt = nullptr,
            CBitmap* background = nullptr, int32_t style = 0);
  // Without the native field; wants the focus.
  CTextEdit(const CTextEdit& other);
  // Destroying an edit that is still open is reported.
  ~CTextEdit() override;

  void setStringToValueFunction(const StringToValueFunction& func) { stringToValueFunction = func; }
  virtual void setSecureStyle(bool state) { secureStyle = state; }
  bool getSecureStyle() const { return secureStyle; }
  // Every change in the native field is taken over at once.
  virtual void setImmediateTextChange(bool state) { immediateTextChange = state; }
  bool getImmediateTextChange() const { return immediateTextChange; }
  virtual void setPlaceholderString(const UTF8String& str) { placeholderString = str; }
  const UTF8String& getPlaceholderString() const { return placeholderString; }
  IPlatformTextEdit* getPlatformTextEdit() const { return platformTextEdit; }
  // True when the last edit ended with the return key.
  bool wasReturnPressed() const { return returnPressed; }

  // Creates the native field unless one is open; the caller makes sure the view is in a
  // frame.
  void openPlatformTextEdit();
  // The field's text becomes the control's text and value when it differs, inside an edit.
  void updateText(IPlatformTextEdit* edit);

  // ---- CTextLabel / CControl / CView ----
  CBaseObject* newCopy() const override { return new CTextEdit(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  void setViewSize(const CRect& newSize, bool doInvalid = true) override;
  void parentSizeChanged() override;
  void looseFocus() override;
  void takeFocus() override;
  bool wantsFocus() const override;
  void setValue(float val) override;
  void valueChanged() override;
  // Text edits are never rotated.
  void setTextRotation(double angle) override { (void)angle; }
  void setText(const UTF8String& txt) override;

  // ---- IPlatformTextEditCallback ----
  CColor platformGetBackColor() const override { return getBackColor(); }
  CColor platformGetFontColor() const override { return getFontColor(); }
  // The font scaled by the view's global horizontal scale, when that changes its size.
  CFontDesc* platformGetFont() const override;
  CHoriTxtAlign platformGetHoriTxtAlign() const override { return getHoriAlign(); }
  const UTF8String& platformGetText() const override { return text; }
  const UTF8String& platformGetPlaceholderText() const override { return placeholderString; }
  CRect platformGetSize() const override;
  CRect platformGetVisibleSize() const override;
  CPoint platformGetTextInset() const override { return getTextInset(); }
  void platformLooseFocus(bool returnPressed) override;
  bool platformOnKeyDown(const KeyCode& key) override;
  void platformTextDidChange() override;
  bool platformIsSecureTextEdit() override { return secureStyle; }

protected:
  bool returnPressed{false};
  SharedPointer<IPlatformTextEdit> platformTextEdit;
  StringToValueFunction stringToValueFunction;
  bool immediateTextChange{false};
  bool secureStyle{false};
  mutable SharedPointer<CFontDesc> platformFont;
  UTF8String placeholderString;
};

class CSearchTextEdit : public CTextEdit {
public:
  // The text argument is not used: a search field starts empty.
  CSearchTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr txt = nullptr,
                  CBitmap* background = nullptr, int32_t style = 0);

  void setClearMarkInset(const CPoint& inset);
  const CPoint& getClearMarkInset() const { return clearMarkInset; }
  // At the left for right-aligned text, else at the right; as high as the view.
  CRect getClearMarkRect() const;
  // The view without the clear mark's square.
  CRect getTextRect() const;

  // ---- CTextEdit ----
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CRect platformGetSize() const override;
  CRect platformGetVisibleSize() const override;
  void platformTextDidChange() override;

private:
  void drawClearMark(CDrawContext* context) const;

  CPoint clearMarkInset{2, 2};
};

}  // namespace QPNGUI
